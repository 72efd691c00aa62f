// Drawing: one display line on a row, the rows from the window, the
// position display and the range gauge.
#include <cstdio>
#include <cstring>

#include "ems/ems.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "viewer/viewer.h"

namespace {

// Turns folded display lines into screen cells and keeps an image of the drawn rows, so that a
// scroll step draws one new line and copies the others. The shared state is view, whose top and
// top_offset must move together, and work_buf, which holds the rows without the position display.
// draw_view_screen fills that image, and the non-quiet scroll moves shift it, so the screen has to
// be drawn once before them. Drawing changes current_attr and puts the caller's value back.
constexpr uint8_t ATTR_MARK = ATTR_YELLOW;        // line end, hex
constexpr uint8_t ATTR_EOF_MARK = ATTR_YELLOW_REVERSE;
constexpr uint8_t ATTR_CONTROL = ATTR_GREEN;
constexpr uint8_t ATTR_TITLE = 0x01;
constexpr uint16_t CHAR_LINE_END = 0x1F;
constexpr uint16_t CHAR_EOF = 0x1D;
constexpr uint16_t GETA = 0x222E;  // 〓, for a pair without a glyph

inline bool lead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool trail(int b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// Pairs that take one column instead of two. These ranges must stay equal to those in
// viewer_lines.cpp, or the drawn columns no longer match the fold.
inline bool half_pair(int b, int t) {
  return (b == 0x85 && trail(t)) || (b == 0x86 && ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0x9F)));
}

void put_hex(int x, int y, int b) {
  static const char digits[] = "0123456789ABCDEF";
  put_cell(x, y, (uint8_t)digits[b >> 4]);
  put_cell(x + 1, y, (uint8_t)digits[b & 15]);
}

}  // namespace

void view_draw_bytes(int row, const uint8_t* p, int length, int valid, int tab, uint8_t bits) {
  const uint8_t saved = current_attr;
  if (tab < 1) tab = 1;
  if (valid < 0) valid = 0;
  if (length > valid) length = valid;  // never a byte from outside the data
  int col = 0;
  for (int i = 0; i < length && col < SCREEN_COLS;) {
    const int b = p[i];
    const int next = i + 1 < length ? p[i + 1] : 0;
    // Only LF and CR LF end the line; a lone CR goes on to the control branch and shows as ^M.
    if (b == 0x0A || (b == 0x0D && next == 0x0A)) {
      current_attr = ATTR_MARK | bits;
      put_cell(col++, row, CHAR_LINE_END);
      break;
    }
    i++;
    if (b == 0x1A) {
      current_attr = ATTR_EOF_MARK | bits;
      put_cell(col++, row, CHAR_EOF);
    } else if (b == 0x09) {
      current_attr = ATTR_WHITE | bits;
      // The next multiple of tab, at least one blank away: with tab 8, column 3 goes to 8 and
      // column 8 to 16.
      const int to = (col / tab + 1) * tab;
      while (col < to && col < SCREEN_COLS) put_cell(col++, row, ' ');
    } else if (b < 0x1C) {
      current_attr = ATTR_CONTROL | bits;
      put_cell(col++, row, '^');
      put_cell(col++, row, (uint16_t)(b + 0x40));
    } else if (b < 0x20) {
      current_attr = ATTR_CONTROL | bits;
      put_cell(col++, row, (uint16_t)b);
    } else if (lead(b) && (half_pair(b, next) || trail(next))) {
      i++;
      current_attr = ATTR_WHITE | bits;
      uint16_t jis = sjis_to_jis((uint16_t)(b << 8 | next));
      if (!jis) jis = GETA;
      const int half = half_pair(b, next);
      // A two-column pair cannot start in the last column, so that cell stays blank; a half pair
      // still fits there.
      if (!half && col >= SCREEN_COLS - 1) break;
      put_cell(col, row, jis);
      col += half ? 1 : 2;
    } else if (lead(b) || b >= 0xF0) {
      current_attr = ATTR_MARK | bits;
      put_hex(col, row, b);
      col += 2;
    } else if (b == 0x7F || b == 0xA0) {
      current_attr = ATTR_WHITE | bits;
      put_cell(col++, row, ' ');
    } else {
      current_attr = ATTR_WHITE | bits;
      put_cell(col++, row, (uint16_t)b);
    }
  }
  // The rest of the row is cleared without the viewer's attribute bits.
  current_attr = ATTR_WHITE;
  if (col < SCREEN_COLS) clear_span(col, row, SCREEN_COLS - col);
  current_attr = saved;
}

