// The part of the console both backends share: text memory, the console
// library's window, cursor and rectangles, console text (PC-98 sequences
// carried out, SGR honoured, Shift JIS turned into glyphs), the key queue
// standing for the BIOS buffer, DOS console input and the function-key
// strings.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/glyphs.h"
#include "platform/sjis.h"

// Turns console text into screen cells and terminal bytes into keys. Output runs from con_print
// through con_write to console_text, which writes text_chars and text_attrs while
// con_state.main_screen is set and otherwise hands UTF-8 to the backend. Input runs from keyq_feed
// through the pending bytes into a ring of key events, which bios_key reads directly and dos_getch
// reads by way of a small byte buffer. con_state holds the window, cursor, colour and shift state
// that both directions share. console_common_reset has to run before the rest, because the window
// bounds and the function-key strings come from it.
uint16_t text_chars[TEXT_MAX_ROWS * TEXT_COLS];
uint16_t text_attrs[TEXT_MAX_ROWS * TEXT_COLS];
ConsoleState con_state;

namespace {

constexpr uint8_t kConsoleAttr = 0xE1;

// ---- key queue -------------------------------------------------------------
KeyEvent queue[KEYQ_SIZE];
// The oldest event is at queue_head and the next free slot at (queue_head + queue_count) %
// KEYQ_SIZE, so a full ring and an empty one are told apart by the count.
int queue_head = 0, queue_count = 0;
unsigned char pending[64];  // terminal bytes not decoded yet
size_t pending_len = 0;

// ---- DOS input ---------------------------------------------------------------
char getch_buf[FKEY_STRING_BYTES];
// Bytes from getch_pos up to getch_len are still to be read; equal values mean the buffer is used
// up.
int getch_len = 0, getch_pos = 0;

// Indexed by the same numbers as fkey_get's "which", so slot 0 stands for no key. Each string
// keeps a zero in its last byte, which leaves 15 usable bytes.
char fkeys[FKEY_COUNT + 1][FKEY_STRING_BYTES];

// PC-98 DOS-style defaults: function keys send ESC and a letter, the
// cursor keys the console's cursor-control codes.
const char* const kFkeyDefaults[FKEY_COUNT + 1] = {
    "",
    "\x1bS", "\x1bT", "\x1bU", "\x1bV", "\x1bW", "\033E", "\x1bJ", "\x1bP", "\x1bQ", "\x1bZ",
    "", "", "", "", "", "", "", "", "", "",
    "", "", "\x1bP", "\x7f", "\x0b", "\x08", "\x0c", "\x0a", "\x1a", "", "\x1e",
};

// ---- console text ------------------------------------------------------------
unsigned char seq[40];  // an escape sequence cut between two writes
size_t seq_len = 0;
// Holds -1 when no lead byte is waiting.
int sjis_lead = -1;     // a lead byte cut between two writes

// Maps a scan code to its slot in fkeys, or -1 when it has none: 0x62 gives 1, 0x8B gives 0x14,
// 0x36 gives 0x15.
int fkey_index(uint8_t scan, uint8_t shift) {
  if (scan >= 0x62 && scan <= 0x6B) return 1 + (scan - 0x62);
  if (scan >= 0x82 && scan <= 0x8B) return 0x0B + (scan - 0x82);
  // Has to come before the range test below, which would turn 0x3E into 0x1D whatever the shift
  // state.
  if (scan == 0x3E && (shift & 0x01)) return 0x1F;
  if (scan >= 0x36 && scan <= 0x3F) return 0x15 + (scan - 0x36);
  return -1;
}

// Covers more codes than fkey_index does: 0x35, 0x51 and 0x92 to 0x9B count as special but have no
// string, so load_getch makes them type nothing.
int is_special(uint8_t scan) {
  return (scan >= 0x35 && scan <= 0x3F) || scan == 0x51 || (scan >= 0x62 && scan <= 0x6B) ||
         (scan >= 0x82 && scan <= 0x8B) || (scan >= 0x92 && scan <= 0x9B);
}

// Moves the bytes a key types into the DOS input buffer; 0 when it types
// nothing.
int load_getch(const KeyEvent& ev) {
  getch_len = getch_pos = 0;
  if (is_special(ev.scan)) {
    int i = fkey_index(ev.scan, ev.shift);
    if (i < 0) return 0;
    getch_len = static_cast<int>(strnlen(fkeys[i], FKEY_STRING_BYTES - 1));
    memcpy(getch_buf, fkeys[i], getch_len);
  } else {
    getch_len = ev.nbytes;
    memcpy(getch_buf, ev.bytes, ev.nbytes);
  }
  // Reached even when the key's string is empty, so such a key still shows up in bios_key commands
  // 2 and 4 although 0 is returned.
  con_state.last_getch_scan = ev.scan;
  con_state.last_shift = ev.shift;
  return getch_len;
}

// ---- console text into text memory (main screen) -----------------------------
void scroll_window() {
  // Rows are copied from the top down, so each one is read before it is overwritten.
  for (int y = con_state.win_top; y < con_state.win_bottom; y++)
    for (int x = con_state.win_left; x <= con_state.win_right; x++) {
      text_chars[y * TEXT_COLS + x] = text_chars[(y + 1) * TEXT_COLS + x];
      text_attrs[y * TEXT_COLS + x] = text_attrs[(y + 1) * TEXT_COLS + x];
    }
  for (int x = con_state.win_left; x <= con_state.win_right; x++) {
    text_chars[con_state.win_bottom * TEXT_COLS + x] = ' ';
    text_attrs[con_state.win_bottom * TEXT_COLS + x] = con_state.text_attr;
  }
}

void newline() {
  con_state.cursor_x = con_state.win_left;
  if (con_state.cursor_y < con_state.win_bottom) con_state.cursor_y++;
  else scroll_window();
}

// The wrap is put off until the next cell is written. After the last column cursor_x stands at
// win_right + 1, so a line that exactly fills the bottom row does not scroll the window until more
// text arrives.
void memory_cell(uint16_t word) {
  if (con_state.cursor_x > con_state.win_right) newline();
  int i = con_state.cursor_y * TEXT_COLS + con_state.cursor_x;
  text_chars[i] = word;
  text_attrs[i] = con_state.text_attr;
  con_state.cursor_x++;
}

void memory_char(int lead, int byte) {
  if (lead < 0) {
    switch (byte) {
      case '\r': con_state.cursor_x = con_state.win_left; return;
      case '\n': newline(); return;
      case '\b': if (con_state.cursor_x > con_state.win_left) con_state.cursor_x--; return;
      // Writes at least one blank, then goes on to the next multiple of 8 counted from the
      // window's left edge: from column 3 it writes five, from column 8 it writes eight.
      case '\t': do memory_cell(' '); while ((con_state.cursor_x - con_state.win_left) % 8); return;
      case '\a': backend_bell(); return;
      default: memory_cell(static_cast<uint16_t>(byte)); return;
    }
  }
  uint16_t jis = glyph_sjis_to_jis(static_cast<uint16_t>((lead << 8) | byte));
  // Swaps the JIS bytes into the stored form: JIS 0x3021 gives 0x2110 for the left cell, and
  // setting bit 7 below gives 0x2190 for the right.
  uint16_t left = static_cast<uint16_t>(((jis & 0xFF) << 8) | ((jis >> 8) - 0x20));
  if (lead >= 0xF0) left = 0;
  int row = jis >> 8;
  // Half-width kanji-ROM rows take one cell and have no right half.
  if (row >= 0x29 && row <= 0x2B) {
    memory_cell(left);
    return;
  }
  // Both halves must sit in the same row, so a character that would start in the window's last
  // column moves to the next line and leaves that column as it was.
  if (con_state.cursor_x + 1 > con_state.win_right) newline();
  memory_cell(left);
  memory_cell(left ? left | 0x80 : 0);
}

// ---- console text for the terminal (main screen away) ------------------------
void away_char(std::string* out, int lead, int byte) {
  if (lead < 0) {
    if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t') *out += static_cast<char>(byte);
    else if (byte == '\a') backend_bell();
    else if (byte >= 0x20 && byte < 0x7F) *out += static_cast<char>(byte);
    else glyph_append_utf8(out, glyph_single(static_cast<uint8_t>(byte)));
    return;
  }
  uint32_t cp;
  int wide;
  int cells = glyph_sjis(static_cast<uint16_t>((lead << 8) | byte), &cp, &wide);
  glyph_append_utf8(out, cp);
  // A character that takes two PC-98 cells but is drawn narrow gets a blank after it, so that
  // later text keeps its column.
  if (cells == 2 && !wide) *out += ' ';
}


// Applies the parameters from left to right, so order matters: "0;31" first resets the attribute
// to 0xE1, then replaces the colour bits and ends at 0x41. Codes not listed change nothing.
void sgr_to_attr(const unsigned char* p, size_t n) {
  int v = 0;
  auto apply = [](int code) {
    uint8_t& a = con_state.text_attr;
    if (code == 0) a = kConsoleAttr;
    else if (code == 4) a |= 0x08;
    else if (code == 7) a |= 0x04;
    else if (code >= 30 && code <= 37) {
      int c = code - 30;  // ANSI: bit 0 red, 1 green, 2 blue
      // The low five bits survive a colour change; the three ANSI colour bits are moved to 0x40,
      // 0x80 and 0x20. Code 36 has green and blue set, which turns 0xE1 into 0xA1.
      a = static_cast<uint8_t>((a & 0x1F) | ((c & 1) ? 0x40 : 0) | ((c & 2) ? 0x80 : 0) | ((c & 4) ? 0x20 : 0));
    }
  };
  for (size_t i = 0; i < n; i++) {
    if (p[i] >= '0' && p[i] <= '9') {
      v = v * 10 + (p[i] - '0');
    } else if (p[i] == ';') {
      apply(v);
      v = 0;
    }
  }
  apply(v);  // an empty parameter is 0, a reset
}

// A complete escape sequence: carried out, passed on (SGR while away) or
// dropped.  Returns 0 while it is not complete.
size_t escape(const unsigned char* p, size_t n, std::string* out) {
  if (n < 2) return 0;
  if (p[1] != '[') return 2;  // two-byte sequences mean nothing here
  size_t i = 2;
  while (i < n && p[i] >= 0x20 && p[i] <= 0x3F) i++;
  // Still no final byte: ask for more, unless the buffer is full, in which case the whole sequence
  // counts as used and is dropped.
  if (i == n) return n >= sizeof seq ? n : 0;
  unsigned char f = p[i];
  size_t len = i + 1;
  // Five bytes means exactly one character between ">" and the final letter, as in ESC [ > 1 h.
  if (p[2] == '>' && len == 5) {
    int code = p[3] - '0';
    if (code == 1 && f == 'h') backend_main_screen(1);
    else if (code == 1 && f == 'l') backend_main_screen(0);
    else if (code == 5 && f == 'h') con_cursor(0);
    else if (code == 5 && f == 'l') con_cursor(1);
    // ">3n" asks for the 31-line mode: the row count comes from the terminal.
    return len;
  }
  // For a bare ESC [ m the length is 3, so sgr_to_attr gets no parameter bytes and performs a
  // reset.
  if (f == 'm' && p[2] != '>' && p[2] != '?') {
    if (con_state.main_screen) sgr_to_attr(p + 2, len - 3);
    else out->append(reinterpret_cast<const char*>(p), len);
  }
  return len;
}

// Sequences and double-byte characters may be split at any point between calls: the unfinished
// part stays in seq or sjis_lead and the next call goes on from there.
void console_text(const unsigned char* p, size_t n) {
  std::string out;
  size_t i = 0;
  auto emit = [&out](int lead, int byte) {
    if (con_state.main_screen) memory_char(lead, byte);
    else away_char(&out, lead, byte);
  };
  auto flush_out = [&out]() {
    if (!out.empty() && !con_state.main_screen) backend_console_text(out.data(), out.size());
    out.clear();
  };
  while (i < n) {
    if (seq_len > 0 || p[i] == 0x1B) {
      // The sequence may switch screens, and flush_out discards gathered text once the main screen
      // is on, so the text has to be sent before escape runs.
      if (seq_len == 0) flush_out();  // text before a mode switch goes out first
      else if (p[i] == 0x1B) seq_len = 0;  // a new ESC abandons a broken sequence
      seq[seq_len++] = p[i++];
      if (escape(seq, seq_len, &out)) seq_len = 0;
      else if (seq_len == sizeof seq) seq_len = 0;
      continue;
    }
    int b = p[i++];
    if (sjis_lead >= 0) {
      int lead = sjis_lead;
      sjis_lead = -1;
      if (is_sjis_trail(b)) {
        emit(lead, b);
        continue;
      }
      // The byte after the lead is no trail byte: the lead is shown as a single character, and the
      // new byte is then judged afresh, as it may be a lead itself.
      emit(-1, lead);
    }
    if (is_sjis_lead(b)) sjis_lead = b;
    else emit(-1, b);
  }
  flush_out();
}

}  // namespace

