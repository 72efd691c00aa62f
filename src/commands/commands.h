// The commands area: the definition file QVEL.DEF and the command
// execution (the eXecute prompt, the hand-over through the launcher, the
// DOS shell, the idle command).  What the rest of the program calls.
#pragma once
#include <cstdint>

// ---- definitions.cpp: the definition file ---------------------------------
// The table (def_table, ems/ems.h): 200 lines of 80 bytes as read, tabs
// turned into blanks, the line end kept; a line of 80 bytes or more has no
// terminator, so readers stay inside their entry.
constexpr int DEF_LINES = 200;
constexpr int DEF_LINE_BYTES = 80;
constexpr int DEF_FILE_MAX = 32000;  // bytes of the file that are read
static_assert(DEF_LINES * DEF_LINE_BYTES == 16000);

// Reads program_dir + "QVEL.DEF" into the table and applies it (FGW, Be,
// labels, colours, TW, ScSa).  1 loaded; 0 not (said in an info box; the
// table is then empty).  It overwrites command_line, aux_text and
// exec_flags: call it only where no command is pending (the settings menu
// reloads through it, then redraws the label line with force).
int load_definitions();
// The parse alone, from bytes in memory (no messages): the table zeroed,
// then filled.  0 when the header is not "QVEL.DEF" (any case).
enum : int { DEF_LOADED = 1, DEF_TOO_MANY = 2 };
int def_parse(const char* data, int size);
// The settings taken from the table, as load_definitions applies them.
void def_apply();

// Index of the line after the section header "*<letter>", 0 when none.
int find_def_section(int letter);
// The first line of the settings section beginning with `name` (compared
// case-sensitively), or null.  Prefer it to find_setting, whose result 0
// cannot tell "none" from the table's first line (a file without "*S"
// whose settings start at the top).
const char* def_setting_line(const char* name);
int find_setting(const char* name);  // index, or 0
// Option letters from `column` up to the first quote into exec_flags, the
// first quoted text into command_line, the second into aux_text.  An
// unclosed quote ends at the line end.  Placeholders (%F, %1, ...) stay as
// written; run_command expands them.
void parse_def_entry(const char* line, int column);

// The builds from the table (after every load and at every resume).  They
// leave command_line, aux_text and exec_flags as they were.
void apply_beep_setting();
void build_fkey_labels();
void build_ext_colours();
// "ScSa": idle_minutes, idle_command, idle_flags (read by
// run_idle_command).  Also at a resume, since they are not saved.
void apply_idle_setting();
extern uint8_t idle_minutes;   // 0: no idle command, else 1..9
extern char idle_command[256];
extern uint8_t idle_flags;

// Function-key labels F01..F30 (index 0..29), fkey_label_width columns.
constexpr int FKEY_LABELS = 30;
constexpr int FKEY_LABEL_BYTES = 7;
extern char fkey_labels[FKEY_LABELS][FKEY_LABEL_BYTES];
// The label line on the last row, bank by SHIFT / CTRL in key_shift.
enum : int { FKEY_CLICK = 0x01, FKEY_FORCE = 0x02 };
void draw_fkey_labels(int flags);

// Handlers of the dispatcher (1: the key was handled).
// f-1..f-10 alone, with SHIFT, with CTRL: every F01..F30 line of the key,
// in file order.
int run_fkey();
// XFER: the command menu of section *M.
int command_menu();
// Items of the command menu into `items` (MENU_ITEM_BYTES each) and the
// table line of each into `lines`; returns their number.
constexpr int MENU_ITEM_BYTES = 80;
constexpr int MENU_ITEMS_MAX = 160;
int command_menu_items(char* items, uint8_t* lines);

// The association of section *X for a file (pane, index in its table)
// after the first `skip` lines of the section, '+' lines when shift is
// set: its entry read (parse_def_entry) and its 1-based position in the
// section returned.  0 when none applies; command_line is then " %F ".
int find_association(int pane, int file, int skip, int shift);
int find_association_ext(const char* extension, int skip, int shift);
// RETURN in the file window: every association of the file, each in
// memory (M), SHIFT choosing the '+' lines.  1 when any ran.
int run_associations(int pane, int file);

// ---- run.cpp: command execution -------------------------------------------
void run_command();
void after_command();
void run_time_report();
void run_idle_command();
void execute_prompt();
