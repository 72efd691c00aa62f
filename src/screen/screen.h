// The screen layer: the cell model, attributes, frames, drawing
// primitives, keyboard state, waits and beeps.  Every other area draws and
// reads keys only through this header.
#pragma once
#include <cstdint>

// ---- geometry ------------------------------------------------------------
extern uint8_t screen_rows;     // 20..40; 25 until measured
extern uint8_t hires_mode;
extern uint8_t crt_mode_bit6;
constexpr int SCREEN_COLS = 80;

// ---- attributes ----------------------------------------------------------
constexpr uint8_t ATTR_WHITE = 0xE1;
constexpr uint8_t ATTR_WHITE_REVERSE = 0xE5;
constexpr uint8_t ATTR_WHITE_UNDERLINE = 0xE9;
constexpr uint8_t ATTR_YELLOW = 0xC1;
constexpr uint8_t ATTR_YELLOW_REVERSE = 0xC5;
constexpr uint8_t ATTR_YELLOW_UNDERLINE = 0xC9;
constexpr uint8_t ATTR_CYAN = 0xA1;
constexpr uint8_t ATTR_CYAN_REVERSE = 0xA5;
constexpr uint8_t ATTR_GREEN = 0x81;
constexpr uint8_t ATTR_GREEN_REVERSE = 0x85;
constexpr uint8_t ATTR_RED = 0x41;
constexpr uint8_t ATTR_RED_REVERSE = 0x45;
constexpr uint8_t ATTR_MAGENTA_REVERSE = 0x65;

extern uint8_t current_attr;
extern uint8_t tree_attr;
extern uint8_t file_attr;

// ---- frame characters ----------------------------------------------------
constexpr uint16_t FRAME_H = 0x95, FRAME_V = 0x96;
constexpr uint16_t FRAME_TL = 0x98, FRAME_TR = 0x99, FRAME_BL = 0x9A, FRAME_BR = 0x9B;
constexpr uint16_t ROUND_TL = 0x9C, ROUND_TR = 0x9D, ROUND_BL = 0x9E, ROUND_BR = 0x9F;
// thick set, as Shift-JIS codes of half-width kanji-ROM characters
constexpr uint16_t THICK_H = 0x8644, THICK_V = 0x8646;
constexpr uint16_t THICK_TL = 0x8652, THICK_TR = 0x8656, THICK_BL = 0x865A, THICK_BR = 0x865E;

// ---- keyboard state ------------------------------------------------------
extern uint16_t key_scan;
extern uint16_t key_char;
extern uint16_t key_shift;

constexpr uint16_t SHIFT_SHIFT = 0x01, SHIFT_CAPS = 0x02, SHIFT_KANA = 0x04,
                   SHIFT_GRPH = 0x08, SHIFT_CTRL = 0x10;

enum : uint16_t {
  SCAN_ESC = 0x00, SCAN_1 = 0x01, SCAN_0 = 0x0A, SCAN_MINUS = 0x0B, SCAN_CARET = 0x0C,
  SCAN_YEN = 0x0D, SCAN_BS = 0x0E, SCAN_TAB = 0x0F,
  SCAN_Q = 0x10, SCAN_W = 0x11, SCAN_E = 0x12, SCAN_R = 0x13, SCAN_T = 0x14, SCAN_Y = 0x15,
  SCAN_U = 0x16, SCAN_I = 0x17, SCAN_O = 0x18, SCAN_P = 0x19, SCAN_AT = 0x1A, SCAN_LBRACKET = 0x1B,
  SCAN_RETURN = 0x1C, SCAN_A = 0x1D, SCAN_S = 0x1E, SCAN_D = 0x1F, SCAN_F = 0x20, SCAN_G = 0x21,
  SCAN_H = 0x22, SCAN_J = 0x23, SCAN_K = 0x24, SCAN_L = 0x25, SCAN_SEMICOLON = 0x26,
  SCAN_COLON = 0x27, SCAN_RBRACKET = 0x28, SCAN_Z = 0x29, SCAN_X = 0x2A, SCAN_C = 0x2B,
  SCAN_V = 0x2C, SCAN_B = 0x2D, SCAN_N = 0x2E, SCAN_M = 0x2F, SCAN_COMMA = 0x30,
  SCAN_PERIOD = 0x31, SCAN_SLASH = 0x32, SCAN_UNDERSCORE = 0x33, SCAN_SPACE = 0x34,
  SCAN_XFER = 0x35, SCAN_ROLL_UP = 0x36, SCAN_ROLL_DOWN = 0x37, SCAN_INS = 0x38,
  SCAN_DEL = 0x39, SCAN_UP = 0x3A, SCAN_LEFT = 0x3B, SCAN_RIGHT = 0x3C, SCAN_DOWN = 0x3D,
  SCAN_HOME = 0x3E, SCAN_HELP = 0x3F,
  // numeric keypad
  SCAN_PAD_MINUS = 0x40, SCAN_PAD_SLASH = 0x41, SCAN_PAD_7 = 0x42, SCAN_PAD_8 = 0x43,
  SCAN_PAD_9 = 0x44, SCAN_PAD_STAR = 0x45, SCAN_PAD_4 = 0x46, SCAN_PAD_5 = 0x47,
  SCAN_PAD_6 = 0x48, SCAN_PAD_PLUS = 0x49, SCAN_PAD_1 = 0x4A, SCAN_PAD_2 = 0x4B,
  SCAN_PAD_3 = 0x4C, SCAN_PAD_EQUAL = 0x4D, SCAN_PAD_0 = 0x4E, SCAN_PAD_COMMA = 0x4F,
  SCAN_PAD_PERIOD = 0x50, SCAN_NFER = 0x51,
  SCAN_F1 = 0x62, SCAN_F10 = 0x6B,
  SCAN_SHIFT_F1 = 0x82, SCAN_SHIFT_F10 = 0x8B,
  SCAN_CTRL_F1 = 0x92, SCAN_CTRL_F10 = 0x9B,
};

