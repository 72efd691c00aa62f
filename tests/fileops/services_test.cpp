// The ESC check and the processing-order question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fileops/fileops.h"
#include "screen/dialog.h"
#include "screen/frame_fixture.h"

namespace {

using namespace frame_fixture;

// Everything on the screen while the program waits.
std::string seen;
// Appends instead of replacing, so seen gathers the screens of each wait since the last clear, and
// a find tells whether a text was up at any of them. The newline keeps a match from running across
// two rows.
void watch_screen() {
  for (int y = 0; y < screen_rows; ++y) seen += headless_row(y) + "\n";
}

class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    reset(25);
    seen.clear();
    headless_wait_hook = watch_screen;
  }
  void TearDown() override { headless_wait_hook = nullptr; }
  // Pane 0 with files marked in the given order (0: not marked).
  static void marks(const std::vector<int>& order) {
    for (size_t i = 0; i < order.size(); ++i) {
      // File Fi takes order[i]. The marks are written straight into the table, so mark_count is
      // kept in step here, counting the non-zero orders only.
      const int k = add_file(0, ("F" + std::to_string(i)).c_str(), "TXT", 10);
      files[0][k].mark_order = static_cast<uint16_t>(order[i]);
      if (order[i]) mark_count[0]++;
    }
  }
};

TEST_F(Services, CheckEscapeTakesOneWaitingKey) {
  const struct { uint16_t scan, ch; int result; bool box; } cases[] = {
      {0, 0, 0, false},               // nothing waiting
      {SCAN_A, 'a', 0, false},        // another key: dropped
      {SCAN_ESC, 0x1B, 1, true},      // ESC: said and stopped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scan);
    seen.clear();
    // The bell count is read before the call and compared afterwards, so bells from earlier cases
    // don't matter.
    const int bells = headless_bells();
    if (c.ch) headless_key_now(c.scan, c.ch);
    EXPECT_EQ(check_escape(), c.result);
    EXPECT_EQ(bios_key(1), 0) << "the key was taken";
    EXPECT_EQ(seen.find("やめちゃった。") != std::string::npos, c.box);
    EXPECT_EQ(headless_bells() > bells, c.box);
  }
}

TEST_F(Services, MarksFromTheTopDownNeedNoQuestion) {
  // The marks 1, 2, 3 rise down the list and the unmarked file between them is passed over, so the
  // result is 0 with no menu and no key queued.
  marks({1, 0, 2, 3});
  EXPECT_EQ(ask_processing_order(50, 14), 0);
  EXPECT_EQ(seen.find("処理の順番は？"), std::string::npos);
}

TEST_F(Services, OtherwiseTheMenuAsks) {
  const struct { std::vector<int> order; uint16_t scan, ch; int result; } cases[] = {
      {{3, 1, 2}, SCAN_RETURN, 0x0D, 1},  // mark order preselected
      {{3, 1, 2}, SCAN_U, 'u', 0},
      {{0, 0}, SCAN_M, 'm', 1},           // nothing marked asks too
  };
  for (const auto& c : cases) {
    // The cases share one test, so the fixture is set up again by hand. Otherwise seen would still
    // hold the question from the case before and the finds below would prove nothing.
    SetUp();
    marks(c.order);
    headless_key(c.scan, c.ch);
    EXPECT_EQ(ask_processing_order(50, 14), c.result);
    EXPECT_NE(seen.find("処理の順番は？"), std::string::npos);
    EXPECT_NE(seen.find("M  マーク順"), std::string::npos);
    EXPECT_NE(seen.find("U  上から順"), std::string::npos);
    EXPECT_EQ(face_index, FACE_WHICH);
  }
}

TEST_F(Services, TheQuestionRefusesEsc) {
  marks({2, 1});
  // Both keys are queued before the call, which waits for them itself. ESC is read first and must
  // leave the menu open for U, which gives the 0.
  headless_key(SCAN_ESC, 0x1B);
  headless_key(SCAN_U, 'u');
  EXPECT_EQ(ask_processing_order(50, 14), 0);
}

}  // namespace
