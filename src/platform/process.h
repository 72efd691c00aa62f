// Child processes: the command interpreter and the user's shell, started
// with the terminal handed over and waited for.  The only place of the
// program that forks or execs.
//
// On Linux the interpreter is /bin/sh: the DOS tail "/c command" runs as
// `sh -c HOST-COMMAND`, an empty tail starts $SHELL (else /bin/sh)
// interactively.  For bash the shell gets an rc file of ours in the
// program directory (it loads the user's own ~/.bashrc first) that binds F10 to
// " exit".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The interpreter of the DOS lookup: $COMSPEC when it names an executable
// by an absolute path, else "COMMAND.COM" in an absolute directory of
// $PATH (never the current directory).  1 with the host path in `out`.
int process_find_interpreter(std::string* out);

// The directory of the running program.
std::string process_own_dir();
// Where Qvel's own programs live (QVL.EXE, lha, vz, qvel-shell/): the
// private directory lib/qvel beside the running program's bin/ when it
// holds QVL.EXE (the installed layout, which keeps our lha and vz off the
// user's PATH), else the running program's own directory (the build tree,
// and QVL.EXE itself).  Never the current directory nor PATH.
constexpr char PROCESS_PRIVATE_DIR[] = "lib/qvel";
std::string process_program_dir();

// What an interpreter with a tail runs: `host_command` (UTF-8) through
// `interpreter -c`, or, when it is null, the user's interactive shell.
struct ChildCommand {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // NAME=value set for the child only
};
ChildCommand process_command(const std::string& interpreter, const char* host_command);
// 1 when the interactive shell that process_command(…, null) starts has
// f·10 bound to " exit" (bash); else the user leaves with exit or CTRL+D.
int process_shell_has_f10();

// Results of process_run.
enum : int {
  PROCESS_RAN = 0,          // the child ran; *status is its wait status
  PROCESS_NOT_STARTED = 1,  // fork or exec failed; errno-like code in *status
};
// Runs the child in `host_dir` (null: here) and waits.  The parent ignores
// SIGINT and SIGQUIT meanwhile (CTRL+C stops the command, not us); the
// child gets them back at their defaults and none of our descriptors.
// With `console` the terminal is handed over first (cooked mode, keyboard
// protocols popped, main screen left) and taken back after (raw mode, a
// full repaint at the next flush).
int process_run(const ChildCommand& command, const char* host_dir, int console, int* status);

// The jobs a command or shell leaves running when it ends.  A shell
// inside the filer is no login shell: at a hang-up it often reads the end
// of the terminal before the hang-up signal reaches it, and ends without
// passing it on to its background jobs.  So the launcher adopts what its
// children leave (process_adopt_orphans, once at its start: they become
// its children instead of init's); once the terminal is gone
// (process_terminal_hung_up) the adopted ones of the terminal's session
// get SIGHUP (and SIGCONT), each job by its process group, as a login
// shell's jobs would; those that ignore it (nohup) go on, and so do those
// a shell left at its plain end (process_keep_orphans when a child ended
// without a hang-up), as after any shell.  Those already ended are reaped
// at each call of process_reap_orphans.  All of these only when no child
// of our own is running.
void process_adopt_orphans();
int process_terminal_hung_up();
void process_hang_up_orphans();
void process_keep_orphans();
void process_reap_orphans();

// Clocks: seconds since 1970 as the DOS clock gives them, and seconds of a
// clock that never goes back and counts a suspend (run times, idle time).
uint32_t process_wall_seconds();
uint32_t process_run_seconds();