// ---- key queue -------------------------------------------------------------------
void keyq_reset() {
  queue_head = queue_count = 0;
  pending_len = 0;
  getch_len = getch_pos = 0;
}

int keyq_count() { return queue_count; }

// Points into the ring itself, so copy the event if it is needed after the key has been taken,
// since later keys reuse the slot.
const KeyEvent* keyq_peek() { return queue_count ? &queue[queue_head] : nullptr; }

int keyq_take(KeyEvent* ev) {
  if (!queue_count) return 0;
  *ev = queue[queue_head];
  queue_head = (queue_head + 1) % KEYQ_SIZE;
  queue_count--;
  return 1;
}

void keyq_push(const KeyEvent& ev) {
  if (ev.kind == KEYEV_MODS) {
    // Keeps SHIFT, GRPH and CTRL; the CAPS and KANA bits are masked off. This event changes the
    // held state and takes no room in the queue.
    con_state.held_shift = ev.shift & 0x19;
    return;
  }
  if (ev.kind != KEYEV_KEY) return;
  if (con_state.kitty) con_state.held_shift = ev.shift & 0x19;
  if (queue_count == KEYQ_SIZE) return;  // the BIOS buffer is full: the key is lost
  queue[(queue_head + queue_count) % KEYQ_SIZE] = ev;
  queue_count++;
}

