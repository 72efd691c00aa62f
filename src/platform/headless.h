// Controls of the headless console backend, for tests only (the program
// links the terminal backend and never includes this).
#pragma once
#include <cstdint>
#include <string>

// Resets the backend: blank text memory, given rows, empty key script,
// clock at 0, function-key strings at their defaults, console log empty.
void headless_reset(int rows = 25);
// Scripted keys, taken in order by the keyboard BIOS and DOS input.
// scan/char/shift as the keyboard BIOS reports them.
void headless_key(uint16_t scan, uint16_t ch, uint16_t shift = 0);
// Keys as a terminal would send them (decoded by the same key decoder as
// the terminal backend): for example "\x1b[A" or UTF-8 text from an input
// method.  One call is one burst of bytes: "\x1bx" is Alt+x, so give a
// lone ESC a call of its own.
void headless_input(const std::string& terminal_bytes);
int headless_keys_pending();
// The clock: settable, and advanced by every wait instead of real sleeping.
void headless_set_clock(uint32_t ms);
void headless_set_time_of_day(int hour, int minute, int second);
// A row of the screen as UTF-8 (as the terminal backend would draw it,
// one glyph per column, a double-width glyph followed by nothing).
std::string headless_row(int y);
// Cell (x, y): stored char word and attribute byte.
uint16_t headless_char(int x, int y);
uint8_t headless_attr(int x, int y);
// Everything written through con_print/con_write, as UTF-8.
std::string headless_console_log();
// Number of beeps (terminal bells) the beeper produced.
int headless_bells();

// ---- additions ------------------------------------------------------------
// Puts a key straight into the keyboard buffer (as if typed just now),
// for code that polls without waiting.
void headless_key_now(uint16_t scan, uint16_t ch, uint16_t shift = 0);
// Modifiers held down from now on (what the kitty protocol reports);
// 0 releases them.
void headless_hold_shift(uint16_t shift);
// Whether the main screen owns the console ("\x1b[>1h" seen last) and the
// console cursor (0-based) and its visibility.
int headless_main_screen();
void headless_cursor(int* x, int* y, int* visible);
// A wait that finds the key script exhausted advances the clock; once this
// much simulated time passed without a key, the process ends with a
// message instead of hanging the test (default 10 minutes).
void headless_set_idle_limit(uint32_t ms);
// Called on every wait before a scripted key is taken, with the clock;
// tests use it to act at a moment of the program's run.
extern void (*headless_wait_hook)();
// Called where a long loop brings the terminal up to date between its
// steps (a copy between blocks, the file operations between files); tests
// use it to see a screen in the middle of such a run.
extern void (*headless_flush_hook)();
