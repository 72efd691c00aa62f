// Command execution: placeholders, the run in memory or through the
// launcher, the run report, the after-command refresh, the eXecute prompt,
// the editor on the marked files, the DOS shell and the idle command.
//
// A command exists in two forms.  The DOS form (command_line) is what the
// user sees, what the echo, the DOS tail and the history hold.  The host
// form is what sh runs: the same template with each placeholder replaced
// by the host path or name it stands for, quoted when it needs it, so that
// no file name can ever run anything.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "dispatch/mainscreen.h"
#include "dispatch/dispatch.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "screen/dialog.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/launcher_protocol.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"

uint8_t run_not_started = 0;

namespace {

// ---- the two forms ------------------------------------------------------------

// A text being built: the DOS bytes, and the host bytes each with a flag
// saying whether it is the user's own (Shift JIS, still to convert) or
// inserted host text that nothing may change any more.
struct Forms {
  std::string dos;
  std::string host;
  std::string opaque;  // '1' per inserted host byte, '0' per own byte
  void own(char c) {
    dos += c;
    host += c;
    opaque += '0';
  }
  void insert(const std::string& dos_text, const std::string& host_text) {
    dos += dos_text;
    host += host_text;
    opaque.append(host_text.size(), '1');
  }
};

// Substitutions made by the eXecute prompt before the user edits: the
// text then holds DOS names, which mean these host words when they run.
struct Remembered {
  std::string dos, raw;  // raw: the host word before quoting
  int path;  // a path: a backslash right after it becomes '/'
  int name;  // a name, which a leading '-' or '+' could turn into an option
};
constexpr int REMEMBERED_MAX = 16;
Remembered remembered[REMEMBERED_MAX];
int remembered_count = 0;

// Words the program added after the template (command_add_word).
int added_from = -1;
std::string added_host;

// The history's text of the command being run (history_form).
std::string run_history_text;

bool is_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool plain_byte(unsigned char c) {
  if (c >= 0x80) return true;  // UTF-8: sh takes it literally
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return strchr("_-./+,:@%", c) != nullptr && c != 0;
}

std::string quoted(const std::string& word) {
  bool plain = true;
  for (unsigned char c : word) plain = plain && plain_byte(c);
  if (plain) return word;
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Where the user's own text leaves the shell at `end`: outside quotes,
// inside '...' or inside "...", and whether a new word starts there.
// $(...), (...) and `...` open a new level, outside quotes again until
// they close.  Inserted bytes are complete words and change nothing.
enum { CTX_PLAIN, CTX_SINGLE, CTX_DOUBLE };
int quote_context(const std::string& host, const std::string& mask, size_t end, bool* word_start,
                  int* backquotes) {
  constexpr int DEPTH = 16;
  int outer[DEPTH];     // the context each open level returns to
  char closer[DEPTH];   // ')' or '`'
  int depth = 0, ctx = CTX_PLAIN;
  bool start = true;
  for (size_t i = 0; i < end; i++) {
    const unsigned char c = (unsigned char)host[i];
    const bool own = mask.empty() || mask[i] == '0';
    if (!own) {
      start = false;
      continue;
    }
    if (ctx == CTX_SINGLE) {
      if (c == '\'') ctx = CTX_PLAIN;
      else start = false;
      continue;
    }
    if (is_lead(c) && i + 1 < end && (mask.empty() || mask[i + 1] == '0')) {
      i++;  // a trail byte may be a backslash or a backquote
      start = false;
      continue;
    }
    const bool opens = c == '`' ? !(depth && closer[depth - 1] == '`' && ctx == CTX_PLAIN)
                                : c == '(' && (ctx == CTX_PLAIN || (i && host[i - 1] == '$'));
    if (c == '\\') {
      i++;
      start = false;
    } else if (opens && depth < DEPTH) {
      outer[depth] = ctx;
      closer[depth++] = c == '`' ? '`' : ')';
      ctx = CTX_PLAIN;
      start = true;
    } else if (ctx == CTX_PLAIN && depth && c == closer[depth - 1]) {
      ctx = outer[--depth];
      start = c == ')';
    } else if (ctx == CTX_DOUBLE) {
      if (c == '"') ctx = CTX_PLAIN;
      else start = false;
    } else if (c == '\'') {
      ctx = CTX_SINGLE;
    } else if (c == '"') {
      ctx = CTX_DOUBLE;
    } else {
      start = strchr(" \t\n;|&<>", c) != nullptr && c != 0;
    }
  }
  *word_start = start;
  *backquotes = 0;
  for (int d = 0; d < depth; d++) *backquotes += closer[d] == '`';
  return ctx;
}

// A host word as it must stand at that point of the text: quoted outside
// quotes, escaped for the quotes the user opened around it, and once more
// for each `...` around it (whose end the shell finds before any quote),
// so that it stays one literal word wherever the template puts it.  A name that
// begins a word and starts with '-' or '+' gets "./", so that no program
// reads it as an option (a "+command" even runs in vi).
std::string not_an_option(const std::string& name) {
  return !name.empty() && (name[0] == '-' || name[0] == '+') ? "./" + name : name;
}

std::string host_word(std::string raw, int name, const std::string& host, const std::string& mask) {
  bool start = false;
  int backquotes = 0;
  const int ctx = quote_context(host, mask, host.size(), &start, &backquotes);
  if (name && start) raw = not_an_option(raw);
  std::string out;
  if (ctx == CTX_PLAIN) out = quoted(raw);
  for (char c : ctx == CTX_PLAIN ? std::string() : raw) {
    if (ctx == CTX_SINGLE && c == '\'') out += "'\\''";
    else if (ctx == CTX_DOUBLE && strchr("$`\"\\", c) && c) (out += '\\') += c;
    else out += c;
  }
  for (int b = 0; b < backquotes; b++) {
    std::string in;
    in.swap(out);
    for (char c : in) {
      if (strchr("$`\\", c) && c) out += '\\';
      out += c;
    }
  }
  return out;
}

std::string host_of(const char* dos_path) {
  char host[4096];
  if (dos_host_path(dos_path, host, sizeof host) != DOS_OK) return "";
  return host;
}

std::string base_of(const std::string& host) {
  if (host == "/") return host;
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

int active() { return state_block->active_pane & 1; }

// The DOS path of the pane's tree cursor directory (a root with its
// backslash) into `out`.
void cursor_dir(int pane, char* out, int size) {
  tree_node_path(pane, tree_cursor_node(pane), PATH_ROOT_SLASH);
  snprintf(out, size, "%s", path_buf);
}

// The host name of the file `dos_name` in the DOS directory `dir`; its
// UTF-8 form when the path has no host form.
std::string host_name_in(const char* dir, const char* dos_name) {
  char full[300];
  size_t n = strlen(dir);
  snprintf(full, sizeof full, "%s%s%s", dir, n && dir[n - 1] == '\\' ? "" : "\\", dos_name);
  std::string host = host_of(full);
  if (!host.empty()) host = base_of(host);
  return host.empty() ? utf8_from_sjis(dos_name) : host;
}

// The current file of the active pane, when the file window has the focus.
bool current_file(char* dos_name, std::string* host_name) {
  const int a = active();
  if (state_block->file_focus != 1 || file_count[a] == 0) return false;
  const int index = file_cursor_index(a);
  if (index < 0 || index >= file_count[a]) return false;
  format_entry_name(a, index, dos_name, 0);
  char dir[256];
  cursor_dir(a, dir, sizeof dir);
  *host_name = host_name_in(dir, dos_name);
  return true;
}

// The part of a host name before its extension, and the extension.
void split_host_name(const std::string& name, std::string* stem, std::string* ext) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    *stem = name;
    ext->clear();
  } else {
    *stem = name.substr(0, dot);
    *ext = name.substr(dot + 1);
  }
}

void remember(const std::string& dos, const std::string& raw, int path, int name) {
  if (dos.empty() || remembered_count >= REMEMBERED_MAX) return;
  remembered[remembered_count++] = {dos, raw, path, name};
}

// The placeholders of `text` (first pass).  Placeholders that cannot be
// filled stay as their characters.  With `record` the substitutions are
// remembered for the prompt.
void expand_pass(const char* text, Forms* f, bool record) {
  const unsigned char* p = (const unsigned char*)text;
  while (*p) {
    if (is_lead(*p) && p[1]) {
      f->own((char)*p++);
      f->own((char)*p++);
      continue;
    }
    if (*p != '%') {
      f->own((char)*p++);
      continue;
    }
    unsigned char c = (unsigned char)(p[1] >= 'a' && p[1] <= 'z' ? p[1] - 32 : p[1]);
    int path = 0;
    if (c == '%') {
      f->own('%');
      p += 2;
      continue;
    }
    if (c == 'D' && p[2] >= '1' && p[2] <= '4') {
      int code = 0x90 + (p[2] - '1'), drive = -1;
      for (int d = 0; d < drive_count && d < 16 && drive < 0; d++)
        if (drive_daua[d] == code) drive = d;
      if (drive < 0) {
        for (int i = 0; i < 3; i++) f->own((char)*p++);
        continue;
      }
      char dos[4] = {(char)('A' + drive), ':', 0, 0}, root[4] = {(char)('A' + drive), ':', '\\', 0};
      std::string host = host_of(root);
      f->insert(dos, host_word(host, 0, f->host, f->opaque));
      if (record) remember(dos, host, 1, 0);
      p += 3;
      path = 1;
    } else if (c == 'F') {
      char name[16];
      std::string host;
      if (!current_file(name, &host)) {
        f->own((char)*p++);
        f->own((char)*p++);
        continue;
      }
      unsigned char n = (unsigned char)(p[2] >= 'a' && p[2] <= 'z' ? p[2] - 32 : p[2]);
      std::string stem, ext, dos = name;
      split_host_name(host, &stem, &ext);
      char* dot = strchr(name, '.');
      if (n == 'N') {
        if (dot) dos.resize(dot - name);
        host = stem;
        p += 3;
      } else if (n == 'E') {
        dos = dot ? dot + 1 : "";
        host = dos.empty() ? "" : ext;
        p += 3;
      } else {
        p += 2;
      }
      // An empty word stays empty, as in the DOS form.
      f->insert(dos, host_word(host, 1, f->host, f->opaque));
      if (record) remember(dos, host, 0, 1);
    } else if (c == '1' || c == '2') {
      int pane = c == '1' ? active() : 1 - active();
      int node = tree_cursor_node(pane);
      char dir[256];
      cursor_dir(pane, dir, sizeof dir);
      std::string host = host_of(dir);
      unsigned char n = (unsigned char)(p[2] >= 'a' && p[2] <= 'z' ? p[2] - 32 : p[2]);
      if (n == 'N') {
        std::string dos = node == 0 ? "\\" : tree_table[pane][node].name;
        f->insert(dos, host_word(base_of(host), 1, f->host, f->opaque));
        if (record) remember(dos, base_of(host), 0, 1);
        p += 3;
      } else {
        p += 2;
        std::string dos = dir;
        // A root before a backslash loses its own, so none is doubled.
        if (*p == '\\' && dos.size() == 3) dos.resize(2);
        f->insert(dos, host_word(host, 0, f->host, f->opaque));
        if (record) remember(dos, host, 1, 0);
        path = 1;
      }
    } else {
      f->own((char)*p++);
      continue;
    }
    if (path && *p == '\\') {
      // The DOS text keeps its backslash; the host gets a separator,
      // unless the path already ends in one (the host root "/").
      f->dos += '\\';
      bool ends = !f->host.empty() && f->host.back() == '/';
      if (!ends) {
        f->host += '/';
        f->opaque += '1';
      }
      p++;
    }
  }
}

// The second pass over the whole text: every %C dropped (the last one's
// position kept), every %% dropped; inserted host bytes are never looked at.
int marks_pass(const std::string& in, const std::string& mask, std::string* out, std::string* out_mask) {
  int pos = 0;
  out->clear();
  out_mask->clear();
  for (size_t i = 0; i < in.size() && i < 255;) {
    bool own = mask.empty() || mask[i] == '0';
    bool next_own = mask.empty() || (i + 1 < mask.size() && mask[i + 1] == '0');
    if (own && in[i] == '%' && i + 1 < in.size() && next_own) {
      char n = in[i + 1];
      if (n == 'C' || n == 'c') {
        pos = (int)out->size();
        i += 2;
        continue;
      }
      if (n == '%') {
        i += 2;
        continue;
      }
    }
    *out += in[i];
    if (!mask.empty()) *out_mask += mask[i];
    i++;
  }
  return pos;
}

bool delimiter(const std::string& s, size_t i) {
  if (i >= s.size()) return true;
  return strchr(" \t;|&<>()'\"`=,\\/", s[i]) != nullptr;
}

// Words of the user's text that a prompt substitution put there mean
// their host words.
void apply_remembered(std::string* host, std::string* mask) {
  for (int r = 0; r < remembered_count; r++) {
    const Remembered& m = remembered[r];
    for (size_t i = 0; i + m.dos.size() <= host->size();) {
      bool own = mask->compare(i, m.dos.size(), std::string(m.dos.size(), '0')) == 0;
      if (!own || host->compare(i, m.dos.size(), m.dos) != 0 || (i > 0 && !delimiter(*host, i - 1)) ||
          !delimiter(*host, i + m.dos.size())) {
        i++;
        continue;
      }
      std::string word = host_word(m.raw, m.name, host->substr(0, i), mask->substr(0, i));
      size_t end = i + m.dos.size();
      if (m.path && end < host->size() && (*host)[end] == '\\') {
        if (word.empty() || word.back() != '/') word += '/';
        end++;
      }
      host->replace(i, end - i, word);
      mask->replace(i, end - i, std::string(word.size(), '1'));
      i += word.size();
    }
  }
}

// The user's own bytes of the host form converted to UTF-8.
std::string finish_host(const std::string& host, const std::string& mask) {
  std::string out;
  for (size_t i = 0; i < host.size();) {
    size_t j = i;
    while (j < host.size() && mask[j] == mask[i]) j++;
    if (mask[i] == '1') out.append(host, i, j - i);
    else out += utf8_from_sjis(host.substr(i, j - i));
    i = j;
  }
  return out;
}

// Control bytes of an echoed text in caret form: they never reach the
// terminal as they are.
std::string caret(const char* text) {
  std::string out;
  for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
    if (*p < 0x20 || *p == 0x7F) {
      out += '^';
      out += (char)(*p == 0x7F ? '?' : *p + '@');
    } else {
      out += (char)*p;
    }
  }
  return out;
}