namespace {

// Decodes every complete key at the front of the pending bytes.
void keyq_decode_pending(bool final) {
  size_t start = 0;
  while (start < pending_len) {
    KeyEvent ev;
    size_t used = keydec_decode(pending + start, pending_len - start, final, &ev);
    // Zero means the rest is an unfinished key; it is moved to the front of the buffer to wait for
    // more bytes.
    if (used == 0) break;
    keyq_push(ev);
    start += used;
  }
  memmove(pending, pending + start, pending_len - start);
  pending_len -= start;
}

}  // namespace

// A read can bring more bytes than the pending buffer holds (a paste, a
// burst of keys): decode whenever it fills, so that nothing is lost.
size_t keyq_feed(const char* bytes, size_t length, bool final) {
  size_t k = 0;
  while (k < length) {
    size_t n = std::min(sizeof pending - pending_len, length - k);
    memcpy(pending + pending_len, bytes + k, n);
    pending_len += n;
    k += n;
    if (pending_len == sizeof pending) {
      keyq_decode_pending(false);
      if (pending_len == sizeof pending) pending_len = 0;  // undecodable: start over
    }
  }
  keyq_decode_pending(final);
  return pending_len;
}

size_t keyq_pending_bytes() { return pending_len; }

void console_common_reset(int rows) {
  if (rows < 20) rows = 20;
  if (rows > TEXT_MAX_ROWS) rows = TEXT_MAX_ROWS;
  // Fills all 40 rows, not just the ones in use, so no old text remains below the screen.
  for (int i = 0; i < TEXT_MAX_ROWS * TEXT_COLS; i++) {
    text_chars[i] = ' ';
    text_attrs[i] = kConsoleAttr;
  }
  // Clears every field, so the settings below must follow it.
  con_state = ConsoleState{};
  con_state.rows = rows;
  con_state.cursor_visible = 1;
  con_state.win_right = TEXT_COLS - 1;
  con_state.win_bottom = rows - 1;
  con_state.text_attr = kConsoleAttr;
  // 0xFF stands for no key yet; bios_key command 4 tests for it.
  con_state.last_getch_scan = 0xFF;
  keyq_reset();
  for (int i = 0; i <= FKEY_COUNT; i++) {
    memset(fkeys[i], 0, FKEY_STRING_BYTES);
    strncpy(fkeys[i], kFkeyDefaults[i], FKEY_STRING_BYTES - 1);
  }
  seq_len = 0;
  sjis_lead = -1;
}

