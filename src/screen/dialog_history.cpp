// Most-recently-used text lists and their menu.
#include <cstring>

#include "files/names.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "screen/texts.h"

constexpr int HISTORY_ITEM_STRIDE = 85;

// Copies at most max_bytes of src into dst without splitting a double-byte
// character; dst is NUL-terminated.
static void copy_cut(char* dst, const char* src, int max_bytes) {
  const int n = frame_cut_length(src, max_bytes);
  memmove(dst, src, n);
  dst[n] = 0;
}

void history_clear(char* list, int stride) {
  for (int i = 0; i < HISTORY_LIST_ENTRIES; i++) list[i * stride] = 0;
}

void history_add(char* list, int stride, const char* text) {
  if (stride < 2 || !text || !text[0]) return;
  char entry[256];
  copy_cut(entry, text, (stride - 1 < 255) ? stride - 1 : 255);  // text may be one of the entries
  int i = 0;
  while (i < HISTORY_LIST_ENTRIES - 1 && strcmp(list + i * stride, entry) != 0) i++;
  for (int k = i - 1; k >= 0; k--) memcpy(list + (k + 1) * stride, list + k * stride, stride);
  memcpy(list, entry, strlen(entry) + 1);
}

int history_menu(const char* list, int x, int y, int stride, int width) {
  static char items[HISTORY_LIST_ENTRIES * HISTORY_ITEM_STRIDE];
  // The digit, a blank and the cut entry must fit one item record.
  if (width > HISTORY_ITEM_STRIDE - 4) width = HISTORY_ITEM_STRIDE - 4;
  int count = 0;
  while (count < HISTORY_LIST_ENTRIES && list[count * stride]) {
    char* item = items + count * HISTORY_ITEM_STRIDE;
    item[0] = static_cast<char>(ATTR_WHITE_UNDERLINE);
    item[1] = static_cast<char>('0' + count);
    item[2] = ' ';
    copy_cut(item + 3, clip_text(list + count * stride, 0, width, 0), HISTORY_ITEM_STRIDE - 4);
    count++;
  }
  if (count == 0) return 0;
  current_attr = ATTR_CYAN;
  int s = select_menu(count, HISTORY_ITEM_STRIDE, x, y, items, 1, MENU_ROUND | MENU_SAVE,
                      tx(TX_HISTORY_TITLE), "");
  if (s == 0) return 0;
  copy_cut(path_buf, list + (s - 1) * stride, stride - 1 < 255 ? stride - 1 : 255);
  return 1;
}