// ---- running --------------------------------------------------------------------

// The shell's f·10: a short label, backspaces back to its leading blank,
// then "exit" and a carriage return.
void set_shell_f10() {
  static const char label[] = " Qvel ";
  char text[FKEY_STRING_BYTES * 2];
  int n = snprintf(text, sizeof text, "%s", label);
  for (int i = 1; i < (int)sizeof label - 1; i++) text[n++] = '\b';
  snprintf(text + n, sizeof text - n, "exit\r");
  fkey_set(10, text);
}

// Runs the interpreter with the command (or the shell) here and waits.
int run_in_memory(const char* host) {
  std::string interpreter;
  if (!process_find_interpreter(&interpreter)) return RUN_NOT_STARTED;
  char dos[DOS_PATH_MAX], cwd[DOS_CWD_MAX + 1] = "";
  int drive = dos_get_drive();
  dos_getcwd(drive, cwd);
  snprintf(dos, sizeof dos, "%c:\\%s", 'A' + drive, cwd);
  std::string dir = host_of(dos);
  int status = 0;
  ChildCommand child = process_command(interpreter, host);
  int r = process_run(child, dir.empty() ? nullptr : dir.c_str(), 1, &status);
  return r == PROCESS_RAN ? RUN_DONE : RUN_NOT_STARTED;
}