// ---- console library ---------------------------------------------------------------
void con_window(int left, int top, int right, int bottom) {
  auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  con_state.win_left = clamp(left, 1, TEXT_COLS) - 1;
  con_state.win_top = clamp(top, 1, con_state.rows) - 1;
  // Clamped to the screen first: a left or top beyond it must not carry
  // the window out of text memory.
  con_state.win_right = clamp(right, 1, TEXT_COLS) - 1;
  con_state.win_bottom = clamp(bottom, 1, con_state.rows) - 1;
  if (con_state.win_right < con_state.win_left) con_state.win_right = con_state.win_left;
  if (con_state.win_bottom < con_state.win_top) con_state.win_bottom = con_state.win_top;
  con_state.cursor_x = con_state.win_left;
  con_state.cursor_y = con_state.win_top;
}

void con_clear() {
  for (int y = con_state.win_top; y <= con_state.win_bottom; y++)
    for (int x = con_state.win_left; x <= con_state.win_right; x++) {
      text_chars[y * TEXT_COLS + x] = ' ';
      // Uses the default attribute, unlike scroll_window, which fills with the current text
      // colour.
      text_attrs[y * TEXT_COLS + x] = kConsoleAttr;
    }
  con_state.cursor_x = con_state.win_left;
  con_state.cursor_y = con_state.win_top;
  if (!con_state.main_screen) backend_away_clear();
}

