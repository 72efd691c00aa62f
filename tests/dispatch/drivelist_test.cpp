// Drives: the critical-error handler, device names, probing, the drive
// list with its status column and the rescan question.
#include <sys/wait.h>
#include <sys/xattr.h>

#include "dispatch_fixture.h"

namespace {

// The screen as it stood at the first wait (the list waiting for a key).
struct FirstWait {
  static inline std::vector<std::string> rows;
  static inline std::vector<std::vector<uint8_t>> attrs;
  // The hook is static because headless_wait_hook takes a plain function, so what it saves must be
  // static too. Once rows is filled, later waits return at once and the first picture stays.
  static void hook() {
    if (!rows.empty()) return;
    for (int y = 0; y < screen_rows; ++y) {
      rows.push_back(headless_row(y));
      std::vector<uint8_t> a;
      for (int x = 0; x < SCREEN_COLS; ++x) a.push_back(headless_attr(x, y));
      attrs.push_back(a);
    }
  }
  // Rows left from an earlier test would make the hook return at once, so both tables are emptied
  // before it is installed. Build this object before the key press that opens the list.
  FirstWait() {
    rows.clear();
    attrs.clear();
    headless_wait_hook = hook;
  }
  ~FirstWait() { headless_wait_hook = nullptr; }
  // The row holding a text, or -1.
  static int find(const std::string& utf8) {
    for (size_t y = 0; y < rows.size(); ++y)
      if (rows[y].find(utf8) != std::string::npos) return (int)y;
    return -1;
  }
};

// A: gets a tree two levels deep and B: a single file, which the tests below count on when they
// compare tree sizes and file counts.
class DriveListTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    make_dir("a/SUB/DEEP");
    make_dir("b", 1);
  }
};

TEST(CriticalError, RecordsTheCodeAndAnswersIgnore) {
  for (int code : {DOS_CRIT_WRITE_PROTECTED, DOS_CRIT_NOT_READY, DOS_CRIT_SEEK}) {
    // Cleared on each pass, so the code found afterwards must come from this call and not from the
    // one before.
    drive_state[3] = DRIVE_STATE_NONE;
    EXPECT_EQ(critical_error_handler(3, code), DOS_CRIT_IGNORE);
    EXPECT_EQ(drive_state[3], code);
  }
}

TEST(CriticalError, AnErrorWithoutADriveFailsTheCall) {
  // Both drive numbers lie just outside the range 0 to DRIVE_LETTERS - 1. Clearing and then
  // checking the whole table shows that neither call recorded its code under some other drive.
  for (int d = 0; d < DRIVE_LETTERS; ++d) drive_state[d] = DRIVE_STATE_NONE;
  for (int drive : {-1, DRIVE_LETTERS}) {
    EXPECT_EQ(critical_error_handler(drive, DOS_CRIT_NOT_READY), DOS_CRIT_FAIL) << drive;
  }
  for (int d = 0; d < DRIVE_LETTERS; ++d) EXPECT_EQ(drive_state[d], DRIVE_STATE_NONE) << d;
}

TEST(DeviceNames, FromTheDeviceCode) {
  // Each name fills exactly 12 columns, so the list stays aligned. For disks the low digit counts
  // from 0 and is shown plus one: 0x81 gives #2. RAM disks show the digit as it is, 0xE1 giving
  // #1, and an unknown code is printed whole in hexadecimal.
  const struct { uint8_t code; const char* name; } cases[] = {
      {0x70, "640K FDD #1 "}, {0x81, "SASI HDD #2 "}, {0x90, "  1M FDD #1 "},
      {0xA2, "SCSI HDD #3 "}, {0xE0, "RAM DISK #0 "}, {0xE1, "RAM DISK #1 "},
      {0x30, " unknown #30"}, {0x00, " unknown #0 "},
  };
  for (const auto& c : cases) {
    drive_daua[5] = c.code;
    EXPECT_STREQ(drive_device_name(5), c.name) << std::hex << (int)c.code;
  }
  EXPECT_STREQ(drive_device_name(16), "            ");  // Q: has no code
}

