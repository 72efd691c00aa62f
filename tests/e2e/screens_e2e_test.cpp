// The screens of single letters on the real program: each opened with its
// key, found at its place on 25 and on 40 rows, and closed again without
// the exit dialog; the calculator computes and the mask filters.
#include <gtest/gtest.h>

#include <string>

#include "e2e/qvl_session.h"

namespace {

class ScreensE2E : public ::testing::TestWithParam<int> {
 protected:
  QvlWorkDir w{"screens-e2e"};
  void SetUp() override {
    w.mkdirs({"fix/SUB"});
    w.touch("fix/ONE.TXT");
    w.touch("fix/TWO.TXT");
    w.touch("fix/NOTE.DOC");
  }
  // Waits for `text`, then checks its row and column.
  static void at(Tmux& t, const std::string& text, int row, int col) {
    ASSERT_TRUE(t.wait_for(text)) << t.screen();
    EXPECT_EQ(display_column(t.line(row), text), col) << "row " << row << ": " << text << "\n" << t.screen();
  }
  // Closes with `key` and waits until `text` is gone; no exit dialog.
  static void close(Tmux& t, const std::string& text, bool escape = true) {
    ASSERT_TRUE(t.press(escape ? "Escape" : "Enter", gone(text))) << t.why();
    EXPECT_EQ(t.screen().find("Qvelを終了します。"), std::string::npos) << t.screen();
  }
};

TEST_P(ScreensE2E, EachScreenOpensAtItsPlaceAndCloses) {
  const int rows = GetParam();
  Tmux t(80, rows);
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"))));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();

  ASSERT_TRUE(t.type("a", "W tree Wide")) << t.why();
  at(t, "環境変更", 7, 21);
  at(t, "F Function", 8, 21);
  at(t, "W tree Wide", 12, 21);
  close(t, "環境変更");

  ASSERT_TRUE(t.type("i", "EMS used:free")) << t.why();
  const int r = rows / 2 - 5;
  at(t, "【Infomation】", r, 27);
  at(t, "Qvel version 1.06", r + 1, 26);
  at(t, "CRT " + std::to_string(rows) + "行 :", r + 2, 26);
  at(t, "EMS used:free", r + 4, 26);
  close(t, "【Infomation】", false);

  ASSERT_TRUE(t.type("u", "D ディスクダンプ")) << t.why();
  at(t, "Qvelのおまけ", 3, 6);
  at(t, "K 計算機能", 4, 6);
  at(t, "D ディスクダンプ", 7, 6);
  close(t, "Qvelのおまけ");

  ASSERT_TRUE(t.type("b", " Beep ")) << t.why();
  at(t, "Beep", 13, 37);
  at(t, "5 ", 18, 36);
  close(t, " Beep ");

  ASSERT_TRUE(t.type("n", "Name mask")) << t.why();
  at(t, "Name mask", 2, 46);
  close(t, "Name mask");

  ASSERT_TRUE(t.press("End", "詳しくはマニュアルを読んでね。")) << t.why();
  at(t, "esc Qvelの終了", 14, 28);
  at(t, "詳しくはマニュアルを読んでね。", 20, 32);  // "→" takes two cells
  close(t, "esc Qvelの終了", false);

  ASSERT_TRUE(t.type("k", "計算式を入力して下さい。")) << t.why();
  at(t, "す～ぱぁー計算機能", 8, 6);
  at(t, "計算式を入力して下さい。", 9, 3);
  ASSERT_TRUE(t.type("2(3+4)", "2(3+4)")) << t.why();
  ASSERT_TRUE(t.press("Enter", "答 : 14")) << t.why();
  at(t, "答 : 14", 11, 5);
  close(t, "す～ぱぁー計算機能");

  quit_with_y(t);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScreensE2E, ::testing::Values(25, 40));

TEST(MaskE2E, TheMaskFiltersTheListAndSurvivesARestart) {
  QvlWorkDir w{"mask-e2e"};
  w.mkdirs({"fix"});
  w.touch("fix/ONE.TXT");
  w.touch("fix/TWO.TXT");
  w.touch("fix/NOTE.DOC");
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"))));
  ASSERT_TRUE(t.wait_for("NOTE    .DOC")) << t.screen();
  ASSERT_TRUE(t.type("n", "Name mask")) << t.why();
  ASSERT_TRUE(t.press("Home", gone("[ *.*"))) << t.why();  // empties the line
  ASSERT_TRUE(t.type("*.txt", "*.txt")) << t.why();
  ASSERT_TRUE(t.press("Enter", "mask:*.TXT")) << t.why();
  ASSERT_TRUE(t.wait_gone("NOTE    .DOC")) << t.screen();
  EXPECT_NE(t.screen().find("ONE     .TXT"), std::string::npos) << t.screen();
  quit_with_y(t);

  // Started again: the state block brings the mask back.
  Tmux again;
  ASSERT_TRUE(again.start(w.command("fix", "A=" + w.path("fix"))));
  ASSERT_TRUE(again.wait_for("mask:*.TXT")) << again.screen();
  ASSERT_TRUE(again.wait_for("TWO     .TXT")) << again.screen();
  EXPECT_EQ(again.screen().find("NOTE    .DOC"), std::string::npos) << again.screen();
  quit_with_y(again);
}

}  // namespace