// Without EMS only the scratch buffer and the branch tables go away while
// the command runs; with EMS every block is parked there.
int run_parked(const char* host, int with_ems) {
  if (!with_ems) {
    free_buffers(BUF_WORK | BUF_BRANCHES);
    int r = run_in_memory(host);
    alloc_buffers(BUF_WORK | BUF_BRANCHES);
    return r;
  }
  if (!ems_save(EMS_ALL)) return run_parked(host, 0);
  free_buffers(0);
  int r = run_in_memory(host);
  alloc_buffers(0);
  ems_restore(EMS_ALL);
  return r;
}

void put16(uint8_t* p, int v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

// The prompt goes straight to the terminal: the keys typed ahead are
// dropped before it shows, not after, or a key pressed on seeing it
// could be lost.
void wait_notice(int id) {
  flush_keys();
  con_print("\n%s %s", tx(id), tx(TX_PRESS_ANY_KEY));
  wait_a_minute(KEY_TYPED);
  con_print("\n");
}

// What the history keeps of a command that ran: its host form in Shift
// JIS, so that a recalled entry runs the same files; the DOS names it
// shows would mean other files, or none, once the prompt's substitutions
// and the added words are forgotten.  The text as typed (placeholders
// unexpanded) when the host form has no exact Shift JIS form, would not
// fit an entry, or holds a control byte or a '%' that would be read as a
// placeholder or a mark when it runs again.
std::string history_form(const char* typed, const std::string& host) {
  bool ok = false;
  std::string sjis = sjis_from_utf8(host, &ok);
  if (!ok || utf8_from_sjis(sjis) != host || (int)sjis.size() > HISTORY_BYTES - 1) return typed;
  for (size_t i = 0; i < sjis.size(); i++) {
    const unsigned char c = (unsigned char)sjis[i];
    if (c < 0x20 || c == 0x7F) return typed;
    if (c != '%' || i + 1 >= sjis.size()) continue;
    const char n = sjis[i + 1] >= 'a' && sjis[i + 1] <= 'z' ? (char)(sjis[i + 1] - 32) : sjis[i + 1];
    if (strchr("%CF12", n) || (n == 'D' && i + 2 < sjis.size() && sjis[i + 2] >= '1' && sjis[i + 2] <= '4'))
      return typed;
  }
  return sjis;
}

// Both forms of command_line, the added words after the template.
int build_forms(char* dos, int dos_size, std::string* host) {
  char templ[COMMAND_LINE_BYTES];
  snprintf(templ, sizeof templ, "%s", command_line);
  std::string added_dos;
  if (added_from >= 0 && added_from <= (int)strlen(templ)) {
    added_dos = templ + added_from;
    templ[added_from] = 0;
  }
  char h[HOST_COMMAND_MAX + 1];
  if (!expand_command(templ, dos, dos_size, h, sizeof h)) return 0;
  if ((int)(strlen(dos) + added_dos.size()) > COMMAND_MAX) return 0;
  strcat(dos, added_dos.c_str());
  *host = h + added_host;
  return (int)host->size() <= HOST_COMMAND_MAX;
}

}  // namespace

