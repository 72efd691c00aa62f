// The screen layer: drawing into text memory, key waits with the clock,
// the CTRL diamond, beeps, measuring and the main-screen switch.
#include "screen/screen.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"
#include "screen/frame.h"

// Draws characters into text memory, reads the keyboard into key_scan, key_char and key_shift, and
// follows terminal resizes. Text and frames go through put_cell, which clips them and uses the
// colour current_attr holds at that moment. A resize is only noted when it is reported; a wait or
// a main loop takes it later, which sets screen_rows, and the main screen is then laid out again
// through the hooks. screen_measure belongs before screen_enter_main, which sets the console
// window from screen_rows.
uint8_t screen_rows = 25;
uint8_t hires_mode = 0;
uint8_t crt_mode_bit6 = 0;
uint8_t current_attr = ATTR_WHITE;
uint8_t tree_attr = ATTR_WHITE;
uint8_t file_attr = ATTR_WHITE;
uint16_t key_scan = 0;
uint16_t key_char = 0;
uint16_t key_shift = 0;
uint8_t beep_enabled = 1;
uint8_t fkey_labels_stale = 1;
void (*draw_fkey_labels_hook)(int force) = nullptr;
void (*face_reset_hook)() = nullptr;
void (*main_screen_redraw_hook)() = nullptr;
void (*main_screen_frame_hook)() = nullptr;
void (*main_screen_relayout_hook)() = nullptr;

void screen_redraw_main() {
  if (main_screen_redraw_hook) main_screen_redraw_hook();
}

void screen_redraw_main_frame() {
  if (main_screen_frame_hook) main_screen_frame_hook();
}

void screen_relayout_main() {
  if (main_screen_relayout_hook) main_screen_relayout_hook();
}

namespace {

int clock_units = -1;  // units digit of the seconds drawn last

uint16_t& cell(int x, int y) { return text_chars[y * TEXT_COLS + x]; }
bool inside(int x, int y) { return x >= 0 && x < SCREEN_COLS && y >= 0 && y < screen_rows; }
// The test against 0x100 is needed because one-byte codes such as FRAME_H (0x95) have bit 7 set
// too.
bool right_half(uint16_t w) { return w >= 0x100 && (w & 0x80); }

void store(int x, int y, uint16_t w) {
  if (!inside(x, y)) return;
  cell(x, y) = w;
  text_attrs[y * TEXT_COLS + x] = current_attr;
}

// The clock and the label line, as the waits keep them by their flags.
void keep_current(int flags) {
  if (flags & KEY_CLOCK) show_clock(72, 0);
  // Without a hook fkey_labels_stale stays set, so the first hook installed later still draws the
  // line whole.
  if ((flags & KEY_LABELS) && draw_fkey_labels_hook) {
    draw_fkey_labels_hook(fkey_labels_stale);
    fkey_labels_stale = 0;
  }
}

// Turns CTRL with a letter into a cursor key. The shift state is replaced, not added to: CTRL+S
// becomes a plain left, CTRL+R becomes up with SHIFT, and CTRL is gone in both.
void ctrl_diamond() {
  if (!(key_shift & SHIFT_CTRL)) return;
  struct Turn { uint16_t from, to, shift; };
  static const Turn turns[] = {
      {SCAN_W, SCAN_ROLL_DOWN, 0}, {SCAN_E, SCAN_UP, 0}, {SCAN_R, SCAN_UP, SHIFT_SHIFT},
      {SCAN_S, SCAN_LEFT, 0},      {SCAN_D, SCAN_RIGHT, 0}, {SCAN_Z, SCAN_ROLL_UP, 0},
      {SCAN_X, SCAN_DOWN, 0},      {SCAN_C, SCAN_DOWN, SHIFT_SHIFT},
  };
  for (const Turn& t : turns) {
    if (key_scan != t.from) continue;
    key_scan = t.to;
    key_char = 0;
    key_shift = t.shift;
    return;
  }
}

// Splits a key word into scan code (high byte) and character (low byte). A key of 0 gives key_scan
// 0, which equals SCAN_ESC, so key_char tells no key (0) from the ESC made here out of BS or Q
// (0x1B).
void finish_key(uint16_t key, uint16_t shift, bool bs_q_as_esc) {
  key_scan = key >> 8;
  key_char = key & 0xFF;
  key_shift = shift;
  if (bs_q_as_esc && (key_scan == SCAN_BS || key_scan == SCAN_Q)) {
    key_scan = SCAN_ESC;
    key_char = 0x1B;
  }
  ctrl_diamond();
}

}  // namespace

