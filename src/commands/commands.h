// The commands area: the definition file QVEL.DEF and the command
// execution (the eXecute prompt, the hand-over through the launcher, the
// DOS shell, the idle command).  What the rest of the program calls.
#pragma once
#include <cstdint>

// ---- definitions.cpp: the definition file ---------------------------------
int load_definitions();
void draw_fkey_labels(int flags);
int find_setting(const char* name);
void parse_def_entry(const char* line, int column);
void apply_beep_setting();
void build_fkey_labels();
void build_ext_colours();

// ---- run.cpp: command execution -------------------------------------------
void run_command();
void after_command();
void run_time_report();
void run_idle_command();