void draw_range_gauge(int x, int y, int n, uint32_t visible, uint32_t top, uint32_t total, uint8_t attr) {
  const uint8_t saved = current_attr;
  const uint8_t reverse = attr | 0x04;
  current_attr = attr;
  put_cell(x, y, 0x8E);
  current_attr = reverse;
  put_cell(x + n, y, 0x88);
  // Positions count in eighths of a cell over the n - 1 inner cells; n must be at least 2, or span
  // - 8 below would wrap.
  const uint64_t span = 8u * (uint64_t)n - 8;
  uint64_t s, e;
  if (total <= visible || total == 0) {
    s = e = 8u * (uint64_t)n;  // beyond the last cell: no mark
  } else {
    // With n 6, 25 visible of 50 and top 10, span is 40, s is 8 and e is 28: the range starts on
    // the edge of cell 1 and ends halfway through cell 3.
    s = (uint64_t)top * span / total;
    e = ((uint64_t)top + visible) * span / total;
    // A range under one cell is widened to eight eighths, which keeps its two edges in different
    // cells, as a cell holds one glyph. The start is rescaled so that top = total - visible still
    // ends exactly at span.
    if (e - s < 8) {
      s = (uint64_t)top * (span - 8) / (total - visible);
      e = s + 8;
    }
  }
  const uint64_t sc = s / 8, ec = e / 8;
  auto mark = [](uint64_t v) -> uint16_t { return v % 8 ? (uint16_t)(0x87 + v % 8) : ' '; };
  for (int j = 0; j < n - 1; j++) {
    uint16_t c = ' ';
    if ((uint64_t)j < sc) current_attr = reverse;
    else if ((uint64_t)j == sc) current_attr = attr, c = mark(s);
    else if ((uint64_t)j < ec) current_attr = attr;
    else if ((uint64_t)j == ec) current_attr = reverse, c = mark(e);
    else current_attr = reverse;
    put_cell(x + 1 + j, y, c);
  }
  current_attr = saved;
}

// ---- rows of the view -------------------------------------------------------

namespace {

// Offset inside the window of display line top + k.
uint32_t line_offset(int k) {
  uint32_t off = view.top_offset;
  for (int i = 0; i < k; i++) off += view.line_table[view.top + (uint32_t)i];
  return off;
}

uint8_t* image_row(int row) { return work_buf + row * SCREEN_COLS * 4; }
void save_row(int row) { save_rect(0, row, SCREEN_COLS - 1, row, image_row(row)); }

}  // namespace

void draw_view_line(int row, int k) {
  const uint8_t bits = state_block->viewer_attr_bits;
  const uint64_t index = (uint64_t)view.top + (uint64_t)k;
  // Past the last line the row is blank, except that the bottom row carries the title.
  if (index > view.last || view.line_table[index] == 0) {
    const uint8_t saved = current_attr;
    current_attr = ATTR_WHITE;
    clear_span(0, row, SCREEN_COLS);
    if (row == view.lines - 1) {
      current_attr = ATTR_TITLE | bits;
      clear_span(0, row, SCREEN_COLS);
      put_text(0, row, tx(TX_VIEW_TITLE));
    }
    current_attr = saved;
    return;
  }
  const uint32_t off = line_offset(k);
  const int valid = off < view.text_valid ? (int)(view.text_valid - off) : 0;
  const int length = view.line_table[index];
  // An offset outside the window passes 0 valid bytes, so the row is drawn blank and nothing is
  // read through the pointer.
  view_draw_bytes(row, view.text + (off < VIEW_WINDOW ? off : 0), length, off < VIEW_WINDOW ? valid : 0, view.tab,
                  bits);
}