// ---- drawing primitives ----------------------------------------------------
uint8_t put_cell(int x, int y, uint16_t c) {
  if (y < 0 || y >= screen_rows || x < 0 || x >= SCREEN_COLS) return current_attr;
  // Writing over the right half of a double-width character would strand its left half, so that
  // cell becomes a space.
  if (x > 0 && right_half(cell(x, y))) cell(x - 1, y) = ' ';
  int last = x;
  if (c < 0x100) {
    store(x, y, c);
  } else {
    // The cell word holds the low JIS byte above and the row below: JIS 0x2422 is row 4, so the
    // left half is 0x2204 and the right half, with bit 7 set, 0x2284.
    uint16_t left = static_cast<uint16_t>(((c & 0xFF) << 8) | (((c >> 8) - 0x20) & 0x7F));
    int row = (c >> 8) - 0x20;
    store(x, y, left);
    if (row < 9 || row > 11) {
      store(x + 1, y, left | 0x80);
      last = x + 1;
    }
  }
  // The same on the other side: a right half just after the last cell written has lost its left
  // half.
  if (last + 1 < SCREEN_COLS && right_half(cell(last + 1, y))) cell(last + 1, y) = ' ';
  return current_attr;
}

// Draws Shift-JIS text on one row without wrapping; what passes the right edge is clipped by
// put_cell. Bytes 1 to 9 appear as digits in reverse yellow.
void put_text(int x, int y, const char* text) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < 50000 && s[i]; i++) {
    int b = s[i];
    if (is_sjis_lead(b)) {
      int t = s[i + 1];
      // A lead byte at the very end of the text is dropped, and the terminator is not stepped
      // over.
      if (t == 0) return;
      uint16_t pair = static_cast<uint16_t>((b << 8) | t);
      if (is_halfwidth_kanji(b, t)) {
        put_cell(x, y, sjis_to_jis(pair));
        x += 1;
        i++;
      } else if (is_sjis_trail(t)) {
        put_cell(x, y, sjis_to_jis(pair));
        x += 2;
        i++;
      } else {
        // A lead byte without a valid trail is shown alone in red, and i moves by one only, so the
        // next byte is read as a character of its own.
        uint8_t saved = current_attr;
        current_attr = ATTR_RED;
        put_cell(x, y, static_cast<uint16_t>(b));
        current_attr = saved;
        x += 1;
      }
    } else if (b >= 1 && b <= 9) {
      uint8_t saved = current_attr;
      current_attr = ATTR_YELLOW_REVERSE;
      put_cell(x, y, static_cast<uint16_t>('0' + b));
      current_attr = saved;
      x += 1;
    } else {
      put_cell(x, y, static_cast<uint16_t>(b));
      x += 1;
    }
  }
}

void put_space(int x, int y) { put_cell(x, y, ' '); }

void fill_row(int x, int y, int count, uint8_t c) {
  for (int i = 0; i < count; i++) put_cell(x + i, y, c);
}

void clear_span(int x, int y, int count) { fill_row(x, y, count, ' '); }

void draw_box(int x1, int y1, int x2, int y2, int flags) {
  uint16_t h = FRAME_H, v = FRAME_V, tl = FRAME_TL, tr = FRAME_TR, bl = FRAME_BL, br = FRAME_BR;
  if (flags & BOX_ROUND) {
    tl = ROUND_TL, tr = ROUND_TR, bl = ROUND_BL, br = ROUND_BR;
  } else if (flags & BOX_THICK) {
    // The thick set is given in Shift JIS while put_cell takes JIS. Its characters are half-width,
    // so each fills one cell like the thin ones.
    h = sjis_to_jis(THICK_H), v = sjis_to_jis(THICK_V);
    tl = sjis_to_jis(THICK_TL), tr = sjis_to_jis(THICK_TR);
    bl = sjis_to_jis(THICK_BL), br = sjis_to_jis(THICK_BR);
  }
  put_cell(x1, y1, tl);
  put_cell(x2, y1, tr);
  put_cell(x1, y2, bl);
  put_cell(x2, y2, br);
  for (int x = x1 + 1; x < x2; x++) {
    put_cell(x, y1, h);
    put_cell(x, y2, h);
  }
  for (int y = y1 + 1; y < y2; y++) {
    put_cell(x1, y, v);
    put_cell(x2, y, v);
  }
  if (flags & BOX_CLEAR) clear_box_inside(x1, y1, x2, y2);
}

