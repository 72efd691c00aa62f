// A hand-over driven in-process: a first start, the state saved into EMS
// as the hand-over leaves it, then a new QVL.EXE's start that resumes
// from it (or, when what came back is not sound, starts afresh).
#include <fcntl.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "fileops/fileops.h"
#include "platform/dos.h"
#include "startup/machine_fixture.h"

using machine_fixture::Machine;

namespace {


void touch(const std::string& path, size_t bytes) {
  int f = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (f < 0) return;
  if (ftruncate(f, (off_t)bytes) != 0) {}
  close(f);
}

// What a resume must give back, taken just before the hand-over.
struct Snapshot {
  uint16_t drive[2], node[2], row[2], top[2], tree_r[2], tree_t[2], last[2];
  uint16_t files[2], marks[2];
  uint64_t marked[2], total[2];
  std::string trees[2], tables[2], sizes[2], pane_path[2];
  uint8_t tab_width;
  uint16_t active;

  void take() {
    for (int p = 0; p < 2; p++) {
      drive[p] = pane_drive[p];
      node[p] = current_node[p];
      row[p] = file_row[p];
      top[p] = file_top[p];
      tree_r[p] = tree_row[p];
      tree_t[p] = tree_top[p];
      last[p] = tree_last[p];
      files[p] = file_count[p];
      marks[p] = mark_count[p];
      marked[p] = marked_bytes[p];
      total[p] = total_bytes[p];
      trees[p].assign((const char*)tree_table[p], TREE_TABLE_BYTES);
      tables[p].assign((const char*)file_table[p], FILE_TABLE_BYTES);
      sizes[p].assign((const char*)file_exact_size[p], FILE_CAPACITY * 8);
      pane_path[p] = state_block->pane_path[p];
    }
    tab_width = state_block->tab_width;
    active = state_block->active_pane;
  }
};

class Handover : public Machine {
 protected:
  std::vector<char*> argv = {(char*)"QVL.EXE", (char*)"ab"};
  Snapshot before{};

  void SetUp() override {
    Machine::SetUp();
    for (const char* d : {"/a/SRC", "/a/SRC/LIB", "/a/DOC", "/b/TMP"}) mkdir((root + d).c_str(), 0700);
    for (int i = 0; i < 5; i++) touch(root + "/a/SRC/F" + std::to_string(i) + ".TXT", 1000 * (i + 1));
    touch(root + "/b/BIG.DAT", 70000);
    new_machine(EMS_DEFAULT_PAGES);
    dos_set_start_directory((root + "/a/SRC").c_str());
  }

  // One start of QVL.EXE as far as the main loop.  Returns 1 after a
  // resume, -1 after an early end.
  int start() {
    launcher_seg = 0;
    ems_handle = 0;
    uint8_t previous = 0;
    if (startup_early("D:\\QVL.EXE", &previous)) return -1;
    return startup_state((int)argv.size(), argv.data(), previous);
  }

  // Work in the first run, then the hand-over: the view into the state
  // block, every group into EMS, the command for the launcher.
  void first_run_and_hand_over(const char* command) {
    ASSERT_EQ(start(), 0);
    ASSERT_NE(ems_handle, 0);
    ASSERT_EQ(pane_drive[0], 0);
    ASSERT_EQ(pane_drive[1], 1);
    ASSERT_EQ(file_count[0], 5) << state_block->pane_path[0];
    set_mark(0, 1, 1);
    set_mark(0, 3, 1);
    file_row[0] = 3;
    state_block->active_pane = 1;
    state_block->other_pane = 0;
    state_block->tab_width = 4;
    set_pane_mask(1, "*.dat");
    // The archiver's name list of a pack handed over, in the runtime directory.
    snprintf(state_block->temp_dir, sizeof state_block->temp_dir, "%s/run/", root.c_str());
    touch(root + "/run/" + RESPONSE_FILE_NAME, 10);
    ASSERT_EQ(access((root + "/run/" + RESPONSE_FILE_NAME).c_str(), F_OK), 0);
    before.take();
    ASSERT_EQ(before.marks[0], 2);
    snprintf(command_line, sizeof command_line, "%s", command);
    snprintf(aux_text, sizeof aux_text, "exit\r");
    state_block->exec_flags = EXEC_W;
    save_view();
    ems_save(EMS_ALL);
    *launcher_byte(LAUNCHER_STATE_OFF) = LAUNCHER_RUN_COMMAND;
  }

