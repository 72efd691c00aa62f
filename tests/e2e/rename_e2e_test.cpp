// R in the file window as a user meets it: a file with a long Linux name,
// shown by its alias, renamed to a long name with blanks; the host file
// takes the name as typed and nothing else in the directory changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

class RenameE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"rename-e2e"};

  void SetUp() override {
    w.mkdirs({"fix/SUB"});
    w.touch("fix/My Report 2026.docx", "report");
    w.touch("fix/x.txt", "x");
    w.touch("fix/y.txt", "y");
  }
  std::string command() const {
    return w.command("fix", "A=" + w.path("fix"), "TERM=xterm-256color QVEL_EMS_PAGES=0");
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(w.path("fix"))) out.insert(e.path().filename());
    return out;
  }
  std::string content(const std::string& rel) const {
    std::ifstream in(w.path(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(RenameE2E, AFileShownByItsAliasTakesTheNameAsTyped) {
  std::set<std::string> expected = names();
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  // The notice of a start without EMS, then the main screen.
  ASSERT_TRUE(t.wait_for("MYREPO~1.DOC")) << t.screen();
  ASSERT_TRUE(t.wait_for(" 了解 ")) << t.screen();
  ASSERT_TRUE(t.press("Enter", gone(" 了解 "))) << t.why();
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();  // the file window, on the first file
  ASSERT_TRUE(t.type("r", "[MYREPO~1.DOC")) << t.why();
  ASSERT_TRUE(t.press("Home", gone("[MYREPO~1.DOC"))) << t.why();
  // The field scrolls to keep room for the end mark.
  ASSERT_TRUE(t.type("Summary 2026.docx", "mary 2026.docx")) << t.why();
  ASSERT_TRUE(t.press("Enter", "SUMMAR~1.DOC")) << t.why();
  EXPECT_EQ(t.screen().find("MYREPO~1.DOC"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("ファイル名変更に失敗しました。"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // back to the tree
  quit_with_y(t);

  expected.erase("My Report 2026.docx");
  expected.insert("Summary 2026.docx");
  EXPECT_EQ(names(), expected);
  EXPECT_EQ(content("fix/Summary 2026.docx"), "report");
  EXPECT_EQ(content("fix/x.txt"), "x");
  EXPECT_EQ(content("fix/y.txt"), "y");
  EXPECT_TRUE(fs::is_empty(w.path("fix/SUB")));
}

}  // namespace