void clear_box_inside(int x1, int y1, int x2, int y2) {
  for (int y = y1 + 1; y < y2; y++) clear_span(x1 + 1, y, x2 - x1 - 1);
}

void reset_attr() { current_attr = ATTR_WHITE; }

// Gives 0 for a pair outside the lead ranges 0x81 to 0x9F and 0xE0 to 0xEF, or with an invalid
// trail.
uint16_t sjis_to_jis(uint16_t pair) {
  int l = pair >> 8, t = pair & 0xFF;
  if (!((l >= 0x81 && l <= 0x9F) || (l >= 0xE0 && l <= 0xEF))) return 0;
  if (!is_sjis_trail(t)) return 0;
  return glyph_sjis_to_jis(pair);
}

int save_rect(int x1, int y1, int x2, int y2, void* buffer) {
  // A rectangle reaching below the last row is refused whole, not cut. The console call counts
  // from 1, hence the added ones.
  if (y2 >= screen_rows) return 0;
  return con_save_rect(x1 + 1, y1 + 1, x2 + 1, y2 + 1, buffer);
}

int restore_rect(int x1, int y1, int x2, int y2, const void* buffer) {
  if (y2 >= screen_rows) return 0;
  return con_restore_rect(x1 + 1, y1 + 1, x2 + 1, y2 + 1, buffer);
}

void wait_vsync() { console_flush(); }

// ---- keyboard ----------------------------------------------------------------------
void flush_keys() {
  while (bios_key(1)) bios_key(5);
}

namespace {

bool main_shown = false;
volatile int pending_resize_rows = 0;
// A resize taken inside a modal piece: its caller may give back cells of
// the old layout when it closes, so the next loop draws all again.
bool redraw_owed = false;

// Only records the size, since a report may come in the middle of drawing. Of several reports
// before a take, the last one counts.
void note_resize(int rows) { pending_resize_rows = rows; }

// Makes the noted size current but draws nothing; the caller must lay out the screen afterwards.
// The clock and the labels are marked for drawing, as their last state no longer counts.
int take_pending_resize() {
  int rows = pending_resize_rows;
  if (!rows) return 0;
  pending_resize_rows = 0;
  screen_rows = (uint8_t)rows;
  con_window(1, 1, 80, rows);
  clock_invalidate();
  fkey_labels_stale = 1;
  return rows;
}

// The resize as a wait with KEY_RESIZE or KEY_RESIZE_UNDER takes it (see screen.h).
bool resize_ends_wait(int flags) {
  // While the main screen is not shown the resize stays pending, as there is nothing to lay out.
  if (!(flags & (KEY_RESIZE | KEY_RESIZE_UNDER)) || !main_shown || !pending_resize_rows) return false;
  // With both flags given, KEY_RESIZE_UNDER wins.
  if (flags & KEY_RESIZE_UNDER) {
    screen_resize_under();
  } else {
    take_pending_resize();
    screen_relayout_main();
    redraw_owed = true;
  }
  key_scan = SCAN_RESIZED;
  key_char = 0;
  key_shift = 0;
  return true;
}

bool left_half(uint16_t w) { return w >= 0x100 && !(w & 0x80); }
// Half-width kanji-ROM characters (JIS rows 9 to 11) take one cell.
bool single_cell(uint16_t w) { return (w & 0x7F) >= 9 && (w & 0x7F) <= 11; }

// The screen as shown before the resize, and which of its cells lie over
// the main screen (differ from the main screen drawn alone).
uint16_t shown_chars[TEXT_MAX_ROWS * TEXT_COLS];
uint16_t shown_attrs[TEXT_MAX_ROWS * TEXT_COLS];
uint8_t over_main[TEXT_MAX_ROWS * TEXT_COLS];

// Expects the main screen alone in text_chars and the earlier picture in shown_chars. Whatever the
// redraw produced differently counts as lying over it, whoever drew it.
void find_cells_over_main(int rows) {
  const int cells = rows * TEXT_COLS;
  for (int i = 0; i < cells; i++)
    over_main[i] = text_chars[i] != shown_chars[i] || text_attrs[i] != shown_attrs[i];
  // A double-width character goes with both its halves.
  for (int i = 0; i < cells; i++) {
    // Partners are marked 2 and skipped here, so a mark never spreads further than one character;
    // the last loop turns both marks into 1.
    if (!over_main[i] || over_main[i] == 2) continue;
    const int x = i % TEXT_COLS;
    if (right_half(shown_chars[i]) && x > 0) over_main[i - 1] = 2;
    if (left_half(shown_chars[i]) && !single_cell(shown_chars[i]) && x + 1 < TEXT_COLS) over_main[i + 1] = 2;
  }
  for (int i = 0; i < cells; i++) over_main[i] = over_main[i] != 0;
}

// No half of a double-width character is left without its other half
// where the cells put back meet the new main screen.
void mend_halves(int rows) {
  for (int y = 0; y < rows; y++) {
    uint16_t* row = text_chars + y * TEXT_COLS;
    const uint8_t* over = over_main + y * TEXT_COLS;
    for (int x = 0; x < TEXT_COLS; x++) {
      const uint16_t w = row[x];
      // Only a border between kept and new cells can part two halves. A right half 0x2284 stays if
      // 0x2204 is at its left, else it becomes a space.
      if (x > 0 && over[x] != over[x - 1] && right_half(w) && row[x - 1] != (w & ~0x80)) row[x] = ' ';
      if (x + 1 < TEXT_COLS && over[x] != over[x + 1] && left_half(w) && !single_cell(w) &&
          row[x + 1] != (w | 0x80))
        row[x] = ' ';
    }
  }
}

}  // namespace