// ---- placeholders ------------------------------------------------------------------

void host_quote(const char* word, char* out, int size) { snprintf(out, size, "%s", quoted(word).c_str()); }

int expand_placeholders(char* text) {
  Forms f;
  expand_pass(text, &f, false);
  if ((int)f.dos.size() > COMMAND_MAX) return 0;
  memcpy(text, f.dos.c_str(), f.dos.size() + 1);
  return 1;
}

int take_cursor_mark(char* text) {
  std::string in(text, strnlen(text, 255)), out, out_mask;
  int pos = marks_pass(in, "", &out, &out_mask);
  memcpy(text, out.c_str(), out.size() + 1);
  return pos;
}

int expand_command(const char* text, char* dos, int dos_size, char* host, int host_size) {
  Forms f;
  expand_pass(text, &f, false);
  if ((int)f.dos.size() > COMMAND_MAX) return 0;
  std::string d, dmask, h, hmask;
  marks_pass(f.dos, "", &d, &dmask);
  marks_pass(f.host, f.opaque, &h, &hmask);
  apply_remembered(&h, &hmask);
  std::string out = finish_host(h, hmask);
  if ((int)d.size() >= dos_size || (int)out.size() >= host_size) return 0;
  memcpy(dos, d.c_str(), d.size() + 1);
  memcpy(host, out.c_str(), out.size() + 1);
  return 1;
}

