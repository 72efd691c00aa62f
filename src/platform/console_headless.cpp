// The headless console for tests: text memory readable as text, keys from
// a script, a clock that only waits move.  A scripted key reaches the
// keyboard buffer only when the program waits, as a typed key would.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/glyphs.h"
#include "platform/headless.h"

// Simulates a console in plain variables, with no terminal behind it. Tests load keys with
// headless_key or headless_input; console_idle_wait moves one per call into the key queue or, when
// script and queue are both empty, advances the simulated clock towards an idle limit that ends
// the process. The headless_ getters read back text memory, the log, the bell count and con_state.
// headless_reset clears script, clock and hooks, so it must come before a test's own set-up.
void (*headless_wait_hook)() = nullptr;
void (*headless_flush_hook)() = nullptr;

namespace {

std::vector<KeyEvent> script;
// Entries before this index are already delivered; they stay in the vector until a reset.
size_t script_pos = 0;
uint32_t now_ms = 0;
int32_t tod_base = 0;  // time of day in seconds at clock 0
uint32_t idle_ms = 0;  // simulated time waited since the last key
uint32_t idle_limit = 10 * 60 * 1000;
std::string console_log;
int bells = 0;
int sounding = 0;

// Must stay below the variables above: they are constructed in order of declaration, and
// headless_reset clears script and console_log.
struct Init {
  Init() { headless_reset(25); }
} init;

void advance(uint32_t ms) {
  now_ms += ms;
  idle_ms += ms;
  // Exactly the limit still passes: by default 600000 ms of idling is allowed and 600001 ends the
  // run.
  if (idle_ms > idle_limit) {
    fprintf(stderr,
            "headless console: the key script is exhausted and the program waits for a key "
            "(%u ms of simulated time at clock %u ms)\n",
            idle_ms, now_ms);
    fflush(stderr);
    // Ends the process without atexit handlers or static destructors.
    _Exit(3);
  }
}

// A key as the keyboard BIOS reports it; a character key types its byte.
KeyEvent scripted_key(uint16_t scan, uint16_t ch, uint16_t shift) {
  KeyEvent ev{};
  ev.kind = KEYEV_KEY;
  ev.scan = static_cast<uint8_t>(scan);
  ev.ch = static_cast<uint8_t>(ch);
  ev.shift = static_cast<uint8_t>(shift);
  if (ch) {
    ev.nbytes = 1;
    ev.bytes[0] = static_cast<char>(ch);
  }
  return ev;
}

}  // namespace

// ---- test controls ------------------------------------------------------------
void headless_reset(int rows) {
  console_common_reset(rows);
  script.clear();
  script_pos = 0;
  now_ms = 0;
  tod_base = 12 * 3600;
  idle_ms = 0;
  idle_limit = 10 * 60 * 1000;
  console_log.clear();
  bells = 0;
  sounding = 0;
  headless_wait_hook = nullptr;
  headless_flush_hook = nullptr;
}

void headless_key(uint16_t scan, uint16_t ch, uint16_t shift) { script.push_back(scripted_key(scan, ch, shift)); }

void headless_input(const std::string& terminal_bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(terminal_bytes.data());
  size_t n = terminal_bytes.size(), i = 0;
  while (i < n) {
    KeyEvent ev;
    size_t used = keydec_decode(p + i, n - i, true, &ev);
    // Without this, a decode that uses no bytes would loop for ever; the rest of the input is
    // dropped.
    if (used == 0) break;
    if (ev.kind == KEYEV_KEY) script.push_back(ev);
    i += used;
  }
}

int headless_keys_pending() { return static_cast<int>(script.size() - script_pos) + keyq_count(); }

// Skips the script, so the key is queued without a wait and goes ahead of scripted keys not yet
// delivered.
void headless_key_now(uint16_t scan, uint16_t ch, uint16_t shift) { keyq_push(scripted_key(scan, ch, shift)); }

void headless_hold_shift(uint16_t shift) { con_state.held_shift = static_cast<uint8_t>(shift); }

void headless_set_clock(uint32_t ms) { now_ms = ms; }

