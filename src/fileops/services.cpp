// The ESC check and the processing-order question of the operations on
// marked files.
#include <cstdio>

#include "fileops/fileops.h"
#include "platform/console.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"

namespace {

constexpr int ORDER_ITEM_STRIDE = 16;

// Mark numbers rising strictly from the top: processing in list order is
// then the same as in mark order.
bool marks_in_list_order(int pane) {
  int last = 0, marked = 0;
  for (int i = 0; i < file_count[pane]; i++) {
    const int k = file_table[pane][i].mark_order;
    if (k == 0) continue;
    if (k <= last) return false;
    last = k;
    marked++;
  }
  return marked > 0;
}

}  // namespace

int check_escape() {
  // The loops that poll here redraw per step in text memory only: the
  // terminal sees it now and then.
  console_flush_paced();
  const uint16_t key = bios_key(5);
  if ((key & 0xFF) != 0x1B) return 0;
  info_box(tx(TX_STOPPED));
  beep(5);
  return 1;
}

int ask_processing_order(int x, int y) {
  if (marks_in_list_order(pane_active())) return 0;
  show_face(FACE_WHICH);
  char items[2 * ORDER_ITEM_STRIDE] = {};
  items[0] = static_cast<char>(ATTR_GREEN);
  std::snprintf(items + 1, ORDER_ITEM_STRIDE - 1, "%s", tx(TX_ORDER_MARKS));
  items[ORDER_ITEM_STRIDE] = static_cast<char>(ATTR_YELLOW);
  std::snprintf(items + ORDER_ITEM_STRIDE + 1, ORDER_ITEM_STRIDE - 1, "%s", tx(TX_ORDER_LIST));
  return select_menu(2, ORDER_ITEM_STRIDE, x - 1, y - 1, items, 1, MENU_NO_ESC, nullptr,
                     tx(TX_ORDER_QUESTION)) == 1;
}