int command_add_word(const char* dos_word, const char* host_word) {
  size_t n = strlen(command_line);
  if (added_from < 0) added_from = (int)n;
  if (n + 1 + strlen(dos_word) >= sizeof command_line) return 0;
  command_line[n] = ' ';
  strcpy(command_line + n + 1, dos_word);
  added_host += ' ';
  added_host += quoted(host_word);
  return 1;
}

void command_clear_words() {
  added_from = -1;
  added_host.clear();
}

// ---- run_command -------------------------------------------------------------------

void (*run_command_hook)() = nullptr;

void run_command() {
  if (run_command_hook) {
    run_command_hook();
    return;
  }
  StateBlock* s = state_block;
  const int a = active();
  const uint8_t flags = s->exec_flags;
  char dir[256];
  cursor_dir(a, dir, sizeof dir);
  dos_set_drive(pane_drive[a]);
  dos_chdir(dir);

  char dos[COMMAND_LINE_BYTES];
  std::string host;
  int fits = build_forms(dos, sizeof dos, &host);
  if (fits) run_history_text = history_form(command_line, host);
  command_clear_words();
  remembered_count = 0;
  // "/c " and the command must fit DOS's 127-character tail.
  if (!fits || strlen(dos) + 3 > LAUNCHER_TAIL_BYTES - 1) {
    screen_enter_main();
    info_box(tx(TX_COMMAND_TOO_LONG));
    return;
  }
  snprintf(command_line, sizeof command_line, "%s", dos);

  // The main screen goes first, so that the echo and the command's output
  // stay on the terminal (and in its scroll-back) as on the PC-98.
  con_clear();
  con_print("\x1b[>1l");
  con_print("\x1b[36m%s>\x1b[37m%s\n", caret(dir).c_str(), caret(command_line).c_str());
  if (!(flags & EXEC_C)) con_cursor(1);
  int result;
  if (command_line[0]) {
    result = hand_over(host.c_str());
  } else {
    con_print("%s", tx(process_shell_has_f10() ? TX_SHELL_F10 : TX_SHELL_EXIT));
    con_cursor(1);
    fkey_get(10, aux_text);
    set_shell_f10();
    result = hand_over(nullptr);
    fkey_set(10, aux_text);
  }
  if (result == RUN_REFUSED) return;
  run_not_started = result == RUN_NOT_STARTED;
  run_time_report();
  screen_measure();
  tree_build_branches(0);
  tree_build_branches(1);
  enter_pane_dir(state_block->active_pane);
  if (command_line[0]) history_add(state_block->history[0], HISTORY_BYTES, run_history_text.c_str());
  const int act = active();
  read_disk_free(pane_drive[act]);
  if (!panes_same_drive()) read_disk_free(pane_drive[1 - act]);
  for (int p = 0; p < 2; p++) tree_show_node(p, tree_cursor_node(p));
  mark_lists_stale();
}

