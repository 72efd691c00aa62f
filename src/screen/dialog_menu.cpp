// The vertical selection menu with hot keys.
#include <cstdlib>
#include <cstring>

#include "files/names.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"

// clip_text writes path_buf, which the caller may have handed us as a text.
static void put_clipped(int x, int y, const char* text, int width, int pad) {
  char copy[256];
  strncpy(copy, text, sizeof copy - 1);
  copy[sizeof copy - 1] = 0;
  put_text(x, y, clip_text(copy, 0, width, pad));
}

static const char* item_text(const char* items, int stride, int i) {
  return items + i * stride + 1;
}

// The 1-based item whose text starts with the typed letter or digit, 0 none.
static int hot_key_match(const char* items, int stride, int shown) {
  if (key_char >= 0x80 || !is_alnum_ascii(static_cast<uint8_t>(key_char))) return 0;
  uint8_t key = to_upper_ascii(static_cast<uint8_t>(key_char));
  int match = 0;
  for (int i = 0; i < shown; i++) {
    uint8_t first = static_cast<uint8_t>(item_text(items, stride, i)[0]);
    if (to_upper_ascii(first) == key) match = i + 1;  // the last match wins
  }
  return match;
}

int select_menu(int count, int stride, int x, int y, const char* items, int initial,
                int flags, const char* title, const char* subtitle) {
  if (count <= 0) return 0;
  if (!title) title = "";
  if (!subtitle) subtitle = "";
  int top = y - (subtitle[0] ? 1 : 0);
  // Only the items whose rows lie above the bottom border's last row.
  int shown = count < screen_rows - 2 - y ? count : screen_rows - 2 - y;
  if (shown < 1 || top < 0) return 0;
  const uint8_t frame_attr = current_attr;
  if (x < 0) x = 0;
  if (x > SCREEN_COLS - 4) x = SCREEN_COLS - 4;

  int w = static_cast<int>(strlen(title));
  if (static_cast<int>(strlen(subtitle)) > w) w = static_cast<int>(strlen(subtitle));
  w += 1;
  for (int i = 0; i < count; i++) {
    int len = static_cast<int>(strlen(item_text(items, stride, i))) + 1;
    if (len > w) w = len;
  }
  if (w > SCREEN_COLS - 3 - x) w = SCREEN_COLS - 3 - x;  // right border on column 79
  int bottom = 0;
  void* saved = nullptr;

  // The rows under the menu kept, the frame and its titles drawn, for the
  // present screen_rows (again after a resize).
  auto open = [&]() -> bool {
    if (shown < 1) return false;
    bottom = y + shown + 1;
    if (flags & MENU_SAVE) {
      saved = malloc(static_cast<size_t>(bottom - top + 1) * SCREEN_COLS * 4);
      if (!saved) {
        error_box(standard_text(TEXT_NO_MEMORY));
        return false;
      }
      save_rect(0, top, SCREEN_COLS - 1, bottom, saved);
    }
    current_attr = frame_attr;
    draw_box(x, top, x + w + 2, bottom, ((flags & MENU_ROUND) ? BOX_ROUND : BOX_THICK) | BOX_CLEAR);
    reset_attr();
    if (title[0]) put_clipped(x + 2, top, title, w, 0);
    if (subtitle[0]) put_clipped(x + 2, y, subtitle, w, 0);
    return true;
  };
  if (!open()) return 0;
  if (!(flags & MENU_QUIET)) beep(2);

  int s = initial < 1 ? 1 : initial > shown ? shown : initial;
  bool decided = false;
  for (;;) {
    for (int i = 0; i < shown; i++) {
      current_attr = static_cast<uint8_t>(items[i * stride]) | (s == i + 1 ? 0x04 : 0);
      put_space(x + 1, y + 1 + i);
      put_clipped(x + 2, y + 1 + i, item_text(items, stride, i), w, 1);
    }
    reset_attr();
    if (decided) {
      if (saved) {
        restore_rect(0, top, SCREEN_COLS - 1, bottom, saved);
        free(saved);
      }
      return s;
    }
    wait_key(KEY_CLOCK | KEY_LABELS | KEY_RESIZE);
    if (key_scan == SCAN_RESIZED) {
      // The main screen underneath is new: so are the rows to give back.
      free(saved);
      saved = nullptr;
      shown = count < screen_rows - 2 - y ? count : screen_rows - 2 - y;
      if (!open()) return 0;
      if (s > shown) s = shown;
      continue;
    }
    if (key_scan == SCAN_UP || key_scan == SCAN_ROLL_DOWN) s = s == 1 ? shown : s - 1;
    else if (key_scan == SCAN_DOWN || key_scan == SCAN_ROLL_UP) s = s == shown ? 1 : s + 1;
    else if (key_scan == SCAN_LEFT) s = 1;
    else if (key_scan == SCAN_RIGHT) s = shown;
    else if (key_scan == SCAN_RETURN) decided = true;
    int hot = hot_key_match(items, stride, shown);
    if (hot > 0) {
      s = hot;
      decided = true;
    }
    if (key_scan == SCAN_ESC && key_char == 0x1B) {
      if (flags & MENU_NO_ESC) {
        beep(4);
      } else {
        s = 0;
        decided = true;
      }
    }
  }
}
