// The line editor.  The text lives in command_line; char_class holds one
// class byte per character ('1' single byte, '2' double-byte, '3' half-width
// kanji-ROM pair), then '0'.  The cursor n and the scroll offset u are
// character index and byte position; the field is drawn from column u.
#include <cstring>

#include "files/names.h"
#include "platform/console.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"

namespace {

constexpr int MAX_TEXT = 127;     // most bytes the text may reach
constexpr int CLASS_BYTES = 129;  // 128 characters and the end
constexpr int READ_LIMIT = 160;   // bytes of command_line classified at entry
constexpr int MAX_WORD_STEPS = 128;
constexpr uint16_t END_MARKER = 0x1D;

// Codes the redefined key strings type.
enum : int {
  CODE_INS = 0x04, CODE_DEL = 0x05, CODE_UP = 0x06, CODE_LEFT = 0x07, CODE_RIGHT = 0x08,
  CODE_DOWN = 0x09, CODE_HOME = 0x0A, CODE_HELP = 0x0B, CODE_SHIFT_HOME = 0x0C,
  CODE_RETURN = 0x0D, CODE_ESC = 0x1B,
};
// Key group 7 as bios_key command 4 reports it.
enum : int {
  HELD_INS = 0x01, HELD_DEL = 0x02, HELD_UP = 0x04, HELD_LEFT = 0x08, HELD_RIGHT = 0x10,
  HELD_DOWN = 0x20, HELD_HOME = 0x40, HELD_HELP = 0x80,
};

char char_class[CLASS_BYTES];
int cursor_n;     // character index
int scroll_u;     // byte position shown in the field's first column
int scroll_hint;  // 0 none, 1 moved left, 2 moved right or inserted

enum : int { HINT_NONE = 0, HINT_LEFT = 1, HINT_RIGHT = 2 };

int char_count() {
  int k = 0;
  while (k < CLASS_BYTES && char_class[k] != '0') k++;
  return k;
}

// mode 0: bytes; mode 1: display columns.
int byte_offset(int k, int mode) {
  int sum = 0;
  for (int i = 0; i < k && i < CLASS_BYTES; i++) {
    char c = char_class[i];
    sum += c == '1' ? 1 : c == '3' && mode == 1 ? 1 : 2;
  }
  return sum;
}

int text_length() { return static_cast<int>(strnlen(command_line, COMMAND_LINE_BYTES - 1)); }

// A text longer than the editor can hold is cut to the maximum first, on a
// character boundary.
void cut_long_text(int maximum) {
  if (text_length() > MAX_TEXT) command_line[frame_cut_length(command_line, maximum)] = 0;
}

void classify(int initial) {
  memset(char_class, '0', sizeof char_class);
  int i = 0, k = 0;
  cursor_n = 0;
  while (i < READ_LIMIT && command_line[i] && k < CLASS_BYTES - 1) {
    uint8_t b = static_cast<uint8_t>(command_line[i]);
    uint8_t t = static_cast<uint8_t>(command_line[i + 1]);
    int size = 1;
    char_class[k] = '1';
    if (is_sjis_pair(b, t)) {
      size = 2;
      char_class[k] = is_halfwidth_kanji(b, t) ? '3' : '2';
    }
    i += size;
    k++;
    if (i <= initial) cursor_n = k;  // a cursor inside a character stands before it
  }
}

uint8_t first_byte(int k) { return static_cast<uint8_t>(command_line[byte_offset(k, 0)]); }

bool is_separator(uint8_t a) { return a && strchr(".,[](){}", a) != nullptr; }

// Characters from the cursor to the next word boundary in direction dir.
int word_steps(int dir, bool deletion) {
  int count = char_count();
  if ((dir < 0 && cursor_n == 0) || (dir > 0 && cursor_n >= count)) return 0;
  int q = cursor_n, steps = 0;
  while (steps < MAX_WORD_STEPS) {
    q += dir;
    steps++;
    if (q <= 0 || q >= count) break;
    char c = char_class[q], cp = char_class[q - 1];
    uint8_t a = first_byte(q), b = first_byte(q - 1);
    if (c == '1' && is_separator(a)) break;
    if (c != cp && (deletion || c != '1' || a != ' ')) break;
    if (c == cp && c == '1' && deletion && ((a == ' ') != (b == ' '))) break;
    if (cp == '1' && b == ' ' && a != ' ') break;
  }
  return steps;
}

void delete_char(int k) {
  int count = char_count();
  if (k < 0 || k >= count) return;
  int at = byte_offset(k, 0);
  int size = char_class[k] == '1' ? 1 : 2;
  int total = text_length();
  memmove(command_line + at, command_line + at + size, total - at - size + 1);
  memmove(char_class + k, char_class + k + 1, CLASS_BYTES - k - 1);
  char_class[CLASS_BYTES - 1] = '0';
}

void delete_forward(int count) {
  for (int i = 0; i < count; i++) delete_char(cursor_n);
}

void delete_backward(int count) {
  for (int i = 0; i < count && cursor_n > 0; i++) delete_char(--cursor_n);
}

void insert(const uint8_t* bytes, int size, char cls) {
  int count = char_count();
  if (count >= CLASS_BYTES - 1) return;
  int at = byte_offset(cursor_n, 0);
  int total = text_length();
  memmove(command_line + at + size, command_line + at, total - at + 1);
  memcpy(command_line + at, bytes, size);
  memmove(char_class + cursor_n + 1, char_class + cursor_n, count - cursor_n);
  char_class[cursor_n] = cls;
  cursor_n++;
  scroll_hint = HINT_RIGHT;
}

void scroll(int p, int width, int maximum) {
  if (width >= maximum) return;
  if (scroll_hint == HINT_LEFT && width / 8 >= p - scroll_u) scroll_u = p - width / 8;
  if (scroll_hint == HINT_RIGHT && width * 7 / 8 <= p - scroll_u) scroll_u = p - width * 7 / 8 + 1;
  if (scroll_u < 0) scroll_u = 0;
  if (scroll_u > maximum - width + 1) scroll_u = maximum - width + 1;
  scroll_hint = HINT_NONE;
}

void draw_field(int x, int y, int width, int flags, uint8_t attr) {
  current_attr = attr;
  put_text(x, y, clip_text(command_line, scroll_u, width, 1));
  if (flags & EDIT_BRACKETS) {
    put_cell(x - 1, y, '[');
    put_cell(x + width, y, ']');
  }
  int end = byte_offset(char_count(), 1) - scroll_u;
  if (end >= 0 && end < width) {
    current_attr = ATTR_CYAN_REVERSE;
    put_cell(x + end, y, END_MARKER);
  }
  reset_attr();
  int column = byte_offset(cursor_n, 1) - scroll_u;
  column = column < 0 ? 0 : column > width ? width : column;
  con_goto(x + column + 1, y + 1);
}

void clear_line() {
  command_line[0] = 0;
  memset(char_class, '0', sizeof char_class);
  cursor_n = 0;
  scroll_u = 0;
}

// A lead byte: its trail byte follows in the same input when it is a
// character; a pair needs two free bytes.
void insert_lead(uint8_t lead, int total, int maximum) {
  uint8_t t = static_cast<uint8_t>(dos_getch());
  uint8_t pair[2] = {lead, t};
  if (is_sjis_trail(t)) {
    if (total < maximum - 1) insert(pair, 2, is_halfwidth_kanji(lead, t) ? '3' : '2');
  } else if (total < maximum) {
    insert(pair, 1, '1');
  }
}

}  // namespace

