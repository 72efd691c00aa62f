// Volume labels: R on the root edits the drive's label; the text decides
// between create, rename and delete; the label lasts beyond the run.
#include "utilities_fixture.h"

namespace {

// The drives are real directories, and each test needs one that accepts extended attributes, so
// SetUp skips the test where the probe fails.
class VolumeLabelTest : public UtilitiesTest {
 protected:
  void SetUp() override {
    UtilitiesTest::SetUp();
    make_dir("a/DIR");
    make_dir("b");
    if (!labels_work("a")) GTEST_SKIP() << "no extended attributes here: the drive keeps no label";
  }
  // The keys are queued before R is pressed, because the editor reads them while press is still
  // running.
  static void edit_label(const char* typed) {
    tree_home(0);
    state_block->file_focus = 0;
    headless_input("\x1b[H");
    headless_input(std::string(typed) + "\r");
    press(SCAN_R, 'r');
  }
  // Probing first makes the comparison use the label read again from the drive, not one left in
  // memory.
  static std::string label_on_disk(int drive) {
    probe_drive(drive);
    return drive_label[drive];
  }
};

TEST_F(VolumeLabelTest, TheTypedTextBecomesALabelOfElevenBytes) {
  start({"a", "b"});
  const struct {
    const char* typed;
    const char* label;
  } cases[] = {
      {"MY DISK", "MYDISK"},                 // blanks go
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJK"},    // 15 characters: 11
      {"A/B\\C*D?E[F]", "ABCDEF"},           // the characters a label cannot hold
      {"ABCDEFGHIJ\x93\xfa", "ABCDEFGHIJ"},  // no half of a character
  };
  // The cases share one drive, so each edit starts from the previous label. In the last, ten
  // letters plus a two-byte character would make 12 bytes, so the character is dropped whole.
  for (const auto& c : cases) {
    edit_label(c.typed);
    EXPECT_EQ(label_on_disk(0), c.label) << c.typed;
    EXPECT_EQ(key_scan, SCAN_R);
  }
}

TEST_F(VolumeLabelTest, TheLabelIsShownAfterARestart) {
  start({"a", "b"});
  edit_label("MY DISK");
  EXPECT_NE(row(0).find("A: MYDISK "), std::string::npos) << row(0);
  restart({"a", "b"});
  EXPECT_NE(row(0).find("A: MYDISK "), std::string::npos) << row(0);
  // The hook must be in place before L is pressed; the box pads MYDISK with five blanks to eleven
  // columns.
  FirstWait w;
  headless_key(SCAN_ESC, 0x1B);
  press(SCAN_L);
  EXPECT_TRUE(w.has("[MYDISK     ]"));
}

TEST_F(VolumeLabelTest, TheOldAndTheNewTextDecideWhatIsDone) {
  start({"a", "b"});
  const struct {
    const char* before;  // "" none
    const char* typed;
    int result;
    const char* box;     // nullptr: no box
    const char* after;
  } cases[] = {
      {"", "DISK1", 1, "ラベルを制作します。", "DISK1"},
      {"DISK1", "DISK1", 0, nullptr, "DISK1"},
      {"DISK1", "DISK2", 1, nullptr, "DISK2"},
      {"DISK2", "", 1, "ラベルを削除します。", ""},
      {"", "  ", 0, "ラベルを削除します。", ""},
  };
  // Each case starts from the label the one before it left, so their order matters.
  for (const auto& c : cases) {
    ASSERT_EQ(label_on_disk(0), c.before) << c.typed;
    std::snprintf(command_line, sizeof command_line, "%s", c.typed);
    // Where no box is expected, the watch looks for the words both messages begin with, so either
    // would be noticed.
    ScreenWatch watch(c.box ? c.box : "ラベルを");
    EXPECT_EQ(change_volume_label(), c.result) << c.typed;
    EXPECT_EQ(watch.seen, c.box != nullptr) << c.typed;
    EXPECT_EQ(label_on_disk(0), c.after) << c.typed;
  }
}

}  // namespace