// Coordinates count from the screen's corner, not the window's, so the cursor can be placed
// outside the window.
void con_goto(int x, int y) {
  if (x < 1) x = 1;
  if (x > TEXT_COLS) x = TEXT_COLS;
  if (y < 1) y = 1;
  if (y > con_state.rows) y = con_state.rows;
  con_state.cursor_x = x - 1;
  con_state.cursor_y = y - 1;
}

void con_cursor(int mode) {
  con_state.cursor_visible = mode ? 1 : 0;
  if (!con_state.main_screen) backend_away_cursor(con_state.cursor_visible);
}

static int rect_ok(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && y1 >= 1 && x2 <= TEXT_COLS && y2 <= con_state.rows && x1 <= x2 && y1 <= y2;
}

// The buffer needs 4 bytes for each cell, both edges included: a full screen of 25 rows takes
// 8000.
int con_save_rect(int x1, int y1, int x2, int y2, void* buffer) {
  if (!rect_ok(x1, y1, x2, y2)) return 0;
  uint16_t* out = static_cast<uint16_t*>(buffer);
  for (int y = y1 - 1; y < y2; y++)
    for (int x = x1 - 1; x < x2; x++) {
      *out++ = text_chars[y * TEXT_COLS + x];
      *out++ = text_attrs[y * TEXT_COLS + x];
    }
  return 1;
}

// Words below 0x100 are single-byte characters, whose own bit 7 may be set, so they are ruled out
// first.
static int is_right_half(uint16_t w) { return w >= 0x100 && (w & 0x80); }
static int is_left_half(uint16_t w) {
  int lo = w & 0xFF;
  return w >= 0x100 && !(lo & 0x80) && !(lo >= 9 && lo <= 11);
}

int con_restore_rect(int x1, int y1, int x2, int y2, const void* buffer) {
  if (!rect_ok(x1, y1, x2, y2)) return 0;
  const uint16_t* in = static_cast<const uint16_t*>(buffer);
  for (int y = y1 - 1; y < y2; y++) {
    uint16_t* row = text_chars + y * TEXT_COLS;
    for (int x = x1 - 1; x < x2; x++) {
      row[x] = *in++;
      text_attrs[y * TEXT_COLS + x] = *in++;
    }
    // A double-width character cut by the rectangle's edge becomes a blank,
    // inside and just outside, so no half is left alone; unless the half
    // outside is still the other half of the same character, which is then
    // whole again.
    int l = x1 - 1, r = x2 - 1;
    // Both tests run before any cell is blanked, since blanking would destroy the halves they
    // compare. With 0x2190 at the left edge and 0x2110 just outside it, the pair matches and both
    // stay.
    bool whole_left = l > 0 && is_right_half(row[l]) && row[l - 1] == (row[l] & ~0x80);
    bool whole_right = r + 1 < TEXT_COLS && is_left_half(row[r]) && row[r + 1] == (row[r] | 0x80);
    if (!whole_left) {
      if (is_right_half(row[l])) row[l] = ' ';
      if (l > 0 && is_left_half(row[l - 1])) row[l - 1] = ' ';
    }
    if (!whole_right) {
      if (is_left_half(row[r])) row[r] = ' ';
      if (r + 1 < TEXT_COLS && is_right_half(row[r + 1])) row[r + 1] = ' ';
    }
  }
  return 1;
}

void con_print(const char* format, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  // The result is the full length without the closing zero, so 1023 bytes still fit and 1024 do
  // not. The argument list is used up by the first pass and must be started again.
  if (n >= static_cast<int>(sizeof buf)) {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    vsnprintf(&big[0], big.size(), format, ap);
    va_end(ap);
    con_write(big.data(), static_cast<size_t>(n));
    return;
  }
  con_write(buf, static_cast<size_t>(n));
}