int edit_line(int x, int y, int cursor, int width, int maximum, int flags, uint8_t attr) {
  if (maximum <= 0 || maximum > MAX_TEXT) maximum = MAX_TEXT;
  if (width > SCREEN_COLS - x) width = SCREEN_COLS - x;
  if (width < 1) width = 1;
  editor_keys_redefine();
  con_cursor(1);
  cut_long_text(maximum);
  classify(cursor);
  scroll_u = 0;
  scroll_hint = HINT_NONE;

  int result = 0;
  while (result == 0) {
    int total = text_length();
    int p = byte_offset(cursor_n, 0);
    scroll(p, width, maximum);
    draw_field(x, y, width, flags, attr);

    // A resize while it waits: the field again, over the new main screen.
    while (!dos_kbhit()) {
      if (screen_resize_under()) draw_field(x, y, width, flags, attr);
      else console_idle_wait(1000);
    }
    int code = dos_getch();
    show_clock(72, 0);
    int held = bios_key(4, 7);
    int held_group1 = bios_key(4, 1);
    key_shift = bios_key(2);
    bool ctrl = key_shift & SHIFT_CTRL, shift = key_shift & SHIFT_SHIFT;
    int count = char_count();

    if (code == CODE_INS && (held & HELD_INS)) {
      // always inserting
    } else if (code == CODE_DEL && (held & HELD_DEL) && cursor_n < count) {
      delete_forward(ctrl ? count - cursor_n : shift ? word_steps(1, true) : 1);
    } else if (code == CODE_LEFT && (held & HELD_LEFT) && cursor_n > 0) {
      if (ctrl) cursor_n = scroll_u = 0;
      else cursor_n -= shift ? word_steps(-1, false) : 1;
      scroll_hint = HINT_LEFT;
    } else if (code == CODE_RIGHT && (held & HELD_RIGHT)) {
      if (ctrl) cursor_n = count;
      else if (shift) cursor_n += word_steps(1, false);
      else if (cursor_n < count) cursor_n++;
      scroll_hint = HINT_RIGHT;
    } else if (code == CODE_UP && (held & HELD_UP) && (flags & EDIT_UPDOWN)) {
      result = EDIT_UP;
    } else if (code == CODE_DOWN && (held & HELD_DOWN) && (flags & EDIT_UPDOWN)) {
      result = EDIT_DOWN;
    } else if (code == CODE_HELP && (held & HELD_HELP) && (flags & EDIT_HELP)) {
      result = EDIT_HELPKEY;
    } else if ((code == CODE_HOME || code == CODE_SHIFT_HOME) && (held & HELD_HOME)) {
      clear_line();
    } else if (code == CODE_RIGHT && held_group1 && cursor_n > 0) {
      delete_backward(ctrl ? cursor_n : shift ? word_steps(-1, true) : 1);
      scroll_hint = HINT_LEFT;
    } else if (code == CODE_ESC) {
      result = EDIT_ESC;
    } else if (code == CODE_RETURN) {
      result = p + 1 - scroll_u;
      if (result < 1) result = 1;
    } else if (code == CODE_DOWN) {
      // TAB, and down without EDIT_UPDOWN, type a blank
      const uint8_t blank = ' ';
      if (total < maximum) insert(&blank, 1, '1');
    } else if (code < 0x20) {
      // other control codes are ignored
    } else if (is_sjis_lead(static_cast<uint8_t>(code)) && dos_kbhit()) {
      insert_lead(static_cast<uint8_t>(code), total, maximum);
    } else if (total < maximum) {
      const uint8_t byte = static_cast<uint8_t>(code);
      insert(&byte, 1, '1');
    }
  }
  editor_keys_restore();
  con_cursor(0);
  return result;
}
