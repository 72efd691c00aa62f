// The exit dialog, the shutdown and the allocation failure, each run in a
// forked child (they end the process); the arena and the EMS store are
// shared with the child, so what it left behind is read here.
#include <fcntl.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "screen/screen.h"
#include "tree/treewin.h"
#include "startup/machine_fixture.h"

using machine_fixture::Machine;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string log_path;
void write_log() {
  std::ofstream(log_path, std::ios::binary) << headless_console_log();
}

class Shutdown : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    for (const char* d : {"/a/SRC", "/b/TMP"}) mkdir((root + d).c_str(), 0700);
    new_machine(EMS_DEFAULT_PAGES);
    dos_set_start_directory((root + "/a/SRC").c_str());
    log_path = root + "/console.log";
  }

  // Runs `body` in a child that records its console on exit; returns the
  // child's exit status (-1 when it did not exit).
  int in_child(void (*body)()) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      atexit(write_log);
      body();
      write_log();
      _exit(42);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The state page the run left in its EMS handle.
  int saved_pages() {
    ems_handle = ems_find_name(EMS_HANDLE_NAME);
    if (!ems_handle || !ems_read_frame()) return 0;
    ems_restore(EMS_STATE);
    return ems_handle_pages(ems_handle);
  }
};

// A first start on A:\SRC (left) and B:\ (right, active, its tree cursor
// on B:\TMP), DOS on B:, Ctrl-Break checking on before the start.
void start_on_two_drives() {
  char* argv[] = {(char*)"QVL.EXE", (char*)"ab"};
  *dos_break_flag() = 1;
  uint8_t previous = 0;
  if (startup_early("D:\\QVL.EXE", &previous)) _exit(40);
  startup_state(2, argv, previous);
  state_block->active_pane = 1;
  state_block->other_pane = 0;
  char tmp[] = "B:\\TMP";
  tree_show_node(1, tree_find_path(1, tmp));
  dos_set_drive(1);
}

struct ExitRow {
  const char* name;
  uint16_t scan, ch;
  int status;            // 42: the dialog returned
  int drive;             // DOS's current drive afterwards
  const char* cwd;       // and its current directory there
};

TEST_F(Shutdown, ExitDialogChoices) {
  static const ExitRow rows[] = {
      {"Y: DOS back on the start drive", SCAN_Y, 'y', 0, 0, "SRC"},
      {"Q: DOS in the directory under the tree cursor", SCAN_Q, 'q', 0, 1, "TMP"},
      {"N: back to the loop", SCAN_N, 'n', 42, 1, ""},
      {"ESC: back to the loop", SCAN_ESC, 0x1B, 42, 1, ""},
  };
  static const ExitRow* row;
  for (const ExitRow& r : rows) {
    SCOPED_TRACE(r.name);
    row = &r;
    new_machine(EMS_DEFAULT_PAGES);
    dos_set_start_directory((root + "/a/SRC").c_str());
    launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
    int status = in_child([] {
      start_on_two_drives();
      std::vector<std::string> before;
      for (int y = 0; y < 25; y++) before.push_back(headless_row(y));
      headless_key(row->scan, row->ch);
      exit_dialog();
      // The rows under the box (the face and the clock live elsewhere).
      for (int y = 25 / 2 - 3; y <= 25 / 2; y++)
        if (headless_row(y) != before[y]) _exit(41);
    });
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(dos_get_drive(), r.drive);
    char cwd[DOS_CWD_MAX + 1] = "";
    dos_getcwd(r.drive, cwd);
    EXPECT_STREQ(cwd, r.cwd);
    if (r.status == 0) {
      EXPECT_EQ(launcher_state(), LAUNCHER_IDLE);
      EXPECT_EQ(*dos_break_flag(), 1) << "Ctrl-Break checking as before";
      ASSERT_EQ(saved_pages(), 1) << "the handle shrinks to the state page";
      EXPECT_STREQ(state_block->version_tag, STATE_VERSION_TAG);
      EXPECT_STREQ(state_block->drive_dirs[0][0], "A:\\SRC") << "remembered for the next start";
      EXPECT_STREQ(state_block->drive_dirs[1][1], "B:\\TMP");
      EXPECT_NE(read_file(log_path).find("\x1b[>1l"), std::string::npos) << "function-key line back";
    } else {
      EXPECT_EQ(launcher_state(), LAUNCHER_ACTIVE);
    }
  }
}

TEST_F(Shutdown, AHandleThatCannotShrinkIsFreedAndSaysSo) {
  ASSERT_TRUE(ems_init());
  memset(far_ptr(ARENA_EMS_SEG, 0x20), 0, 8);  // every driver call now fails
  shutdown_save_state();
  EXPECT_EQ(ems_handle, 0);
  EXPECT_NE(headless_console_log().find("Fail ReAlocate.\nFree EMS.\n"), std::string::npos);
}

// N gives back every character under the box, also the double-width
// ones that the saved rectangle's edges cut (the outer halves were never
// touched).
TEST_F(Shutdown, NoRestoresDoubleWidthCharactersAtTheBoxEdges) {
  launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
  int status = in_child([] {
    start_on_two_drives();
    const int y = 25 / 2 - 2;
    std::string row;
    for (int i = 0; i < 20; i++) row += "\x82\xA0";  // あ, from column 18: pairs across 18|19 and 50|51
    put_text(18, y, row.c_str());
    std::string before = headless_row(y);
    headless_key(SCAN_N, 'n');
    exit_dialog();
    _exit(headless_row(y) == before ? 42 : 41);
  });
  EXPECT_EQ(status, 42) << "the row under the box came back";
}

// Leaving rings no bell (the exit click is a key click), and a state that
// could not be kept is said where it stays: after the main screen is gone.
std::string bells_path;
int bells_before;
TEST_F(Shutdown, TheExitIsSilentAndItsMessagesOutliveTheMainScreen) {
  launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
  bells_path = root + "/bells";
  int status = in_child([] {
    start_on_two_drives();
    memset(far_ptr(ARENA_EMS_SEG, 0x20), 0, 8);  // the handle cannot shrink now
    bells_before = headless_bells();
    atexit([] { std::ofstream(bells_path) << headless_bells() - bells_before; });
    shutdown();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(read_file(bells_path), "0");
  std::string log = read_file(log_path);
  size_t away = log.rfind("\x1b[>1l"), said = log.find("Fail ReAlocate.\nFree EMS.\n");
  ASSERT_NE(said, std::string::npos) << log;
  ASSERT_NE(away, std::string::npos);
  EXPECT_LT(away, said) << "said on the main screen, which the exit takes away";
}

// The allocation failure at each point of the table: the message, the
// wait and the shutdown, which touches no block that was never made.
TEST_F(Shutdown, AllocationFailureSaysSoWaitsAndShutsDown) {
  static int fail_after;
  for (int n : {0, 3, 6, 7, 10}) {
    SCOPED_TRACE(n);
    fail_after = n;
    unlink(log_path.c_str());
    int status = in_child([] {
      free_buffers(0);
      buffers_fail_after(fail_after);
      alloc_buffers(0);
    });
    EXPECT_NE(status, 0);
    EXPECT_NE(status, 42) << "the program ends";
    EXPECT_NE(read_file(log_path).find("メモリ～が足りなぁ～い\n"), std::string::npos)
        << read_file(log_path);
  }
}

}  // namespace
