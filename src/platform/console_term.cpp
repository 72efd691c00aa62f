// The terminal console.  ncursesw is used for output only: each changed
// row of text memory is copied into curses' screen at the moments a PC-98
// user would see it (key waits and polls, wait_vsync, delays), and curses'
// own diffing sends just the changed cells.  Keys are read as raw bytes
// and go through the shared decoder, so ESC is known after 25 ms and the
// kitty keyboard protocol can be used where the terminal has it.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <fcntl.h>
#include <locale.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/console_internal.h"
#include "platform/console_term.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "platform/workers.h"

void (*console_resize_hook)(int rows) = nullptr;

namespace {

constexpr int kEscDelayMs = 25;
// Kitty flags: disambiguate, report releases, all keys as escapes, with
// their text; this is what tells held modifiers and releases.
constexpr const char* kKittyPush = "\x1b[>27u";
constexpr const char* kKittyPop = "\x1b[<u";

int in_fd = 0, out_fd = 1;
FILE* out_file = nullptr;
SCREEN* scr = nullptr;
struct termios orig_tios, raw_tios;
bool have_orig = false;
bool opened = false;
bool curses_on = false;  // curses owns the terminal now
bool in_child = false;
bool kitty_supported = false, kitty_pushed = false;
bool ambiguous_wide = false;
bool full_repaint = true;
bool too_small = false;
int term_rows = 25, term_cols = 80;
int shown_cursor = -1;
uint32_t last_flush_ms = 0;
int sounding = 0;
timespec start_time;
uint32_t last_input_ms = 0;
volatile sig_atomic_t resized = 0;

uint16_t shadow_chars[TEXT_MAX_ROWS * TEXT_COLS];
uint16_t shadow_attrs[TEXT_MAX_ROWS * TEXT_COLS];

// ---- output helpers ------------------------------------------------------------
void raw_write(const char* s, size_t n) {
  while (n > 0) {
    ssize_t w = write(out_fd, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += w;
    n -= static_cast<size_t>(w);
  }
}
void raw_write(const char* s) { raw_write(s, strlen(s)); }

// curses writes into a pipe of ours; each frame is read back and passed
// on with two kinds of waste removed: xterm-like entries select the G0
// character set ("\x1b(B") with every attribute change, though every
// glyph here is Unicode, and reset the colour just before an sgr0 that
// resets it anyway.  That is a tenth of the bytes of a cursor-bar move.
int curses_pipe[2] = {-1, -1};
bool charset_reset = true;  // select G0 once at the next repaint instead

bool starts(const std::string& s, size_t i, const char* what) { return s.compare(i, strlen(what), what) == 0; }

// Length of an SGR sequence ("\x1b[" digits, ';' or ':' "m") at i, or 0.
size_t sgr_at(const std::string& s, size_t i) {
  if (!starts(s, i, "\x1b[")) return 0;
  size_t j = i + 2;
  while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';' || s[j] == ':')) j++;
  return j < s.size() && s[j] == 'm' ? j + 1 - i : 0;
}

// curses sends the attributes and each colour as SGRs of their own, one
// after the other ("\x1b[0;7m\x1b[93m"); the terminal applies the
// parameters of one SGR in the same order, so they go out as one.
std::string merge_sgr(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    size_t n = in[i] == '\x1b' ? sgr_at(in, i) : 0;
    if (!n) {
      out += in[i++];
      continue;
    }
    out.append("\x1b[", 2);
    if (n == 3 && sgr_at(in, i + n)) out += '0';  // "\x1b[m" is a reset, said as 0
    out.append(in, i + 2, n - 3);
    i += n;
    while (size_t m = sgr_at(in, i)) {
      out += ';';
      if (m == 3) out += '0';
      else out.append(in, i + 2, m - 3);
      i += m;
    }
    out += 'm';
  }
  return out;
}