int hand_over(const char* host) {
  StateBlock* s = state_block;
  beep(0);  // the click: silent, as at leaving
  if (s->exec_flags & EXEC_W) {
    s->start_time = process_wall_seconds();
    s->start_clock = process_run_seconds();
  }
  if (!ems_handle) return run_parked(host, 0);
  if (s->exec_flags & EXEC_M) return run_parked(host, 1);
  std::string interpreter;
  if (!process_find_interpreter(&interpreter) || (int)interpreter.size() >= LAUNCHER_INTERP_BYTES) {
    screen_enter_main();
    info_box(tx(TX_NO_INTERPRETER));
    return RUN_REFUSED;
  }
  *launcher_byte(LAUNCHER_STATE_OFF) = LAUNCHER_RUN_COMMAND;
  memcpy(launcher_byte(LAUNCHER_INTERP_OFF), interpreter.c_str(), interpreter.size() + 1);
  char tail[LAUNCHER_TAIL_BYTES + 1];
  int n = host ? snprintf(tail, sizeof tail, "/c %s", command_line) : 0;
  *launcher_byte(LAUNCHER_TAIL_LEN_OFF) = (uint8_t)n;
  memcpy(launcher_byte(LAUNCHER_TAIL_OFF), tail, n);
  *launcher_byte(LAUNCHER_TAIL_OFF + n) = '\r';
  int hn = host ? (int)strlen(host) : 0;
  put16(launcher_byte(LAUNCHER_HOST_LEN_OFF), hn);
  if (hn) memcpy(launcher_byte(LAUNCHER_HOST_OFF), host, hn);
  // The resume adds what it finds in command_line to the history.
  if (host) snprintf(command_line, sizeof command_line, "%s", run_history_text.c_str());
  save_view();
  if (!ems_save(EMS_ALL)) {
    // What could not be saved would be lost: run here instead.
    *launcher_byte(LAUNCHER_STATE_OFF) = LAUNCHER_ACTIVE;
    put16(launcher_byte(LAUNCHER_HOST_LEN_OFF), 0);
    return run_parked(host, 0);
  }
  console_close();
  exit(0);
}

