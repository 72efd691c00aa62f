// Between console_common.cpp (everything both backends share: text
// memory, the console library, the key queue, DOS input, function-key
// strings) and the two backends.  Not for use above the platform.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/keydecode.h"

struct ConsoleState {
  int rows;             // rows of text memory in use (20..40)
  int main_screen;      // 1 while the program owns the screen ("\x1b[>1h")
  int cursor_x, cursor_y;  // console cursor, 0-based
  int cursor_visible;
  int win_left, win_top, win_right, win_bottom;  // 0-based, inclusive
  uint8_t text_attr;    // attribute of console text (SGR)
  int kitty;            // the kitty keyboard protocol is on
  uint8_t held_shift;   // modifiers known to be held (kitty protocol only)
  uint8_t last_shift;   // shift state of the key taken last
  uint8_t last_getch_scan;  // key behind the byte dos_getch returned last
};
extern ConsoleState con_state;

// Called by the common code, implemented by each backend.
// Text for the terminal while the main screen is away (UTF-8, SGR kept).
void backend_console_text(const char* utf8, size_t length);
// Everything written through con_write, as UTF-8 (headless keeps it).
void backend_console_log(const char* utf8, size_t length);
// The main screen starts (1) or gives the terminal back to console text (0).
void backend_main_screen(int on);
// Takes whatever input is ready without waiting into the key queue.
void backend_pump_input();
// The cursor or the console cleared while the main screen is away.
void backend_away_cursor(int visible);
void backend_away_clear();
void backend_bell();

// The key queue (the BIOS buffer).
constexpr int KEYQ_SIZE = 64;
void keyq_reset();
int keyq_count();
const KeyEvent* keyq_peek();
int keyq_take(KeyEvent* ev);
// Queues an event (KEYEV_MODS updates the held modifiers instead).
void keyq_push(const KeyEvent& ev);
// Feeds terminal bytes through the decoder; `final` decides a pending
// lone ESC.  Returns the number of bytes still held back undecided.
size_t keyq_feed(const char* bytes, size_t length, bool final);
size_t keyq_pending_bytes();

// Common initialisation: blank text memory of `rows`, default function
// keys, empty queues.
void console_common_reset(int rows);