// The log copy is decoded separately, without touching seq or sjis_lead, and escape sequences go
// into it as they are.
void con_write(const char* text, size_t length) {
  std::string log;
  for (size_t i = 0; i < length; i++) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      log += static_cast<char>(b);
    } else if (is_sjis_lead(b) && i + 1 < length && is_sjis_trail(static_cast<unsigned char>(text[i + 1]))) {
      uint32_t cp;
      int wide;
      glyph_sjis(static_cast<uint16_t>((b << 8) | static_cast<unsigned char>(text[i + 1])), &cp, &wide);
      glyph_append_utf8(&log, cp);
      i++;
    } else {
      glyph_append_utf8(&log, glyph_single(b));
    }
  }
  backend_console_log(log.data(), log.size());
  console_text(reinterpret_cast<const unsigned char*>(text), length);
}

// ---- keyboard BIOS ---------------------------------------------------------------
uint16_t bios_key(int command, int group) {
  KeyEvent ev;
  switch (command) {
    case 0:
      // Waits until a key is queued, then falls through to command 5, which takes it.
      while (!keyq_count()) {
        backend_pump_input();
        if (!keyq_count()) console_idle_wait(1000);
      }
      [[fallthrough]];
    case 5:
      backend_pump_input();
      if (!keyq_take(&ev)) {
        // Finding no key also forgets the last key's shift state, so command 2 then reports just
        // the held keys.
        con_state.last_shift = 0;
        return 0;
      }
      con_state.last_shift = ev.shift;
      return static_cast<uint16_t>((ev.scan << 8) | ev.ch);
    case 1: {
      backend_pump_input();
      const KeyEvent* p = keyq_peek();
      return p ? static_cast<uint16_t>((p->scan << 8) | p->ch) : 0;
    }
    case 2:
      return static_cast<uint16_t>(con_state.last_shift | con_state.held_shift);
    case 4: {
      // Answers from the last key loaded for DOS input, not from the queue: scan code 0x3A lies in
      // group 7 and gives bit 2, the value 4.
      int s = con_state.last_getch_scan;
      if (s == 0xFF || s / 8 != group) return 0;
      return static_cast<uint16_t>(1u << (s % 8));
    }
    default:
      return 0;
  }
}

// Unlike keyq_reset it keeps the undecoded bytes, so a key sequence that has arrived in part can
// still be completed.
void bios_key_reset() {
  queue_head = queue_count = 0;
  getch_len = getch_pos = 0;
}

// ---- DOS console input -------------------------------------------------------------
int dos_kbhit() {
  if (getch_pos < getch_len) return 1;
  backend_pump_input();
  KeyEvent ev;
  while (keyq_take(&ev))
    if (load_getch(ev)) return 1;
  return 0;
}

int dos_getch() {
  while (!dos_kbhit()) console_idle_wait(1000);
  // A function key's string comes out one byte per call. The cast keeps bytes from 0x80 up
  // positive.
  return static_cast<unsigned char>(getch_buf[getch_pos++]);
}

// Copies whole 16-byte slots, zeros included: one key needs 16 bytes of buffer, all keys 31 * 16 =
// 496.
void fkey_get(int which, char* buffer) {
  if (which == 0 || which == 0xFF) {
    for (int i = 1; i <= FKEY_COUNT; i++) memcpy(buffer + (i - 1) * FKEY_STRING_BYTES, fkeys[i], FKEY_STRING_BYTES);
    return;
  }
  if (which < 1 || which > FKEY_COUNT) {
    buffer[0] = 0;
    return;
  }
  memcpy(buffer, fkeys[which], FKEY_STRING_BYTES);
}

void fkey_set(int which, const char* text) {
  if (which == 0 || which == 0xFF) {
    for (int i = 1; i <= FKEY_COUNT; i++) {
      // The source must hold all 496 bytes in the layout fkey_get writes; the last byte of each
      // slot is then forced to zero.
      memcpy(fkeys[i], text + (i - 1) * FKEY_STRING_BYTES, FKEY_STRING_BYTES);
      fkeys[i][FKEY_STRING_BYTES - 1] = 0;
    }
    return;
  }
  if (which < 1 || which > FKEY_COUNT) return;
  memset(fkeys[which], 0, FKEY_STRING_BYTES);
  strncpy(fkeys[which], text, FKEY_STRING_BYTES - 1);
}