// ---- the report and the refresh --------------------------------------------------------

void run_time_text(int32_t sec, int clock_back, char* out, int size) {
  long s = sec;
  int n;
  if (clock_back) n = snprintf(out, size, tx(TX_RUN_CLOCK_WARNING), s);
  else if (s > 86400) n = snprintf(out, size, tx(TX_RUN_DAYS), s / 86400, s % 86400 / 3600, s % 3600 / 60, s % 60);
  else if (s > 3600) n = snprintf(out, size, tx(TX_RUN_HOURS), s / 3600, s % 3600 / 60, s % 60);
  else if (s > 60) n = snprintf(out, size, tx(TX_RUN_MINUTES), s / 60, s % 60);
  else n = snprintf(out, size, tx(TX_RUN_SECONDS), s);
  if (n < 0 || n >= size) return;
  snprintf(out + n, size - n, tx(TX_RUN_DONE), tx(TX_PRESS_ANY_KEY));
}

void run_time_report() {
  StateBlock* s = state_block;
  if (run_not_started) {
    run_not_started = 0;
    wait_notice(TX_COMMAND_NOT_STARTED);
    return;
  }
  if (!(s->exec_flags & EXEC_W)) return;
  // Shown: the time on the clock that never goes back; the warning when
  // the wall clock went back meanwhile (compared modulo 2^32).
  int32_t wall = (int32_t)(process_wall_seconds() - s->start_time);
  int32_t elapsed = (int32_t)(process_run_seconds() - s->start_clock);
  if (elapsed < 0) elapsed = wall < 0 ? 0 : wall;
  char text[512];
  run_time_text(wall < 0 ? wall : elapsed, wall < 0, text, sizeof text);
  flush_keys();  // as in wait_notice
  con_print("%s", text);
  if (wall < 0) beep(1);
  wait_a_minute(KEY_TYPED);
  con_print("\n");
}

void after_command() {
  StateBlock* s = state_block;
  const int n = s->exec_flags & EXEC_N;
  s->exec_flags = 0;
  const int a = active();
  read_directory(a, tree_cursor_node(a), READ_SYNC_TREE | READ_FILES | READ_KEEP_MARKS);
  if (file_cursor_index(a) >= file_count[a]) file_home(a);
  if (s->file_focus == 1 && file_count[a] == 0) s->file_focus = 0;
  screen_enter_main();
  draw_fkey_labels(2);
  redraw_screen();
  if (n && s->file_focus == 1) file_cursor_down(1);
}

// ---- the eXecute prompt --------------------------------------------------------------

namespace {

void prompt_expand(int* cursor) {
  Forms f;
  remembered_count = 0;
  expand_pass(command_line, &f, true);
  if ((int)f.dos.size() <= COMMAND_MAX) memcpy(command_line, f.dos.c_str(), f.dos.size() + 1);
  *cursor = take_cursor_mark(command_line);
}

}  // namespace

