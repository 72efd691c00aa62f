// Start-up and state: the state block's defaults and the saved view, the
// start-up sequence, the pane-directory operations, the main loop and the
// shutdown.
#pragma once
#include <cstdint>

// ---- state.cpp: the state block ---------------------------------------
void init_state_defaults();
void save_view();
void restore_view();
// 1 when a block that came back from EMS can be used: texts terminated,
// settings and pane numbers in range.
int state_block_sound();
// 1 when the tables of a resume are sound: trees well formed, counts
// within capacities, the saved view's indexes in range.
int resume_tables_sound();

// ---- startup.cpp: the start-up sequence ----------------------------------
// The whole program: returns only for the early ends (their exit status).
int startup_main(int argc, char** argv);
// Steps up to the launcher's state: program location, blocks, drives,
// the launcher.  `path` is the program's own DOS path.  Returns 0 to go
// on (with the state found in *previous), else the exit status of an
// early end.
int startup_early(const char* path, uint8_t* previous);
// Steps from the saved state on: attaches EMS, then resumes (when the
// launcher ran a handed command and what came back is sound) or starts
// afresh, and says when EMS is not used.  Returns 1 after a resume.
int startup_state(int argc, char** argv, uint8_t previous);
// Cuts "QVL.EXE" off into program_dir; 0 (after the message) when the
// path does not end in it.
int program_location(const char* path);
// The drive letters of the command line into pane_drive.
void take_drive_letters(int argc, char** argv);
void count_drives();
// Segment of the launcher's program prefix, or 0.
uint16_t find_launcher();
// A byte of the launcher's prefix (launcher_seg must be set).
uint8_t* launcher_byte(int offset);
// The program's own DOS path: its executable's file name on the
// program's drive ("D:\QVL.EXE").
void own_program_path(char* buffer, int size);
// The command named by a setting of the definition file ("Aexe",
// "Eexe"), run in memory; with `refresh` the after-command refresh
// follows.
void run_setting_command(const char* name, int refresh);

// ---- pane_dirs.cpp: the panes' directories ------------------------------
void read_drive_cwd(int pane, char* buffer);
void enter_pane_dir(int pane);
void set_pane_dir(int pane, int node);
void remember_drive_dir(int pane);
void restore_drive_dir(int pane);
int open_path_in_tree(int pane, const char* path);
void reopen_drive_cwd(int pane);

// ---- main_loop.cpp: the loop, the exit dialog, the shutdown ---------------
// One pass: the key of this moment and everything that belongs to every
// pass; sleeps until the next clock second when no key came.
void main_loop_pass();
[[noreturn]] void main_loop();
// The exit dialog: returns 0 after N or ESC (screen restored), else leaves
// through the shutdown.
int exit_dialog();
[[noreturn]] void shutdown();
// The shutdown with another exit status (the allocation failure).
[[noreturn]] void shutdown_with(int status);
// Shutdown step 5: the handle shrunk to one page holding the state block.
void shutdown_save_state();
// Bounded runs for tests and benchmarks: the loop shuts down after this
// many passes (QVEL_MAX_PASSES; 0 = no bound).
extern uint32_t main_loop_max_passes;
