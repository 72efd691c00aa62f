// Copying as a user meets it: files marked in the file window, C, the
// namesake question answered, the progress box, and the copies checked
// with cmp and stat (bytes, mode, modification time to the nanosecond,
// long names).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

std::string stat_line(const std::string& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
         std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_size);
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
  t.keys("Tab");
  ASSERT_TRUE(t.wait_for("file   3")) << t.screen();
  t.text("2");
  ASSERT_TRUE(t.wait_for("file   1")) << t.screen();
  t.keys("Tab");
  ASSERT_TRUE(t.wait_for("file   3")) << t.screen();
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Home", "mark   3")) << t.why();
  t.text("c");
  ASSERT_TRUE(t.wait_for("同名ファイル 1個。")) << t.screen();
  EXPECT_NE(t.screen().find("A  新しいファイルのみ"), std::string::npos) << t.screen();
  t.text("u");
  ASSERT_TRUE(t.wait_for("コピーしちゃった。")) << t.screen();
  EXPECT_NE(t.screen().find("BUFFER"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("経過時間"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("100%"), std::string::npos) << t.screen();
  t.keys("Enter");
  ASSERT_TRUE(t.wait_gone("コピーしちゃった。")) << t.screen();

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