int execute_prompt() {
  const int r = screen_rows / 2 - 3;
  const int a = active();
  draw_box(0, r, 79, r + 2, BOX_THICK | BOX_CLEAR);
  put_text(3, r, tx(TX_EXECUTE_TITLE));
  beep(2);
  current_attr = ATTR_YELLOW;
  put_text(19, r, tx(TX_EXECUTE_PATH));
  tree_node_path(a, tree_cursor_node(a), PATH_ROOT_SLASH);
  put_text(25, r, path_buf);
  current_attr = ATTR_RED;
  put_text(1, r + 1, tx(TX_EXECUTE_COMMAND));
  reset_attr();
  int cursor = 0;
  prompt_expand(&cursor);
  for (;;) {
    int e = edit_line(9, r + 1, cursor, 70, 122, EDIT_UPDOWN, ATTR_WHITE);
    if (e == EDIT_ESC) {
      remembered_count = 0;
      redraw_screen();
      return 0;
    }
    if (e == EDIT_DOWN && (key_shift & SHIFT_SHIFT)) {
      beep(2);
      prompt_expand(&cursor);
      continue;
    }
    if (e == EDIT_UP || e == EDIT_DOWN) {
      if (history_menu(state_block->history[0], 16, r + 1, HISTORY_BYTES, 40))
        snprintf(command_line, sizeof command_line, "%s", path_buf);
      cursor = 0;
      continue;
    }
    // Too long once expanded: said, and the text stays for editing.
    char dos[COMMAND_LINE_BYTES], host[HOST_COMMAND_MAX + 1];
    if (!expand_command(command_line, dos, sizeof dos, host, sizeof host) ||
        strlen(dos) + 3 > LAUNCHER_TAIL_BYTES - 1) {
      info_box(tx(TX_COMMAND_TOO_LONG));
      cursor = e - 1;
      continue;
    }
    state_block->exec_flags = EXEC_W;
    run_command();
    after_command();
    return 1;
  }
}

void execute_key() {
  // In the file window the command of the file's first association (SHIFT:
  // the SHIFT ones), else the file itself; in the tree window the cursor.
  const int pane = active();
  int found = 0;
  if (state_block->file_focus == 1 && file_count[pane])
    found = find_association(pane, file_cursor_index(pane), 0, key_shift & SHIFT_SHIFT);
  if (!found) snprintf(command_line, sizeof command_line, "%s", state_block->file_focus == 1 ? " %F " : " %c ");
  // The prompt runs what is typed, whatever options the definition had.
  state_block->exec_flags = 0;
  execute_prompt();
  key_scan = SCAN_X;
  key_char = 'x';
}

// ---- the editor, the shell, the idle command --------------------------------------------

void edit_marked_files(int pane) {
  command_line[0] = 0;
  command_clear_words();
  if (const char* line = def_setting_line("ED")) {
    parse_def_entry(line, 3);
    char* out = command_line;
    for (char* p = command_line; *p; p++)
      if (*p != ' ') *out++ = *p;
    *out = 0;
  }
  if (!command_line[0]) snprintf(command_line, sizeof command_line, "vz");
  char dir[256];
  cursor_dir(pane, dir, sizeof dir);
  for (int i = 0; i < file_count[pane]; i++) {
    if (!is_marked(pane, i)) continue;
    set_mark(pane, i, 0);
    char name[16];
    format_entry_name(pane, i, name, 0);
    if (strlen(command_line) + 1 + strlen(name) > 120) break;
    command_add_word(name, not_an_option(host_name_in(dir, name)).c_str());
  }
  state_block->exec_flags = 0;
  run_command();
  after_command();
}

void dos_shell() {
  command_line[0] = 0;
  command_clear_words();
  state_block->exec_flags = 0;
  run_command();
  after_command();
}


void run_idle_command() {
  if (!idle_minutes || !idle_command[0]) return;
  // clock_ms never goes back: the idle time is not fooled by a clock change.
  if (clock_ms() - activity_ms <= (uint32_t)idle_minutes * 60000u) return;
  snprintf(command_line, sizeof command_line, "%s", idle_command);
  command_clear_words();
  state_block->exec_flags = (uint8_t)(idle_flags | EXEC_M);
  beep(2);
  run_command();
  after_command();
  note_activity();
}
