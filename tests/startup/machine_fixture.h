// A private emulated machine for start-up and EMS tests: temporary
// directories for the drives, QVEL_HOME and the runtime directory, the
// drive map, the arena with the launcher's prefix, the large blocks.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ems/ems.h"
#include "files/filetable.h"
#include "platform/arena.h"
#include "platform/drives.h"
#include "platform/ems.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "startup/launcher_protocol.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace machine_fixture {

inline std::string make_temp_dir() {
  char path[] = "/tmp/qvel-test-XXXXXX";
  return mkdtemp(path);
}

inline void remove_tree(const std::string& dir) {
  if (dir.size() > 15) system(("rm -rf '" + dir + "'").c_str());
}

// Everything the program shows on the screen during waits (message boxes
// restore what they covered, so they are seen while they wait).
inline std::string seen;
inline void capture_screen() {
  for (int y = 0; y < 25; y++) seen += headless_row(y) + "\n";
}

class Machine : public ::testing::Test {
 protected:
  std::string root;

  void SetUp() override {
    root = make_temp_dir();
    for (const char* d : {"/a", "/b", "/c", "/home", "/run"}) mkdir((root + d).c_str(), 0700);
    setenv("QVEL_HOME", (root + "/home").c_str(), 1);
    setenv("QVEL_RUNTIME", (root + "/run").c_str(), 1);
    setenv("QVEL_DRIVES", ("A=" + root + "/a;B=" + root + "/b;C=" + root + "/c").c_str(), 1);
    headless_reset();
    seen.clear();
    headless_wait_hook = capture_screen;
    ASSERT_TRUE(drive_map_load((root + "/a").c_str()));
    ASSERT_TRUE(arena_create());
    launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
    launcher_seg = 0;
    ems_handle = 0;
    alloc_buffers(0);
  }

  void TearDown() override {
    headless_wait_hook = nullptr;
    free_buffers(0);
    ems_machine_close();
    arena_destroy();
    remove_tree(root);
  }

  // A new launcher run: a fresh arena and EMS machine of `pages` pages.
  void new_machine(int pages) {
    ems_machine_close();
    ASSERT_TRUE(arena_create());
    launcher_prefix_init(far_ptr(ARENA_LAUNCHER_PSP, 0));
    ems_handle = 0;
    if (pages) {
      ASSERT_TRUE(ems_machine_create(pages, EMS_HANDLE_NAME));
    }
  }

  uint8_t launcher_state() { return *far_ptr(ARENA_LAUNCHER_PSP, LAUNCHER_STATE_OFF); }
};

}  // namespace machine_fixture
