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
// The idle command of the "ScSa" setting.
extern uint8_t idle_minutes;     // 0: none, else 1..9
extern char idle_command[256];
extern uint8_t idle_flags;
// Takes idle_minutes, idle_command and idle_flags from the "ScSa" line of
// the definition table (a load does it; a resume, which reads no file,
// does it from the restored table).
void load_idle_setting();
void run_idle_command();
