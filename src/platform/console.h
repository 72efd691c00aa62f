// Console and keyboard platform: the PC-98 text memory, the console
// library, the keyboard BIOS, DOS console input and the function-key
// strings.  Two backends implement this header: console_term.cpp (a real
// terminal through ncursesw) and console_headless.cpp (tests).  The build
// links exactly one of them; nothing above this layer asks which.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- text memory -------------------------------------------------------
// The program's own copy of the PC-98 character and attribute planes, in
// the stored form: one 16-bit word per cell, row by row, 80 columns.
// A single-byte character is its code; a double-width JIS character rr cc
// is cc*256 + (rr-0x20) in the left cell and the same with bit 7 of the low
// byte set in the right cell; a half-width kanji-ROM character (rr-0x20 in
// 9..11) takes only the left-cell form.  Only the low byte of an attribute
// word counts.
constexpr int TEXT_COLS = 80;
constexpr int TEXT_MAX_ROWS = 40;
extern uint16_t text_chars[TEXT_MAX_ROWS * TEXT_COLS];
extern uint16_t text_attrs[TEXT_MAX_ROWS * TEXT_COLS];

// ---- backend life cycle --------------------------------------------------
// Opens the console (terminal: raw mode, ncurses screen; headless: a blank
// screen of the given rows).  Returns 0 when it cannot be used (terminal too
// small, not a terminal), after printing why on stderr.
int console_open();
// Gives the terminal back exactly as it was found.  Safe to call twice and
// from signal handlers' exit paths.
void console_close();
// Rows the terminal has, clamped to 20..40 (the CRT measuring step uses it).
int console_measure_rows();
// Sends what changed in text memory to the terminal (called by the waits).
void console_flush();
// The same, but only when the last flush is at least console_pace_ms old:
// loops that redraw a little per step (files, blocks) call it between
// steps, so that a long run shows its progress while a short one costs no
// output of its own.  Benchmarks set the pace to 0 to see every step.
extern uint32_t console_pace_ms;
void console_flush_paced();
// The next flush draws the whole screen again.
void console_repaint();
// 1: flushes send nothing until 0, so that a screen drawn in several
// steps (each ending in a wait) reaches the terminal as one frame.  Only
// around drawing that waits for no key.
void console_hold_output(int on);
// 1 when the terminal was found to draw East Asian ambiguous-width
// characters two columns wide (frames then shift; the user is warned).
int console_ambiguous_wide();
// Around a child process: the terminal goes back to its original mode
// (main screen away, kitty keyboard protocol popped) and is taken again
// after.  The caller enters the main screen afterwards as usual.
void console_before_child();
void console_after_child();
// Called at a safe point after the terminal was resized to at least 80x20,
// with its rows (clamped to 40); null: the screen keeps its rows and is
// drawn again whole (or a message asks for a larger terminal).
extern void (*console_resize_hook)(int rows);

// ---- console library (1-based coordinates, as the run-time's) -----------
void con_window(int left, int top, int right, int bottom);
void con_clear();
void con_goto(int x, int y);
void con_cursor(int mode);  // 0 hide, 1 show
// Rectangles of cells, 4 bytes per cell (char word, attr word), row by row.
// Refused (returns 0, nothing copied) when outside the screen.
int con_save_rect(int x1, int y1, int x2, int y2, void* buffer);
int con_restore_rect(int x1, int y1, int x2, int y2, const void* buffer);
void con_sound(int frequency);
void con_nosound();
void con_delay(int milliseconds);
// Formatted console output through "DOS": Shift-JIS text, the PC-98 console
// sequences ("\x1b[>1h" etc.) carried out, plain SGR honoured.
void con_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Raw Shift-JIS bytes to the console (what con_print ends in).
void con_write(const char* text, size_t length);

// ---- keyboard BIOS -------------------------------------------------------
// 1: look at the next key (0 none, else scan*256 + char); 5: take the next
// key without waiting (0 none); 2: shift-state byte (bit 0 SHIFT, 1 CAPS,
// 2 KANA, 3 GRPH, 4 CTRL); 4: bit map of the given key group held now.
uint16_t bios_key(int command, int group = 0);
// Keyboard BIOS function 06h: empties the key buffer.
void bios_key_reset();
// Blocks (without spinning) until input may be ready or the timeout passes,
// flushing the screen first; the polling loops call it between polls.
void console_idle_wait(int milliseconds);

// ---- DOS console input and the function-key strings ---------------------
int dos_getch();   // one byte, waits
int dos_kbhit();   // non-zero when a byte is ready
// which: 0 all keys of the normal set, 1..10 f1..f10, 0x0B..0x14
// SHIFT+f1..f10, 0x15..0x1F ROLL UP, ROLL DOWN, INS, DEL, up, left, right,
// down, HOME/CLR, HELP, SHIFT+HOME/CLR.  One key's string is at most 15
// bytes; "all keys" uses FKEY_ALL_BYTES in the buffer.
constexpr int FKEY_STRING_BYTES = 16;
constexpr int FKEY_COUNT = 0x1F;
constexpr int FKEY_ALL_BYTES = FKEY_COUNT * FKEY_STRING_BYTES;
void fkey_get(int which, char* buffer);
void fkey_set(int which, const char* text);

// ---- time ----------------------------------------------------------------
uint32_t clock_ms();  // since the program started
void time_of_day(int* hour, int* minute, int* second);
