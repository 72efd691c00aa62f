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
// A command text is DOS text (Shift JIS, at most COMMAND_MAX characters
// once expanded): the echo, the DOS tail and the history use it.  What runs
// on the host is the same text with every placeholder replaced by the host
// path or name it stands for, quoted for sh where it needs it, and the
// rest converted to UTF-8.
constexpr int COMMAND_MAX = 125;
constexpr int HOST_COMMAND_MAX = 8191;

// Runs command_line with exec_flags (empty: the DOS shell).  Returns when
// the command ran in memory; a hand-over ends the program.
void run_command();
// When set, run_command hands the prepared command to it instead of running
// it (tests of what the definitions hand over).
extern void (*run_command_hook)();
// In memory, or handed to the launcher (the program ends).  `host` is the
// host form of command_line, null for the shell.  Returns a RUN_ result.
enum : int { RUN_DONE = 0, RUN_NOT_STARTED = 1, RUN_REFUSED = 2 };
int hand_over(const char* host);
// Placeholders of the text replaced in place; 0 (text unchanged) when the
// result would be longer than COMMAND_MAX.
int expand_placeholders(char* text);
// Drops every %C (remembering where the last one stood) and every %%;
// returns that position, 0 when there is none.
int take_cursor_mark(char* text);
// Both forms of a command template: the DOS text (expanded, marks taken)
// and the host command.  1 when both fit.
int expand_command(const char* text, char* dos, int dos_size, char* host, int host_size);
// Quotes a host word for sh when it holds anything but plain characters.
void host_quote(const char* word, char* out, int size);
// A word the program adds itself after the template (a file name it
// lists): appended to command_line as DOS text and to the host command as
// one quoted argument; never expanded.  0 when it does not fit.
int command_add_word(const char* dos_word, const char* host_word);
void command_clear_words();

void run_time_report();
// The report's text for s seconds (clock_back: the wall clock went back).
void run_time_text(int32_t seconds, int clock_back, char* out, int size);
// Set by the resume when the launcher could not start the handed command.
extern uint8_t run_not_started;
void after_command();
// The eXecute prompt on command_line; 1 when a command ran.
int execute_prompt();
// The X key: the prompt with the association's command or " %F ".
void execute_key();
// SHIFT+RETURN: the editor on the pane's marked files.
void edit_marked_files(int pane);
// The DOS shell (S).
void dos_shell();
// note_activity and the activity time live with the dispatcher.
// The idle command of the "ScSa" setting (idle_minutes, idle_command,
// idle_flags above, set by apply_idle_setting).
void run_idle_command();