TEST_F(DriveListTest, AMissingRemovableDriveIsNotReadyWithoutAPrompt) {
  start({"a", "fd1m:gone"});
  ScreenWatch watch("");
  EXPECT_EQ(probe_drive(1), 0);
  EXPECT_EQ(drive_state[1], DOS_CRIT_NOT_READY);
  // No wait for a key happened during the probe: the missing disk is reported through the return
  // value and drive_state alone.
  EXPECT_EQ(watch.waits, 0);
  EXPECT_STREQ(drive_label[1], "");
  EXPECT_EQ(probe_drive(0), 1);
  EXPECT_EQ(drive_state[0], DRIVE_STATE_NONE);
}

TEST_F(DriveListTest, ALabelIsShownWithoutItsDot) {
  const std::string a = make_dir("a");
  const char label[] = "MYDISKLABEL";  // found as MYDISKLA.BEL
  // The length leaves out the closing NUL, so the attribute holds just the 11 characters of the
  // label. File systems without user attributes skip the test instead of failing it.
  if (setxattr(a.c_str(), "user.qvel.label", label, sizeof label - 1, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here";
  start({"a", "b"});
  EXPECT_EQ(probe_drive(0), 1);
  EXPECT_STREQ(drive_label[0], "MYDISKLABEL");
  FirstWait screen;
  // ESC is queued before the press because the list opened by the press waits for a key; with none
  // queued there would be nothing to close it.
  headless_key(SCAN_ESC, 0x1B);
  press(SCAN_L);
  EXPECT_GE(FirstWait::find("[MYDISKLABEL] "), 0);
  EXPECT_GE(FirstWait::find("B: SASI HDD #2 [           ] "), 0);
}

TEST_F(DriveListTest, TheListShowsDevicesAndStatus) {
  start({"a", "fd1m:gone", "b"});
  FirstWait screen;
  headless_key(SCAN_ESC, 0x1B);
  press(SCAN_D);
  ASSERT_GE(FirstWait::find(" Log Disk "), 0);
  const int b = FirstWait::find("B:   1M FDD #1 [           ]  not ready  ");
  ASSERT_GE(b, 0);
  const int x = (int)FirstWait::rows[b].find("not ready");
  EXPECT_EQ(FirstWait::attrs[b][x], ATTR_CYAN);
  const int a = FirstWait::find("A: SASI HDD #1 [           ]");
  ASSERT_GE(a, 0);
  EXPECT_EQ(key_scan, SCAN_L);  // re-stamped: ESC is not the main loop's
  EXPECT_EQ(pane_drive[0], 0);
}

TEST_F(DriveListTest, ChoosingAnotherDriveOpensIt) {
  start({"a", "b"});
  headless_input("b");
  press(SCAN_L);
  EXPECT_EQ(pane_drive[0], 1);
  EXPECT_EQ(pane_drive[1], 0);
  EXPECT_STREQ(state_block->pane_path[0], "B:\\");
  EXPECT_EQ(file_count[0], 1);
  EXPECT_EQ(state_block->file_focus, 0);
}

TEST_F(DriveListTest, ThePanesOwnDriveAsksBeforeRescanning) {
  start({"a", "b"});
  const int before = tree_last[0];
  make_dir("a/SUB/DEEP/NEWER");  // only a rescan finds it
  {
    ScreenWatch watch("再検索を開始します。");
    // Both answers are queued in the order they are used: RETURN picks the drive in the list, then
    // the letter answers the question. With "n" the tree keeps its size; with "g" it grows by the
    // one new directory.
    headless_key(SCAN_RETURN, 0x0D);  // the pane's drive is selected first
    headless_input("n");
    press(SCAN_L);
    EXPECT_TRUE(watch.seen);
  }
  EXPECT_EQ(tree_last[0], before);
  headless_key(SCAN_RETURN, 0x0D);
  headless_input("g");
  press(SCAN_L);
  EXPECT_EQ(tree_last[0], before + 1);
  EXPECT_NE(node_of(0, "A:\\SUB\\DEEP\\NEWER"), 0);
}

TEST_F(DriveListTest, OnlyTheDrivesThatFitAreListedTheActiveOneAmongThem) {
  std::vector<std::string> drives;
  // make_dir returns the full path, while start takes names relative to root, so the root and the
  // slash after it are cut off.
  for (int i = 0; i < 25; ++i) drives.push_back(make_dir("v" + std::to_string(i)).substr(root.size() + 1));
  start(drives, 20);
  ASSERT_EQ(log_drive(0, 20, 1), 1);  // U:, beyond the rows a list of all would need
  FirstWait screen;
  headless_key(SCAN_ESC, 0x1B);
  press(SCAN_L);
  // These drives have no label, so counting the rows with empty brackets counts the drives listed.
  int items = 0;
  for (const std::string& r : FirstWait::rows)
    if (r.find("[           ]") != std::string::npos) ++items;
  EXPECT_EQ(items, screen_rows - 5);
  // Drive 20 has no device code, so twelve blanks stand where the device name would be. A: must be
  // absent, which shows that the listed range moved to take in U:.
  EXPECT_GE(FirstWait::find("U: " + std::string(12, ' ') + "["), 0);
  EXPECT_LT(FirstWait::find("A: SASI HDD #1 ["), 0);
}

TEST_F(DriveListTest, LogDriveRefusesADriveBeyondTheLast) {
  start({"a", "b"});
  ScreenWatch watch("No drive.");
  // Drives count from 0, so drive_count is the first number past the last drive.
  EXPECT_EQ(log_drive(0, drive_count, 1), 0);
  EXPECT_TRUE(watch.seen);
  EXPECT_EQ(pane_drive[0], 0);
}

TEST_F(DriveListTest, LogDriveOnTheOtherPanesDriveTakesItsPath) {
  start({"a", "b"});
  const int sub = node_of(0, "A:\\SUB");
  set_pane_dir(0, sub);
  // Pane 1 opens A: while pane 0 stands in A:\SUB, and lands in that directory rather than in the
  // root.
  EXPECT_EQ(log_drive(1, 0, 1), 1);
  EXPECT_STREQ(state_block->pane_path[1], "A:\\SUB");
  EXPECT_STREQ(state_block->pane_path[0], "A:\\SUB");
  EXPECT_EQ(tree_last[1], tree_last[0]);
}

}  // namespace

namespace {

// A floppy the user cannot write to shows our write-protect status.  Root
// writes everywhere: the list is drawn as an ordinary user, in a child.
TEST_F(DriveListTest, AWriteProtectedFloppyShowsItInTheList) {
  make_dir("ro");
  start({"a", "fd1m:ro"});
  // The child needs search permission on root to reach the floppy's directory, whose mode 0555
  // allows reading but no writing.
  chmod(root.c_str(), 0755);
  chmod((root + "/ro").c_str(), 0555);
  // Flushed before the fork, so that the child holds no copy of pending output that could be
  // written a second time.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // The group is given up before the user, because a process that is no longer root may not
    // change its group. Status 3 tells a failure here from a missing list row, which is 1.
    if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)) _exit(3);
    FirstWait screen;
    headless_key(SCAN_ESC, 0x1B);
    press(SCAN_D);
    // _exit ends the child without running exit handlers or destructors, which belong to the
    // parent's test run.
    _exit(FirstWait::find("B:   1M FDD #1 [           ]  ﾗｲﾄ ﾌﾟﾛﾃｸﾄ ") >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Write permission comes back before the assertions, since a failed ASSERT leaves the test at
  // once.
  chmod((root + "/ro").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