// ---- beep ----------------------------------------------------------------
extern uint8_t beep_enabled;
void beep(int pattern);

// ---- drawing primitives (0-based; clipped to the screen) -----------------
uint8_t put_cell(int x, int y, uint16_t c);
void put_text(int x, int y, const char* text);
void put_space(int x, int y);
void fill_row(int x, int y, int count, uint8_t c);
void clear_span(int x, int y, int count);
enum : int { BOX_THICK = 1, BOX_ROUND = 2, BOX_CLEAR = 4 };
void draw_box(int x1, int y1, int x2, int y2, int flags);
void clear_box_inside(int x1, int y1, int x2, int y2);
void reset_attr();
uint16_t sjis_to_jis(uint16_t pair);
// Inclusive 0-based corners; 4 bytes per cell.  Returns 0 when refused.
int save_rect(int x1, int y1, int x2, int y2, void* buffer);
int restore_rect(int x1, int y1, int x2, int y2, const void* buffer);
void wait_vsync();

// ---- keyboard ------------------------------------------------------------
// KEY_RESIZE: a resized terminal ends the wait (while the main screen is
// shown): the resize is taken, the main screen laid out and drawn again
// underneath (screen_relayout_main), and key_scan is SCAN_RESIZED with
// key_char 0.  The caller then draws its own box again for the new rows.
// Without it a resize stays pending until a loop takes it.
// KEY_TYPED (wait_any_key): keys already waiting end the wait; for a
// prompt written straight to the terminal, which the user may answer as
// soon as it shows: the caller drops the keys typed ahead before writing it.
// KEY_RESIZE_UNDER: a resize ends the wait as with KEY_RESIZE, but what was
// drawn over the main screen stays where it was (screen_resize_under); for
// a piece whose caller drew the box around it and cannot draw it again.
enum : int { KEY_CLOCK = 1, KEY_LABELS = 2, KEY_RAW = 4, KEY_RESIZE = 8, KEY_TYPED = 16,
             KEY_RESIZE_UNDER = 32 };
constexpr uint16_t SCAN_RESIZED = 0xFF;
void flush_keys();
void wait_key(int flags);
void poll_key(int flags);
// 1 when a resize ended the wait (KEY_RESIZE), else 0.
int wait_any_key(int flags, int seconds);
void show_clock(int x, int y);
// Forces the next show_clock to draw (after the screen was cleared).
void clock_invalidate();

// ---- the function-key label line (drawn by the definition-file area) -----
// Called by the waits with KEY_LABELS; a hook so the screen layer does not
// depend on the definition table.  Null: nothing to draw.
extern void (*draw_fkey_labels_hook)(int force);
// Set when the label line must be drawn whole at the next update (the
// waits pass it to the hook as `force`, then clear it).
extern uint8_t fkey_labels_stale;

// ---- measuring and the main screen ---------------------------------------
void screen_measure();
// A resized terminal is reported by the console at any time but taken
// only at a loop's safe points, where nothing on screen has its geometry
// from the old size.  Installs the console hook (start-up calls it once).
void screen_watch_resize();
// The new rows when the terminal was resized since the last call, with
// screen_rows and the console window already set to them; 0 when not.
// The caller then lays out and draws its own screen for the new rows.
int screen_take_resize();
// For a modal piece at its safe point, while the main screen is shown:
// takes a pending resize, lays out and draws the main screen for the new
// rows under everything drawn over it (boxes, fields, faces), which stays
// at its place (cut at the new bottom), and returns the new rows; 0 when
// none is pending.  The piece then draws itself again.  The next
// screen_take_resize() reports the rows once more, so that the loop the
// piece returns to draws the whole screen afresh after it closed.
int screen_resize_under();
void screen_enter_main();
void screen_leave_main();
// Whether the main screen is entered (else the console text is shown).
int screen_main_shown();
// Called by the status line when the main screen is entered (so the next
// face is drawn); set by the frame area.
extern void (*face_reset_hook)();

// ---- the main screen of both panes -------------------------------------------
// It is composed above the pane windows (dispatch/mainscreen.h: redraw_screen,
// draw_main_frame).  The layers below that composition (the pane windows,
// the waits of dialogs and menus) draw it through these hooks, which
// main_screen_install sets; unset, they draw nothing.
extern void (*main_screen_redraw_hook)();    // the whole screen
extern void (*main_screen_frame_hook)();     // frames, headings, counters
extern void (*main_screen_relayout_hook)();  // cursors placed for screen_rows, then all
void screen_redraw_main();
void screen_redraw_main_frame();
void screen_relayout_main();
