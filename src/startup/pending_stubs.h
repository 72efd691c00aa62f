// TEMPORARY: declarations of operations whose areas have not landed yet.
// Each group goes when its area delivers its header; the start-up then
// includes that header instead.  Definitions in pending_stubs.cpp.
#pragma once
#include <cstdint>

// ---- commands (definition file, command execution) ----------------------
int load_definitions();
void draw_fkey_labels(int flags);
int find_setting(const char* name);
void parse_def_entry(const char* line, int column);
void run_command();
void after_command();
void run_time_report();
void apply_beep_setting();
void build_fkey_labels();
void build_ext_colours();
void run_idle_command();

// ---- tree window (delivered) ----------------------------------------------------
#include "tree/treewin.h"