int screen_resize_under() {
  if (!main_shown || !pending_resize_rows) return 0;
  const int old_rows = screen_rows;
  const size_t bytes = sizeof shown_chars;
  memcpy(shown_chars, text_chars, bytes);
  memcpy(shown_attrs, text_attrs, sizeof shown_attrs);
  // Kept aside because the redraws below may change both, while the caller goes on with its own
  // face and colour.
  const uint8_t face = face_index, attr = current_attr;
  // The main screen alone, at the old rows, tells what lies over it.
  screen_redraw_main();
  find_cells_over_main(old_rows);
  memcpy(text_chars, shown_chars, bytes);
  memcpy(text_attrs, shown_attrs, sizeof shown_attrs);

  const int rows = take_pending_resize();
  screen_relayout_main();
  // Only rows present in both sizes are put back: from 25 to 40 rows the first 25 are looked at,
  // from 25 to 20 what lay in the last five is lost.
  const int kept = (old_rows < rows ? old_rows : rows) * TEXT_COLS;
  for (int i = 0; i < kept; i++) {
    if (!over_main[i]) continue;
    text_chars[i] = shown_chars[i];
    text_attrs[i] = shown_attrs[i];
  }
  mend_halves(old_rows < rows ? old_rows : rows);
  face_index = face;
  current_attr = attr;
  redraw_owed = true;
  return rows;
}

// Drops keys typed ahead, then waits without a time limit. Returns early only for a resize, with
// key_scan set to SCAN_RESIZED.
void wait_key(int flags) {
  flush_keys();
  while (!bios_key(1)) {
    if (resize_ends_wait(flags)) return;
    keep_current(flags);
    console_idle_wait(1000);
  }
  uint16_t key = bios_key(5);
  // BS and Q become ESC only when the clock, label and raw flags are all absent.
  finish_key(key, bios_key(2), (flags & 7) == 0);
}

// Does not wait: empties the key queue and keeps the last key, with the shift state read right
// after it. Unlike wait_key, only KEY_RAW stops BS and Q from becoming ESC.
void poll_key(int flags) {
  uint16_t key = 0, shift = 0;
  for (;;) {
    uint16_t k = bios_key(5);
    if (!k) break;
    key = k;
    shift = bios_key(2);
  }
  if (!key) shift = bios_key(2);  // only what is really held (nothing on a plain terminal)
  finish_key(key, shift, (flags & KEY_RAW) == 0);
  keep_current(flags);
}