  // The process ends: nothing of it but EMS and the arena stays.
  void end_process() {
    free_buffers(0);
    for (int p = 0; p < 2; p++) {
      pane_drive[p] = current_node[p] = file_row[p] = file_top[p] = 77;
      tree_row[p] = tree_top[p] = tree_last[p] = 77;
      file_count[p] = mark_count[p] = 77;
      marked_bytes[p] = total_bytes[p] = 77;
    }
    memset(command_line, 'x', sizeof command_line);
    memset(aux_text, 'x', sizeof aux_text);
  }
};

TEST_F(Handover, ResumeGivesBackTheWholeWorkingState) {
  ASSERT_NO_FATAL_FAILURE(first_run_and_hand_over("make all"));
  end_process();
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(launcher_state(), LAUNCHER_ACTIVE);
  for (int p = 0; p < 2; p++) {
    SCOPED_TRACE(p);
    EXPECT_EQ(pane_drive[p], before.drive[p]);
    EXPECT_EQ(current_node[p], before.node[p]);
    EXPECT_EQ(file_row[p], before.row[p]);
    EXPECT_EQ(file_top[p], before.top[p]);
    EXPECT_EQ(tree_last[p], before.last[p]);
    EXPECT_EQ(tree_top[p], before.tree_t[p]);
    EXPECT_EQ(file_count[p], before.files[p]);
    EXPECT_EQ(mark_count[p], before.marks[p]);
    EXPECT_EQ(marked_bytes[p], before.marked[p]);
    EXPECT_EQ(total_bytes[p], before.total[p]);
    EXPECT_TRUE(std::string((const char*)tree_table[p], TREE_TABLE_BYTES) == before.trees[p]);
    EXPECT_TRUE(std::string((const char*)file_table[p], FILE_TABLE_BYTES) == before.tables[p]);
    EXPECT_TRUE(std::string((const char*)file_exact_size[p], FILE_CAPACITY * 8) == before.sizes[p]);
    EXPECT_EQ(state_block->pane_path[p], before.pane_path[p]);
  }
  EXPECT_TRUE(is_marked(0, 1) && is_marked(0, 3) && !is_marked(0, 0));
  EXPECT_EQ(state_block->tab_width, 4) << "settings changed during the first run";
  EXPECT_STREQ(pane_mask(1), "*.DAT");
  EXPECT_STREQ(pane_mask(0), "*.*");
  EXPECT_EQ(+state_block->active_pane, 1);
  EXPECT_STREQ(state_block->history[0], "make all") << "the command goes to the history";
  EXPECT_EQ(state_block->temp_dir[0], 0);
  EXPECT_NE(access((root + "/run/" + RESPONSE_FILE_NAME).c_str(), F_OK), 0) << "the list file is deleted";
  EXPECT_EQ(ems_handle_pages(ems_handle), STATE_PAGES);
}

// The resume adds the command as it ran, with the real path, not the DOS one.
TEST_F(Handover, TheHistoryGetsTheHandedOverCommandWithItsRealNames) {
  ASSERT_EQ(start(), 0);
  setenv("COMSPEC", "/bin/sh", 1);
  snprintf(command_line, sizeof command_line, "ls %%1");
  state_block->exec_flags = 0;
  EXPECT_EXIT(run_command(), ::testing::ExitedWithCode(0), "");
  unsetenv("COMSPEC");
  end_process();
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(std::string(state_block->history[0]), "ls " + root + "/a/SRC");
}

TEST_F(Handover, ResumeAfterAShellAddsNothingToTheHistory) {
  ASSERT_NO_FATAL_FAILURE(first_run_and_hand_over(""));
  end_process();
  ASSERT_EQ(start(), 1);
  EXPECT_EQ(state_block->history[0][0], 0);
  EXPECT_EQ(mark_count[0], 2);
}

// The real hand-over, in a child process that ends as QVL.EXE ends: the
// arena and the EMS pages it wrote are shared, so the next start here
// resumes from them.
TEST_F(Handover, HandOverLeavesBothFormsForTheLauncherAndEnds) {
  ASSERT_EQ(start(), 0);
  ASSERT_NE(ems_handle, 0);
  setenv("COMSPEC", "/bin/sh", 1);
  set_mark(0, 2, 1);
  snprintf(command_line, sizeof command_line, "printf %%1N");
  state_block->exec_flags = EXEC_W;
  before.take();
  EXPECT_EXIT(run_command(), ::testing::ExitedWithCode(0), "");
  unsetenv("COMSPEC");
  const uint8_t* psp = far_ptr(ARENA_LAUNCHER_PSP, 0);
  EXPECT_EQ(psp[LAUNCHER_STATE_OFF], LAUNCHER_RUN_COMMAND);
  EXPECT_STREQ((const char*)psp + LAUNCHER_INTERP_OFF, "/bin/sh");
  EXPECT_EQ(std::string((const char*)psp + LAUNCHER_TAIL_OFF, psp[LAUNCHER_TAIL_LEN_OFF] + 1), "/c printf SRC\r");
  int host_length = psp[LAUNCHER_HOST_LEN_OFF] | psp[LAUNCHER_HOST_LEN_OFF + 1] << 8;
  EXPECT_EQ(std::string((const char*)psp + LAUNCHER_HOST_OFF, host_length), "printf SRC");
  end_process();
  ASSERT_EQ(start(), 1);
  EXPECT_STREQ(state_block->history[0], "printf SRC");
  EXPECT_EQ(mark_count[0], before.marks[0]);
  EXPECT_TRUE(is_marked(0, 2));
  EXPECT_EQ(current_node[0], before.node[0]);
  EXPECT_EQ(state_block->exec_flags, 0) << "cleared by the refresh after the report";
}

struct SpoilRow {
  const char* name;
  void (*spoil)();
};

// Damage done to the EMS copy after the hand-over: the next start must
// not resume from it, and starts afresh with defaults.
TEST_F(Handover, UnsoundStateFromEmsGivesAFreshStart) {
  const SpoilRow rows[] = {
      {"tree without its root", [] { tree_table[1][0].name[0] = 'X'; }},
      {"mark count beyond the file count", [] { state_block->saved_mark_count[0] = 900; }},
      {"cursor node beyond tree_last", [] { state_block->saved_current_node[0] = 400; }},
      {"pane path not terminated", [] { memset(state_block->pane_path[1], 'A', PANE_PATH_BYTES); }},
      {"foreign version tag", [] { state_block->version_tag[4] = '9'; }},
  };
  for (const SpoilRow& row : rows) {
    SCOPED_TRACE(row.name);
    free_buffers(0);
    new_machine(EMS_DEFAULT_PAGES);
    dos_set_start_directory((root + "/a/SRC").c_str());
    ASSERT_NO_FATAL_FAILURE(first_run_and_hand_over("make all"));
    row.spoil();
    ems_save(EMS_ALL);
    end_process();
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(state_block->history[0][0], 0) << "defaults";
    EXPECT_EQ(state_block->tab_width, 8);
    EXPECT_EQ(mark_count[0], 0);
    EXPECT_EQ(file_count[0], 5) << "the lists are read afresh";
    EXPECT_EQ(tree_table[1][0].depth, 0);
    EXPECT_STREQ(tree_table[1][0].name, "\\");
  }
}

}  // namespace