void draw_view_position() {
  const uint32_t total = view.last + 1;
  const int y = view.lines - 2;
  switch (state_block->viewer_mode) {
    case 1:
      // Both gauges end in column 79; the shorter file gets one more inner cell.
      if (total < 100) draw_range_gauge(73, y, 6, (uint32_t)view.lines, view.top, total, ATTR_WHITE);
      else draw_range_gauge(74, y, 5, (uint32_t)view.lines, view.top, total, ATTR_WHITE);
      break;
    case 2: {
      char text[32];
      snprintf(text, sizeof text, tx(TX_VIEW_POSITION), (unsigned long)view.top + (unsigned long)view.lines,
               (unsigned long)total);
      const int len = (int)strlen(text);
      const uint8_t saved = current_attr;
      current_attr = ATTR_WHITE_REVERSE;
      put_text(SCREEN_COLS - len, y, text);
      current_attr = saved;
      break;
    }
    default: break;
  }
}

void draw_view_screen() {
  wait_vsync();
  const int lines = view.lines;
  // This row is saved before the position display covers it, so scrolling can later move its plain
  // text to a neighbouring row.
  draw_view_line(lines - 2, lines - 2);
  save_row(lines - 2);
  draw_view_position();
  for (int row = 0; row < lines; row++) {
    if (row == lines - 2) continue;
    draw_view_line(row, row);
    save_row(row);
  }
}

// Scrolling may go one line past the last full screen, which brings up the title: with 100 lines
// on 25 rows, top stops at 76. The sum is 64-bit so that it cannot wrap.
int at_view_end() { return (uint64_t)view.last + 1 < (uint64_t)view.lines + view.top; }

void scroll_forward(int n, int quiet) {
  const int lines = view.lines;
  for (int step = 0; step < n && !at_view_end(); step++) {
    // The length of the old top line is added before top moves on. A quiet step changes only these
    // two fields and leaves screen and image stale, so the caller must redraw.
    view.top_offset += view.line_table[view.top];
    view.top++;
    if (quiet) continue;
    if (step & 1) wait_vsync();
    // The row under the position display comes first and is covered again at once; its new text is
    // the image of the row below.
    restore_rect(0, lines - 2, SCREEN_COLS - 1, lines - 2, image_row(lines - 1));
    draw_view_position();
    if (lines > 2) restore_rect(0, 0, SCREEN_COLS - 1, lines - 3, image_row(1));
    // The image follows the screen before the new bottom line is drawn and saved, as each step
    // copies from it.
    memmove(image_row(0), image_row(1), (size_t)(lines - 1) * SCREEN_COLS * 4);
    draw_view_line(lines - 1, lines - 1);
    save_row(lines - 1);
  }
}

void scroll_back(int n, int quiet) {
  const int lines = view.lines;
  for (int step = 0; step < n && view.top > 0; step++) {
    // Here top moves first, since the length to subtract is that of the line coming into view.
    view.top--;
    view.top_offset -= view.line_table[view.top];
    if (quiet) continue;
    if (step & 1) wait_vsync();
    restore_rect(0, lines - 2, SCREEN_COLS - 1, lines - 2, image_row(lines - 3));
    draw_view_position();
    if (lines > 3) restore_rect(0, 1, SCREEN_COLS - 1, lines - 3, image_row(0));
    // The bottom row takes its text from the image, because on the screen the row above it is
    // partly hidden by the position display.
    restore_rect(0, lines - 1, SCREEN_COLS - 1, lines - 1, image_row(lines - 2));
    memmove(image_row(1), image_row(0), (size_t)(lines - 1) * SCREEN_COLS * 4);
    draw_view_line(0, 0);
    save_row(0);
  }
}