// A key, a shift key and the timeout all return 0, so the caller cannot tell them apart. The key
// is taken from the queue but key_scan and key_char are left as they were.
int wait_any_key(int flags, int seconds) {
  uint32_t start = clock_ms();
  if (!(flags & KEY_TYPED)) flush_keys();
  for (;;) {
    if (resize_ends_wait(flags)) return 1;
    keep_current(flags);
    if (bios_key(1)) {
      bios_key(5);
      return 0;
    }
    key_shift = bios_key(2);
    // CAPS and KANA are left out, so having one of them on does not end the wait.
    if (key_shift & (SHIFT_SHIFT | SHIFT_GRPH | SHIFT_CTRL)) return 0;
    // Whole seconds must exceed the limit: with 9 the wait ends once 10000 ms have passed.
    if (static_cast<int64_t>((clock_ms() - start) / 1000) > seconds) return 0;
    console_idle_wait(1000);
  }
}

void show_clock(int x, int y) {
  int h, m, s;
  time_of_day(&h, &m, &s);
  // Waits call this on every turn, so it draws only when the units digit of the seconds differs
  // from the one drawn last.
  if (s % 10 == clock_units) return;
  clock_units = s % 10;
  char text[16];
  snprintf(text, sizeof text, "%2d:%02d:%02d", h, m, s);
  put_text(x, y, text);
}

void clock_invalidate() { clock_units = -1; }

// ---- beep ----------------------------------------------------------------------------
// A terminal has one bell: every pattern but the click rings it once (the
// backend rings when the beeper goes from silent to sounding), and no time
// is spent on the tones so that input is never held up.
void beep(int pattern) {
  struct Tone { int16_t hz, ms; };
  static const Tone patterns[6][4] = {
      {{4400, 1}, {1900, 1}},
      {{1000, 3}, {1500, 5}, {3000, 7}},
      {{8000, 3}, {6500, 7}, {3300, 7}, {650, 7}},
      {{5500, 3}, {3000, 2}},
      {{900, 12}, {1900, 8}},
      {{800, 10}, {1300, 10}, {1800, 15}, {2300, 20}},
  };
  if (!beep_enabled) return;
  // Pattern 0 and numbers outside the table sound nothing. Unused slots of a row have hz 0 and are
  // skipped.
  if (pattern >= 1 && pattern <= 5)
    for (const Tone& t : patterns[pattern])
      if (t.hz) con_sound(t.hz);
  con_nosound();
}

// ---- measuring and the main screen ---------------------------------------------------
void screen_measure() {
  int rows = console_measure_rows();
  if (rows < 20) rows = 20;
  // The upper bound also keeps screen_rows within the arrays sized by TEXT_MAX_ROWS.
  if (rows > TEXT_MAX_ROWS) rows = TEXT_MAX_ROWS;
  screen_rows = static_cast<uint8_t>(rows);
  crt_mode_bit6 = 0;
  hires_mode = 0;
}

// Switches the console over but draws nothing, so the caller must clear or draw the screen itself.
// Setting main_shown is what lets the waits take a resize.
void screen_enter_main() {
  con_print("\x1b[>1h");
  con_window(1, 1, SCREEN_COLS, screen_rows);
  con_cursor(0);
  fkey_labels_stale = 1;
  clock_invalidate();
  main_shown = true;
  if (face_reset_hook) face_reset_hook();
}

int screen_main_shown() { return main_shown ? 1 : 0; }

void screen_leave_main() {
  main_shown = false;
  redraw_owed = false;  // whoever shows it again draws it whole
  con_print("\x1b[>1l");
  con_cursor(1);
  con_clear();
}

void screen_watch_resize() {
  console_resize_hook = note_resize;
  pending_resize_rows = 0;
  redraw_owed = false;
}

// After a modal piece has taken a resize from 25 to 40, nothing is pending but redraw_owed is set:
// the next call returns 40 from screen_rows, the one after it 0.
int screen_take_resize() {
  const int rows = take_pending_resize();
  if (!rows && !redraw_owed) return 0;
  redraw_owed = false;
  return rows ? rows : screen_rows;
}
