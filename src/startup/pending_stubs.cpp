// TEMPORARY stand-ins, so that the program starts before these areas land.
// Whoever delivers one of them deletes its stand-in here (and its line in
// commands/commands.h stays).
#include "commands/commands.h"

#include "screen/frame.h"
#include "tree/tree.h"

// ---- commands ------------------------------------------------------------------
void run_command() {}
void after_command() { redraw_screen(); }
void run_time_report() {}
void run_idle_command() {}
void execute_prompt() {}
