// TEMPORARY stand-ins, so that the program starts before these areas land.
// Whoever delivers one of them deletes its stand-in here (and its line in
// commands/commands.h stays).
#include "commands/commands.h"

#include "dispatch/mainscreen.h"

#include "screen/frame.h"

// ---- commands ------------------------------------------------------------------
int load_definitions() { return 0; }
void draw_fkey_labels(int flags) {}
int find_setting(const char* name) { return 0; }
void parse_def_entry(const char* line, int column) {}
void apply_beep_setting() {}
void build_fkey_labels() {}
void build_ext_colours() {}