// What curses wrote since the last call, cleaned as below.
std::string take_curses_output() {
  if (curses_pipe[0] < 0) return std::string();
  if (out_file) fflush(out_file);
  std::string in;
  char buf[8192];
  for (;;) {
    ssize_t n = read(curses_pipe[0], buf, sizeof buf);
    if (n > 0) in.append(buf, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  if (in.empty()) return std::string();
  std::string out;
  out.reserve(in.size() + 3);
  if (charset_reset) out += "\x1b(B";
  charset_reset = false;
  for (size_t i = 0; i < in.size();) {
    if (in[i] != '\x1b') {  // text between escapes goes as it is
      size_t j = in.find('\x1b', i);
      if (j == std::string::npos) j = in.size();
      out.append(in, i, j - i);
      i = j;
    } else if (starts(in, i, "\x1b(B")) {
      i += 3;
    } else if (starts(in, i, "\x1b[39m\x1b(B\x1b[m")) {
      i += 11;
      out += "\x1b[m";
    } else if (starts(in, i, "\x1b[39;49m\x1b(B\x1b[m")) {
      i += 14;
      out += "\x1b[m";
    } else {
      out += in[i++];
    }
  }
  return merge_sgr(out);
}

// What curses wrote is dropped unseen.
void drop_curses_output() {
  if (curses_pipe[0] < 0) return;
  if (out_file) fflush(out_file);
  char buf[8192];
  for (;;) {
    ssize_t n = read(curses_pipe[0], buf, sizeof buf);
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    break;
  }
}

void forward_curses_output() {
  std::string out = take_curses_output();
  if (!out.empty()) raw_write(out.data(), out.size());
}

bool screen_unsent();

void file_write(const char* s, size_t n) {
  if (!screen_unsent()) forward_curses_output();
  raw_write(s, n);
}

bool open_curses_pipe() {
  if (pipe2(curses_pipe, O_CLOEXEC) != 0) return false;
  fcntl(curses_pipe[1], F_SETPIPE_SZ, 1 << 20);  // a whole 40-row repaint never fills it
  fcntl(curses_pipe[0], F_SETFL, O_NONBLOCK);
  out_file = fdopen(curses_pipe[1], "w");
  return out_file != nullptr;
}

// ---- giving the terminal back ------------------------------------------------------
// Only async-signal-safe calls: this also runs from the fatal-signal handler.
void restore_terminal() {
  if (!opened) return;
  if (kitty_pushed) raw_write(kKittyPop);
  if (curses_on) raw_write("\x1b[0m\x1b[?1049l");
  raw_write("\x1b[?25h");
  if (have_orig) tcsetattr(in_fd, TCSAFLUSH, &orig_tios);
  kitty_pushed = false;
  curses_on = false;
}

void fatal_signal(int sig) {
  dos_discard_pending_files();  // a copy in flight leaves no temporary name
  restore_terminal();
  opened = false;
  signal(sig, SIG_DFL);
  raise(sig);
}

void winch_signal(int) { resized = 1; }

void install_handlers() {
  static const int fatal[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (int s : fatal) sigaction(s, &sa, nullptr);
  sa.sa_handler = winch_signal;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);  // before newterm, so curses keeps out of it
}

void atexit_restore() { console_close(); }

// Only the character type is the user's: it is all curses and the
// conversions need, and each further category is one more file to load
// at every start (numbers and messages stay the C ones).
void ctype_locale() {
  if (!setlocale(LC_CTYPE, "") || strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");
}

// ---- time ------------------------------------------------------------------------
uint32_t now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint32_t>((t.tv_sec - start_time.tv_sec) * 1000 + (t.tv_nsec - start_time.tv_nsec) / 1000000);
}

int ms_to_next_second() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  // Rounded up and 2 ms beyond, so the wait ends after the boundary even
  // while the wall clock is being slewed against the timer's clock: an
  // early end would find the same second and wait a second time.
  return static_cast<int>((1000000000L - t.tv_nsec + 999999) / 1000000) + 2;
}

// ---- input -------------------------------------------------------------------------
void probe_collect();

void read_ready(int timeout_ms) {
  probe_collect();
  pollfd p = {in_fd, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  bool gone = r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
  if (r > 0 && (p.revents & POLLIN)) {
    char buf[256];
    ssize_t n = read(in_fd, buf, sizeof buf);
    if (n > 0) {
      keyq_feed(buf, static_cast<size_t>(n), false);
      last_input_ms = now_ms();
      gone = false;
    }
  }
  // The terminal hung up without its signal reaching us (we were not its
  // foreground while a shell of ours ran): the end a hang-up gives, rather
  // than reading its end for ever.
  if (gone) raise(SIGHUP);
  // The screen the keys would act on is hidden behind the message: they
  // are dropped until the terminal is large enough again.
  if (too_small) {
    keyq_reset();
    return;
  }
  if (keyq_pending_bytes() && now_ms() - last_input_ms >= static_cast<uint32_t>(kEscDelayMs))
    keyq_feed(nullptr, 0, true);
}

// The terminal's answers to the start-up questions: where the cursor went
// after one ambiguous-width character, and whether the kitty keyboard
// protocol is there.  The primary device attributes answer ends the wait.
// The questions go out at the start and the answers are taken only when
// something needs them (the first frame, a key, a child): the answer's
// round trip overlaps the reading of the disk.  The probe character is
// wiped at once; the terminal answers for the moment it was asked.
bool probe_waiting = false;
uint32_t probe_deadline = 0;

void probe_send() {
  raw_write("\r\xe2\x94\x80\x1b[6n\x1b[?u\x1b[c\r\x1b[K");
  probe_deadline = now_ms() + 400;
  probe_waiting = true;
}

bool ambiguous_warning_due = false;

void warn_ambiguous() {
  ambiguous_warning_due = false;
  fprintf(stderr, "qvl: 警告: この端末は曖昧幅の文字を全角で表示します。罫線がずれるので、半角にしてください。\r\n"
                  "qvl: warning: the terminal draws East Asian ambiguous-width characters wide; set them narrow.\r\n");
}

void probe_collect() {
  if (!probe_waiting) return;
  probe_waiting = false;
  char buf[256];
  size_t len = 0;
  bool done = false;
  while (!done && len < sizeof buf - 1) {
    int left = static_cast<int>(probe_deadline - now_ms());
    if (left <= 0) break;
    pollfd p = {in_fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    ssize_t n = read(in_fd, buf + len, sizeof buf - 1 - len);
    if (n <= 0) break;
    len += static_cast<size_t>(n);
    buf[len] = 0;
    for (size_t i = 0; i + 2 < len; i++)
      if (buf[i] == 0x1b && buf[i + 1] == '[' && buf[i + 2] == '?') {
        size_t j = i + 3;
        while (j < len && ((buf[j] >= '0' && buf[j] <= '9') || buf[j] == ';')) j++;
        if (j < len && buf[j] == 'c') done = true;
        if (j < len && buf[j] == 'u') kitty_supported = true;
      }
  }
  for (size_t i = 0; i + 1 < len; i++) {  // cursor position report: ESC [ row ; col R
    if (buf[i] != 0x1b || buf[i + 1] != '[') continue;
    int row = 0, col = 0;
    char r = 0;
    if (sscanf(buf + i, "\x1b[%d;%d%c", &row, &col, &r) == 3 && r == 'R') ambiguous_wide = col >= 3;
  }
  if (kitty_supported) {
    raw_write(kKittyPush);
    kitty_pushed = true;
    con_state.kitty = 1;
  }
  // Said on the terminal's own screen: now, or when it is given back.
  if (ambiguous_wide) {
    if (curses_on) ambiguous_warning_due = true;
    else warn_ambiguous();
  }
}

void set_raw() {
  if (have_orig) tcsetattr(in_fd, TCSAFLUSH, &raw_tios);
}

// ---- colours -------------------------------------------------------------------------
// PC-98 colour bits (bit 5 blue, 6 red, 7 green) as a pair number.  White
// is the terminal's own foreground on its own (dark) background, so the
// most common text needs no colour changes at all.
short colour_pair[8];
short colour_fg[8];  // the terminal colour of each pair's foreground

void init_colours() {
  for (short& p : colour_pair) p = 0;
  if (!has_colors()) return;
  start_color();
  use_default_colors();
  static const short fg[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_RED, COLOR_MAGENTA,
                              COLOR_GREEN, COLOR_CYAN, COLOR_YELLOW, COLOR_WHITE};
  int bright = COLORS >= 16 ? 8 : 0;
  for (int c = 0; c < 7; c++) {
    colour_fg[c] = static_cast<short>(fg[c] + (c ? bright : 0));
    init_pair(static_cast<short>(c + 1), colour_fg[c], -1);
    colour_pair[c] = static_cast<short>(c + 1);
  }
  colour_pair[7] = 0;
}

void cell_look(uint16_t attr, attr_t* a, short* pair) {
  *a = A_NORMAL;
  if (attr & 0x04) *a |= A_REVERSE;
  if (attr & 0x08) *a |= A_UNDERLINE;
  int c = ((attr >> 5) & 1) | (((attr >> 6) & 1) << 1) | (((attr >> 7) & 1) << 2);
  *pair = colour_pair[c];
}

// ---- drawing -------------------------------------------------------------------------
void draw_row(int y) {
  const uint16_t* row = text_chars + y * TEXT_COLS;
  const uint16_t* attrs = text_attrs + y * TEXT_COLS;
  for (int x = 0; x < TEXT_COLS;) {
    uint32_t cp;
    int wide;
    int cells = glyph_at(row, x, TEXT_COLS, &cp, &wide);
    attr_t a;
    short pair;
    cell_look(attrs[x], &a, &pair);
    if (!(attrs[x] & 0x01)) cp = ' ', wide = 0, a = A_NORMAL, pair = 0;  // secret: both columns blank
    wchar_t wc[2] = {static_cast<wchar_t>(cp), 0};
    cchar_t cc;
    setcchar(&cc, wc, a, pair, nullptr);
    mvadd_wch(y, x, &cc);
    if (cells == 2 && !wide) {
      wchar_t blank[2] = {L' ', 0};
      setcchar(&cc, blank, a, pair, nullptr);
      mvadd_wch(y, x + 1, &cc);
    }
    x += cells;
  }
}

void draw_too_small() {
  erase();
  char line[160];
  // With the resize hook the screen follows the rows, so 20 are enough.
  int need = console_resize_hook ? 20 : con_state.rows;
  snprintf(line, sizeof line, "端末が小さすぎます (%d×%d)。%d桁×%d行以上にしてください。", term_cols, term_rows,
           TEXT_COLS, need);
  mvaddstr(0, 0, line);
  snprintf(line, sizeof line, "Terminal too small (%dx%d): qvl needs %dx%d.", term_cols, term_rows, TEXT_COLS,
           need);
  mvaddstr(1, 0, line);
  refresh();
  forward_curses_output();
}

void query_size(int* rows, int* cols) {
  winsize ws;
  if (ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    *rows = ws.ws_row;
    *cols = ws.ws_col;
  }
}

void take_resize() {
  if (!resized) return;
  resized = 0;
  query_size(&term_rows, &term_cols);
  if (curses_on) resize_term(term_rows, term_cols);
  if (console_resize_hook && term_cols >= TEXT_COLS && term_rows >= 20) {
    int rows = term_rows > TEXT_MAX_ROWS ? TEXT_MAX_ROWS : term_rows;
    con_state.rows = rows;
    console_resize_hook(rows);
  }
  full_repaint = true;
}

// Curses' screen, made once; it has sent nothing to the terminal yet
// (what it writes waits in the pipe).
bool screen_fresh = false;

void make_screen(int rows, int cols) {
  scr = newterm(nullptr, out_file, stdin);
  if (!scr) return;
  set_term(scr);
  raw();
  noecho();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  // Keys are ours to read: curses polling stdin between lines would flush
  // every few lines and give up an update when a key is waiting.
  typeahead(-1);
  init_colours();
  resize_term(rows, cols);
  screen_fresh = true;
}

// Curses reads the terminal's description and lays out its screen on a
// thread of its own while the start reads the disk: the first frame
// needs it only at the end.  Nothing else touches curses until it is
// joined (curses_made), and it takes no signals.
pthread_t curses_thread;
bool curses_thread_on = false;
int thread_rows, thread_cols;

void* set_up_curses(void*) {
  // The list's stat workers too, off the start's own path.
  workers_prepare();
  make_screen(thread_rows, thread_cols);
  return nullptr;
}

void start_curses_thread() {
  thread_rows = term_rows;
  thread_cols = term_cols;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  curses_thread_on = pthread_create(&curses_thread, nullptr, set_up_curses, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void curses_made() {
  if (!curses_thread_on) return;
  pthread_join(curses_thread, nullptr);
  curses_thread_on = false;
}

// What curses wrote while making its screen (the alternate screen and
// the rest) belongs to the first frame: console text before that frame
// leaves it in the pipe.
bool screen_unsent() { return curses_thread_on || screen_fresh; }

void start_curses() {
  if (curses_on) return;
  curses_made();
  if (!scr) make_screen(term_rows, term_cols);
  if (!scr) return;
  if (screen_fresh) {
    screen_fresh = false;
    resize_term(term_rows, term_cols);  // the size may have changed meanwhile
  } else {
    reset_prog_mode();
    resize_term(term_rows, term_cols);  // the terminal may have changed while away
  }
  curses_on = true;
  full_repaint = true;
  shown_cursor = -1;
}

// ---- the first frame -----------------------------------------------------------------
// The process's first frame is written here, in one piece: curses would
// send a whole screen in a hundred small writes, after laying out what it
// believes the screen holds.  The picture is the same.  What curses writes
// at its start (alternate screen, scroll region, cursor) goes first, as it
// wrote it; then the rows with the terminal's own cursor addressing and
// the SGR forms of its colours; then curses draws the same rows for
// itself, and what it writes for them is dropped, so that from then on it
// knows what the screen holds.  Only where the terminal's strings have
// the usual forms; else curses draws the first frame too.
bool own_frame_done = false;

struct FrameStrings {
  const char* clear;
  const char* cup;
  const char* hpa;   // may be null
  const char* rmam;  // auto margins off and on around the last cell; null
  const char* smam;  // when the last cell can be written as it is
  bool ansi_moves;   // cup and hpa are the ANSI ones, formatted here
  char colour[8][16];  // SGR parameters of each pair's colour ("" for none)
};

const char* cap(const char* name) {
  char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// The parameters of an SGR sequence "\x1b[" digits and ';' "m".
bool sgr_params(const char* s, char* out, size_t size) {
  if (!s || s[0] != '\x1b' || s[1] != '[') return false;
  size_t n = 0;
  for (const char* p = s + 2; *p != 'm'; p++) {
    if (!((*p >= '0' && *p <= '9') || *p == ';') || n + 1 >= size) return false;
    out[n++] = *p;
  }
  out[n] = 0;
  return n > 0 && s[2 + n + 1] == 0;
}

bool frame_strings(FrameStrings* f) {
  f->clear = cap("clear");
  f->cup = cap("cup");
  f->hpa = cap("hpa");
  f->rmam = cap("rmam");
  f->smam = cap("smam");
  if (!f->clear || !f->cup) return false;
  if (!f->rmam || !f->smam) {
    // Without them the last cell is safe only where the terminal does not
    // wrap at once (xenl) or not at all.
    if (tigetflag("am") == 1 && tigetflag("xenl") != 1) return false;
    f->rmam = f->smam = nullptr;
  }
  f->ansi_moves = strcmp(f->cup, "\x1b[%i%p1%d;%p2%dH") == 0 && (!f->hpa || strcmp(f->hpa, "\x1b[%i%p1%dG") == 0);
  char p[16];
  if (!sgr_params(cap("rev"), p, sizeof p) || strcmp(p, "7") != 0) return false;
  if (!sgr_params(cap("smul"), p, sizeof p) || strcmp(p, "4") != 0) return false;
  const char* setaf = cap("setaf");
  for (int c = 0; c < 8; c++) {
    f->colour[c][0] = 0;
    if (!colour_pair[c]) continue;
    if (!setaf || !sgr_params(tiparm(setaf, colour_fg[c]), f->colour[c], sizeof f->colour[c])) return false;
  }
  return true;
}

// The SGR of a cell's look: reverse, underline, colour index; normal is 0.
int look_of(uint16_t attr) {
  if (!(attr & 0x01)) return 0;  // secret: blank in normal look
  int c = ((attr >> 5) & 1) | (((attr >> 6) & 1) << 1) | (((attr >> 7) & 1) << 2);
  return (attr & 0x04 ? 1 : 0) | (attr & 0x08 ? 2 : 0) | (colour_pair[c] ? (c + 1) << 2 : 0);
}

void append_sgr(std::string* out, const FrameStrings& f, int look) {
  if (!look) {
    *out += "\x1b[m";
    return;
  }
  *out += "\x1b[0";
  if (look & 1) *out += ";7";
  if (look & 2) *out += ";4";
  if (look >> 2) {
    *out += ';';
    *out += f.colour[(look >> 2) - 1];
  }
  *out += 'm';
}

// Cursor to (y, x), 0-based; y -1: within the row.
void append_move(std::string* out, const FrameStrings& f, int y, int x) {
  if (!f.ansi_moves) {
    *out += y < 0 ? tiparm(f.hpa, x) : tiparm(f.cup, y, x);
    return;
  }
  char buf[16];
  int n = y < 0 ? snprintf(buf, sizeof buf, "\x1b[%dG", x + 1) : snprintf(buf, sizeof buf, "\x1b[%d;%dH", y + 1, x + 1);
  out->append(buf, static_cast<size_t>(n));
}

// The rows as the terminal gets them after a clear; the cursor left at
// (end_y, end_x) in the normal look.
std::string frame_bytes(const FrameStrings& f, int end_y, int end_x) {
  std::string out;
  out.reserve(4096);
  out += "\x1b[m";
  out += f.clear;
  int ty = 0, tx = 0, look = 0;
  for (int y = 0; y < con_state.rows; y++) {
    const uint16_t* row = text_chars + y * TEXT_COLS;
    const uint16_t* attrs = text_attrs + y * TEXT_COLS;
    for (int x = 0; x < TEXT_COLS;) {
      uint32_t cp;
      int wide;
      int cells = glyph_at(row, x, TEXT_COLS, &cp, &wide);
      int l = look_of(attrs[x]);
      if (!(attrs[x] & 0x01)) cp = ' ', wide = 0;
      if (cp == ' ' && !l && (cells == 1 || !wide)) {  // blank cells stay as the clear left them
        x += cells;
        continue;
      }
      if (ty != y || tx != x) {
        if (ty == y && x > tx && x - tx <= 4 && !look) {
          out.append(static_cast<size_t>(x - tx), ' ');
        } else if (ty == y && f.hpa) {
          append_move(&out, f, -1, x);
        } else {
          append_move(&out, f, y, x);
        }
        ty = y;
        tx = x;
      }
      if (l != look) append_sgr(&out, f, l);
      look = l;
      bool corner = y == con_state.rows - 1 && x + cells >= TEXT_COLS && con_state.rows == term_rows &&
                    term_cols == TEXT_COLS;
      if (corner && f.rmam) out += f.rmam;
      glyph_append_utf8(&out, cp);
      if (cells == 2 && !wide) out += ' ';
      if (corner && f.smam) out += f.smam;
      x += cells;
      tx = x;
    }
  }
  if (look) out += "\x1b[m";
  append_move(&out, f, end_y, end_x);
  return out;
}

// Curses has just started (what it wrote for that still waits in its
// pipe); 0 when the frame is left to curses.
bool write_own_frame() {
  FrameStrings f;
  if (!frame_strings(&f)) return false;
  int want = con_state.cursor_visible;
  curs_set(want);
  int end_y = want ? con_state.cursor_y : 0, end_x = want ? con_state.cursor_x : 0;
  std::string out = "\x1b(B";
  out += take_curses_output();
  out += frame_bytes(f, end_y, end_x);
  raw_write(out.data(), out.size());
  // Curses learns the same picture without painting it: its idea of the
  // terminal (curscr) becomes the screen it is about to send (newscr), so
  // that the update finds nothing to send but the cursor, whose bytes are
  // dropped.  A whole repaint composed only to be dropped would cost more
  // than the rest of the start's drawing.
  for (int y = 0; y < con_state.rows; y++) draw_row(y);
  leaveok(stdscr, FALSE);
  move(end_y, end_x);
  wnoutrefresh(stdscr);
  copywin(newscr, curscr, 0, 0, 0, 0, getmaxy(newscr) - 1, getmaxx(newscr) - 1, FALSE);
  clearok(curscr, FALSE);
  clearok(newscr, FALSE);
  doupdate();
  drop_curses_output();
  leaveok(stdscr, want ? FALSE : TRUE);
  shown_cursor = want;
  charset_reset = false;
  return true;
}

}  // namespace

// ---- console.h: life cycle ------------------------------------------------------------
int console_term_open_on(int input_fd, int output_fd, const char* term, int rows, int cols) {
  in_fd = input_fd;
  out_fd = output_fd;
  clock_gettime(CLOCK_MONOTONIC, &start_time);
  ctype_locale();
  term_rows = rows;
  term_cols = cols;
  int r = rows < 20 ? 20 : rows > TEXT_MAX_ROWS ? TEXT_MAX_ROWS : rows;
  console_common_reset(r);
  if (!open_curses_pipe()) return 0;
  have_orig = tcgetattr(in_fd, &orig_tios) == 0;
  opened = true;
  scr = newterm(term, out_file, stdin);
  if (!scr) return 0;
  set_term(scr);
  raw();
  noecho();
  keypad(stdscr, FALSE);
  typeahead(-1);
  init_colours();
  resize_term(term_rows, term_cols);
  forward_curses_output();
  curses_on = false;
  con_state.main_screen = 0;
  return 1;
}

int console_open() {
  if (opened) return 1;
  clock_gettime(CLOCK_MONOTONIC, &start_time);
  if (!isatty(0) || !isatty(1)) {
    fprintf(stderr, "qvl: 端末で起動してください (stdin/stdout is not a terminal)\n");
    return 0;
  }
  in_fd = 0;
  out_fd = 1;
  ctype_locale();
  query_size(&term_rows, &term_cols);
  if (term_cols < TEXT_COLS || term_rows < 20) {
    fprintf(stderr, "qvl: 端末が小さすぎます (%dx%d)。80桁×20行以上にしてください。\n"
                    "qvl: the terminal is %dx%d; it needs at least 80 columns and 20 rows.\n",
            term_cols, term_rows, term_cols, term_rows);
    return 0;
  }
  if (tcgetattr(in_fd, &orig_tios) != 0) {
    fprintf(stderr, "qvl: cannot read the terminal mode: %s\n", strerror(errno));
    return 0;
  }
  have_orig = true;
  raw_tios = orig_tios;
  // Raw input without flow control or signal keys, so CTRL+S/Q/C/Z reach
  // the program; no output processing, as curses (writing into a pipe)
  // cannot ask for it: console text gets its carriage returns here.
  raw_tios.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_tios.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw_tios.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_tios.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_tios.c_cflag |= CS8;
  raw_tios.c_cc[VMIN] = 1;
  raw_tios.c_cc[VTIME] = 0;
  opened = true;
  install_handlers();
  atexit(atexit_restore);
  set_raw();
  if (!open_curses_pipe()) return 0;
  int rows = term_rows > TEXT_MAX_ROWS ? TEXT_MAX_ROWS : term_rows;
  console_common_reset(rows);
  probe_send();
  start_curses_thread();
  return 1;
}

void console_close() {
  if (!opened) return;
  curses_made();
  probe_collect();
  if (curses_on) {
    endwin();
    forward_curses_output();
    curses_on = false;
  }
  restore_terminal();
  if (ambiguous_warning_due) warn_ambiguous();
  opened = false;
}

int console_measure_rows() {
  if (!opened) return 25;
  return con_state.rows;
}

int console_ambiguous_wide() {
  probe_collect();
  return ambiguous_wide ? 1 : 0;
}

void console_repaint() { full_repaint = true; }

void console_before_child() {
  if (!opened || in_child) return;
  curses_made();
  probe_collect();
  if (curses_on) {
    endwin();
    forward_curses_output();
    curses_on = false;
  }
  con_state.main_screen = 0;
  if (kitty_pushed) raw_write(kKittyPop);
  kitty_pushed = false;
  raw_write("\x1b[?25h");
  if (have_orig) tcsetattr(in_fd, TCSADRAIN, &orig_tios);
  in_child = true;
}

void console_after_child() {
  if (!opened || !in_child) return;
  in_child = false;
  set_raw();
  if (kitty_supported) {
    raw_write(kKittyPush);
    kitty_pushed = true;
  }
  full_repaint = true;
}

uint32_t console_pace_ms = 100;

void console_flush_paced() {
  if (opened && now_ms() - last_flush_ms >= console_pace_ms) console_flush();
}

// While held, the waits send nothing: a screen drawn in several steps
// goes out as one frame.
bool output_held = false;

void console_hold_output(int on) { output_held = on != 0; }

void console_flush() {
  if (!opened || output_held) return;
  last_flush_ms = now_ms();
  take_resize();
  if (!con_state.main_screen) return;
  // The first frame does not wait for the terminal's answers: nothing in
  // it depends on them, and the round trip is the longest step of a start.
  if (own_frame_done) probe_collect();
  start_curses();
  if (!curses_on) return;
  bool small = term_cols < TEXT_COLS || term_rows < con_state.rows;
  if (small) {
    if (!too_small || full_repaint) draw_too_small();
    too_small = true;
    full_repaint = false;
    return;
  }
  if (!own_frame_done && full_repaint && !too_small) {
    own_frame_done = true;
    if (write_own_frame()) {
      memcpy(shadow_chars, text_chars, sizeof shadow_chars);
      memcpy(shadow_attrs, text_attrs, sizeof shadow_attrs);
      full_repaint = false;
      return;
    }
  }
  if (too_small || full_repaint) {
    too_small = false;
    charset_reset = true;
    clearok(curscr, TRUE);
    for (int y = 0; y < con_state.rows; y++) draw_row(y);
    memcpy(shadow_chars, text_chars, sizeof shadow_chars);
    memcpy(shadow_attrs, text_attrs, sizeof shadow_attrs);
    full_repaint = false;
  } else {
    for (int y = 0; y < con_state.rows; y++) {
      size_t off = static_cast<size_t>(y) * TEXT_COLS;
      if (memcmp(shadow_chars + off, text_chars + off, TEXT_COLS * 2) == 0 &&
          memcmp(shadow_attrs + off, text_attrs + off, TEXT_COLS * 2) == 0)
        continue;
      draw_row(y);
      memcpy(shadow_chars + off, text_chars + off, TEXT_COLS * 2);
      memcpy(shadow_attrs + off, text_attrs + off, TEXT_COLS * 2);
    }
  }
  int want = con_state.cursor_visible;
  if (want != shown_cursor) {
    curs_set(want);
    leaveok(stdscr, want ? FALSE : TRUE);
    shown_cursor = want;
  }
  if (want) move(con_state.cursor_y, con_state.cursor_x);
  refresh();
  forward_curses_output();
}

void console_idle_wait(int milliseconds) {
  console_flush();
  if (keyq_count()) return;
  int timeout = milliseconds;
  int second = ms_to_next_second();
  if (second < timeout) timeout = second;
  if (keyq_pending_bytes()) {
    int esc_left = kEscDelayMs - static_cast<int>(now_ms() - last_input_ms);
    if (esc_left < timeout) timeout = esc_left < 0 ? 0 : esc_left;
  }
  if (timeout < 0) timeout = 0;
  read_ready(timeout);
}

// ---- beeper and time -------------------------------------------------------------------
void con_sound(int frequency) {
  if (sounding) return;
  sounding = 1;
  backend_bell();
}

void con_nosound() { sounding = 0; }

// Keys typed meanwhile stay in the terminal until the delay is over.
void con_delay(int milliseconds) {
  console_flush();
  if (milliseconds > 0) poll(nullptr, 0, milliseconds);
}

uint32_t clock_ms() { return now_ms(); }

void time_of_day(int* hour, int* minute, int* second) {
  // Not time(): it reads the kernel's coarse clock, which can still show
  // the last second when the wait for the next one has just ended.
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  time_t t = now.tv_sec;
  struct tm lt;
  localtime_r(&t, &lt);
  *hour = lt.tm_hour;
  *minute = lt.tm_min;
  *second = lt.tm_sec;
}

// ---- backend hooks ---------------------------------------------------------------------
void backend_console_text(const char* utf8, size_t length) {
  if (!opened) return;
  std::string out;
  out.reserve(length + 16);
  for (size_t i = 0; i < length; i++) {
    if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) out += '\r';
    out += utf8[i];
  }
  file_write(out.data(), out.size());
}

void backend_console_log(const char*, size_t) {}

void backend_main_screen(int on) {
  con_state.main_screen = on ? 1 : 0;
  if (!on && curses_on) {
    endwin();
    forward_curses_output();
    curses_on = false;
  }
  if (on) full_repaint = true;
}

void backend_pump_input() {
  if (!opened || in_child) return;
  read_ready(0);
}

void backend_away_cursor(int visible) {
  if (opened && !in_child) file_write(visible ? "\x1b[?25h" : "\x1b[?25l", 6);
}

void backend_away_clear() {
  if (opened && !in_child) file_write("\x1b[H\x1b[2J", 7);
}

void backend_bell() {
  if (!opened) return;
  if (curses_on) {
    beep();
    forward_curses_output();
  } else {
    file_write("\a", 1);
  }
}

