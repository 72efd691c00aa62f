// The file operations over real temporary directories: the main screen of
// the dispatcher tests, files made with chosen names, modes and stamps,
// and the command runner replaced by one that notes what it was handed.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "commands/commands.h"
#include "dispatch/dispatch_fixture.h"
#include "fileops/fileops.h"
#include "screen/texts.h"

class FileOpsTest : public DispatchTest {
 protected:
  struct Handed {
    std::string command;
    uint8_t flags = 0;
    std::string list;          // the response file's bytes while it ran
    std::string list_dir;      // temp_dir then
    mode_t list_mode = 0;
  };
  static inline std::vector<Handed> handed;
  static inline void (*while_running)() = nullptr;

  static void note_command() {
    Handed h;
    h.command = command_line;
    h.flags = state_block->exec_flags;
    h.list_dir = state_block->temp_dir;
    if (!h.list_dir.empty()) {
      const std::string path = h.list_dir + RESPONSE_FILE_NAME;
      std::ifstream in(path, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      h.list = ss.str();
      struct stat st;
      if (lstat(path.c_str(), &st) == 0) h.list_mode = st.st_mode & 07777;
    }
    handed.push_back(h);
    if (while_running) while_running();
  }

  void SetUp() override {
    DispatchTest::SetUp();
    make_dir("a");
    make_dir("b");
    setenv("QVEL_RUNTIME", (root + "/run").c_str(), 1);
    handed.clear();
    while_running = nullptr;
    fileops_command_runner = note_command;
    fileops_association_hook = nullptr;
    fileops_copy_hook = nullptr;
  }
  void TearDown() override {
    fileops_command_runner = run_command;
    fileops_association_hook = nullptr;
    fileops_copy_hook = nullptr;
    unsetenv("QVEL_RUNTIME");
    DispatchTest::TearDown();
  }

  // A file of drive A: (directory "a"), with optional contents and mode.
  std::string file(const std::string& name, const std::string& data = "x", mode_t mode = 0644) {
    const std::string path = root + "/a/" + name;
    std::ofstream(path, std::ios::binary) << data;
    chmod(path.c_str(), mode);
    return path;
  }
  bool exists(const std::string& name) const {
    struct stat st;
    return lstat((root + "/a/" + name).c_str(), &st) == 0;
  }
  struct stat stat_of(const std::string& name) const {
    struct stat st {};
    lstat((root + "/a/" + name).c_str(), &st);
    return st;
  }

  // The pane's index of a DOS name, -1 when it is not listed.
  static int index_of(const char* dos_name) {
    char name[13];
    const int p = pane_active();
    for (int i = 0; i < file_count[p]; i++)
      if (std::strcmp(format_entry_name(p, i, name, 0), dos_name) == 0) return i;
    return -1;
  }
  static void mark(const char* dos_name) {
    const int i = index_of(dos_name);
    ASSERT_GE(i, 0) << dos_name;
    set_mark(pane_active(), i, 1);
  }
  static void enter_file_window() {
    state_block->file_focus = 1;
    redraw_screen();
  }
  static void cursor_on(const char* dos_name) {
    const int i = index_of(dos_name);
    ASSERT_GE(i, 0) << dos_name;
    file_place_cursor(pane_active(), i, 5);
  }
  static std::string cursor_name() {
    char name[13];
    return format_entry_name(pane_active(), file_cursor_index(pane_active()), name, 0);
  }
  static void key(uint16_t scan, uint16_t ch) { headless_key(scan, ch); }
  static void yes() { key(SCAN_Y, 'y'); }
};
