// Copying as a user meets it: files marked in the file window, C, the
// namesake question answered, the progress box, and the copies checked
// with cmp and stat (bytes, mode, modification time to the nanosecond,
// long names).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

std::string stat_line(const std::string& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
}

// The active tree window has the heavy frame.
Change active(bool left) {
  return {left ? "the left tree window active" : "the right tree window active", [left](Tmux& t) {
            const std::string top = t.line(0);
            return (top.rfind("┏━", 0) == 0) == left && top.find("┏━") != std::string::npos;
          }};
}

// Every one of `texts` shown.
Change shows_all(std::initializer_list<std::string> texts) {
  std::vector<std::string> all(texts);
  std::string what;
  for (const std::string& s : all) what += (what.empty() ? "\"" : ", \"") + s + "\"";
  return {what + " shown", [all](Tmux& t) {
            const std::string s = t.screen();
            for (const std::string& text : all)
              if (s.find(text) == std::string::npos) return false;
            return true;
          }};
}

TEST(CopyE2E, MarkCopyAnswerTheQuestionAndCheckTheCopies) {
  QvlWorkDir w{"copy"};
  w.mkdirs({"src", "dst"});
  std::string big(3 << 20, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 4096);
  w.touch("src/Annual Report 2026.docx", big);
  w.touch("src/notes.txt", "new notes\n");
  w.touch("src/same.txt", "the new one\n");
  w.touch("dst/same.txt", "the old one\n");
  chmod(w.path("src/notes.txt").c_str(), 0600);
  chmod(w.path("src/Annual Report 2026.docx").c_str(), 0640);
  ASSERT_EQ(std::system(("touch -d '2024-05-06 07:08:09.123456789' '" + w.path("src/notes.txt") + "' '" +
                         w.path("src/Annual Report 2026.docx") + "'").c_str()),
            0);
  ASSERT_EQ(std::system(("touch -d '2020-01-01 00:00:00' '" + w.path("dst/same.txt") + "'").c_str()), 0);

  Tmux t;
  ASSERT_TRUE(t.start(w.command("src", "A=" + w.path("src") + ";B=" + w.path("dst"), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   3")) << t.screen();
  // The right pane onto B:, then back to the left one.
  ASSERT_TRUE(t.press("Tab", active(false))) << t.why();
  ASSERT_TRUE(t.type("2", "file   1")) << t.why();
  ASSERT_TRUE(t.press("Tab", active(true))) << t.why();
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Home", "mark   3")) << t.why();
  // The question takes keys once its last choice is drawn.
  ASSERT_TRUE(t.type("c", shows_all({"同名ファイル 1個。", "N  同名はコピーしない。"}))) << t.why();
  EXPECT_NE(t.screen().find("A  新しいファイルのみ"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.type("u", notice("コピーしちゃった。"))) << t.why();
  EXPECT_NE(t.screen().find("BUFFER"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("経過時間"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("100%"), std::string::npos) << t.screen();
  ASSERT_TRUE(t.press("Enter", gone("コピーしちゃった。"))) << t.why();

  for (const char* n : {"Annual Report 2026.docx", "notes.txt", "same.txt"}) {
    SCOPED_TRACE(n);
    const std::string s = w.path(std::string("src/") + n), d = w.path(std::string("dst/") + n);
    EXPECT_EQ(std::system(("cmp -s '" + s + "' '" + d + "'").c_str()), 0);
    if (std::string(n) != "same.txt") {
      EXPECT_EQ(stat_line(s), stat_line(d));
    }
  }
  int entries = 0;
  for (const auto& e : fs::directory_iterator(w.path("dst"))) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3) << "no temporary file left";
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // out of the file window
  quit_with_y(t);
}

}  // namespace