void headless_set_time_of_day(int hour, int minute, int second) {
  // Stored relative to the clock: midnight set at clock 5000 gives -5, and time_of_day adds the 5
  // seconds back.
  tod_base = hour * 3600 + minute * 60 + second - static_cast<int32_t>(now_ms / 1000);
}

void headless_set_idle_limit(uint32_t ms) { idle_limit = ms; }

std::string headless_row(int y) {
  // Bounded by the rows in use, while headless_char and headless_attr reach all TEXT_MAX_ROWS.
  if (y < 0 || y >= con_state.rows) return std::string();
  return glyph_row_utf8(text_chars + y * TEXT_COLS, TEXT_COLS);
}

uint16_t headless_char(int x, int y) {
  if (x < 0 || x >= TEXT_COLS || y < 0 || y >= TEXT_MAX_ROWS) return 0;
  return text_chars[y * TEXT_COLS + x];
}

uint8_t headless_attr(int x, int y) {
  if (x < 0 || x >= TEXT_COLS || y < 0 || y >= TEXT_MAX_ROWS) return 0;
  return static_cast<uint8_t>(text_attrs[y * TEXT_COLS + x]);
}

std::string headless_console_log() { return console_log; }

int headless_bells() { return bells; }

int headless_main_screen() { return con_state.main_screen; }

void headless_cursor(int* x, int* y, int* visible) {
  *x = con_state.cursor_x;
  *y = con_state.cursor_y;
  *visible = con_state.cursor_visible;
}

// ---- console.h ----------------------------------------------------------------
int console_open() { return 1; }
void console_close() {}
int console_measure_rows() { return con_state.rows; }
void console_flush() {}
uint32_t console_pace_ms = 100;
void console_flush_paced() {
  if (headless_flush_hook) headless_flush_hook();
}
void console_repaint() {}
void console_hold_output(int) {}
int console_ambiguous_wide() { return 0; }
void console_before_child() { con_state.main_screen = 0; }
void console_after_child() {}
void (*console_resize_hook)(int rows) = nullptr;

void console_idle_wait(int milliseconds) {
  // Runs before the checks below, so keys the hook adds are seen by this same wait.
  if (headless_wait_hook) headless_wait_hook();
  if (keyq_count()) return;
  if (script_pos < script.size()) {
    keyq_push(script[script_pos++]);
    idle_ms = 0;
    return;
  }
  // At least 1 ms, so a program polling with 0 still reaches the idle limit.
  uint32_t ms = milliseconds < 1 ? 1 : static_cast<uint32_t>(milliseconds);
  // At clock 1950 a wait of 100 is cut to 50 and ends at 2000.
  uint32_t to_second = 1000 - now_ms % 1000;  // the clock on screen must not skip a second
  advance(ms < to_second ? ms : to_second);
}

void con_sound(int frequency) {
  // Repeated calls count as one bell until con_nosound.
  if (!sounding) bells++;
  sounding = 1;
}

void con_nosound() { sounding = 0; }

void con_delay(int milliseconds) {
  if (milliseconds <= 0) return;
  // Leaves idle_ms alone: a delay is not waiting for a key.
  now_ms += static_cast<uint32_t>(milliseconds);
}

uint32_t clock_ms() { return now_ms; }

void time_of_day(int* hour, int* minute, int* second) {
  int32_t t = tod_base + static_cast<int32_t>(now_ms / 1000);
  t %= 86400;
  // The remainder is negative if the clock is set back: base -5 at clock 0 becomes 86395, or
  // 23:59:55.
  if (t < 0) t += 86400;
  *hour = t / 3600;
  *minute = t / 60 % 60;
  *second = t % 60;
}

// ---- backend hooks ---------------------------------------------------------------
void backend_console_text(const char*, size_t) {}
void backend_console_log(const char* utf8, size_t length) { console_log.append(utf8, length); }
void backend_main_screen(int on) { con_state.main_screen = on; }
void backend_pump_input() {}
void backend_away_cursor(int) {}
void backend_away_clear() {}
void backend_bell() { bells++; }
