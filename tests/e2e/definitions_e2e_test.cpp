// QVEL.DEF as a user writes it: qvl started in tmux with the user's own
// definition file shows its function-key labels on the last row, opens its
// command menu on XFER (F11) and colours the extensions it names.
#include <gtest/gtest.h>

#include <string>

#include "e2e/qvl_session.h"

namespace {

class DefinitionsE2E : public ::testing::TestWithParam<int> {
 protected:
  QvlWorkDir w{"defs-e2e"};
  void SetUp() override {
    w.mkdirs({"work"});
    w.touch("work/RUN.BAT", "x");
    w.touch("work/NOTES.TXT", "x");
    const int width = GetParam();
    // ASCII only, CR LF lines: the same bytes in Shift JIS.
    w.touch("qh/QVEL.DEF",
            "qvel.def  written by the test\r\n"
            "*S\r\n"
            "FGW" + std::to_string(width) + "\r\n"
            "*C\r\n"
            "C6 \".BAT\"\r\n"
            "*F\r\n"
            "F01 W \"ls -l\" \"list\"\r\n"
            "F02 \"make\"\r\n"
            "F10 \"ten\"\r\n"
            "*M\r\n"
            "a W \"ls -la\" \"long listing\"\r\n"
            ".\r\n"
            "b   \"du -sh .\" \"disk usage\"\r\n"
            "*E\r\n");
  }
  std::string command() { return w.command("work", "A=" + w.path("work")); }
};

TEST_P(DefinitionsE2E, LabelsMenuAndColours) {
  const int width = GetParam();
  Tmux t(80, 25);
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("list")) << t.screen();
  // The label line: ten labels of `width` columns with a blank after each
  // and two more after the fifth.
  const std::string labels = t.line(24);
  const std::string first = width == 5 ? "list  make  " : "list   make   ";
  EXPECT_EQ(labels.substr(0, first.size()), first) << labels;
  const size_t ten = width == 5 ? 56 : 65;
  EXPECT_EQ(labels.substr(ten, 3), "ten") << labels;

  // The file list colours .BAT yellow (PC-98 colour 6: ANSI 33 or its
  // bright form 93).
  ASSERT_TRUE(t.wait_for("RUN")) << t.screen();
  const std::string coloured = t.screen_with_colours();
  const size_t bat = coloured.find("BAT");
  ASSERT_NE(bat, std::string::npos) << coloured;
  const size_t esc = coloured.rfind("\x1b[", bat);
  ASSERT_NE(esc, std::string::npos);
  const std::string sgr = coloured.substr(esc, bat - esc);
  EXPECT_TRUE(sgr.find("33") != std::string::npos || sgr.find("93") != std::string::npos) << sgr;

  // XFER opens the command menu with the items of *M.
  ASSERT_TRUE(t.press("F11", " command menu ")) << t.why();
  EXPECT_TRUE(t.wait_for("a long listing")) << t.screen();
  EXPECT_TRUE(t.wait_for("b disk usage")) << t.screen();
  ASSERT_TRUE(t.press("Escape", gone(" command menu "))) << t.why();
  // The menu's ESC does not open the exit dialog.
  EXPECT_EQ(t.screen().find("Qvelを終了します。"), std::string::npos);
  quit_with_y(t);
}

INSTANTIATE_TEST_SUITE_P(Widths, DefinitionsE2E, ::testing::Values(5, 6));

}  // namespace
