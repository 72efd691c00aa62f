// The directory jump: the user's favourite directories, kept in the
// definition file's J section, in a menu; the chosen one becomes the tree
// cursor directory of the active pane, on its own drive.
#include "utilities/jump.h"

#include <cstring>

#include "commands/commands.h"
#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"

namespace {

constexpr int ITEM_BYTES = 80;
// The items are built in the work buffer: 160 of them fill it.
constexpr int JUMP_MAX_ITEMS = WORK_BUF_BYTES / ITEM_BYTES;
static_assert(JUMP_MAX_ITEMS == 160);
constexpr uint8_t ITEM_ATTR = 0xE1;
constexpr int MENU_X = 19, MENU_Y = 4;
constexpr int PREFERRED_ROW = 7;

const char* def_line(int i) { return def_table + i * DEF_LINE_BYTES; }

// A line's end inside its 80 bytes: the terminator, a line feed or the
// carriage return before it.
bool line_end(const char* line, int i) {
  return i >= DEF_LINE_BYTES || line[i] == 0 || line[i] == '\n' || line[i] == '\r';
}

// Characters of text that fit size - 1 bytes without splitting a pair.
int fitting_bytes(const char* text, int size) {
  int n = 0;
  while (text[n]) {
    const int step = is_sjis_pair((uint8_t)text[n], (uint8_t)text[n + 1]) ? 2 : 1;
    if (n + step > size - 1) break;
    n += step;
  }
  return n;
}

// The menu lines, one per entry, and the definition line each came from.
int build_items(int* lines) {
  const int first = jump_section();
  if (first == 0 || !work_buf) return 0;
  int count = 0;
  for (int i = first; i < DEF_LINES && count < JUMP_MAX_ITEMS; i++) {
    const char* line = def_line(i);
    if (line[0] == '*') break;
    if (!is_alpha_ascii((uint8_t)line[0])) continue;
    char path[DEF_LINE_BYTES + 1], label[DEF_LINE_BYTES + 1];
    jump_quoted_text(line, 0, path, sizeof path);
    const char* shown = jump_quoted_text(line, 1, label, sizeof label) ? label : path;
    char* item = reinterpret_cast<char*>(work_buf) + count * ITEM_BYTES;
    std::memset(item, 0, ITEM_BYTES);
    item[0] = (char)ITEM_ATTR;
    item[1] = line[0];
    item[2] = ' ';
    std::memcpy(item + 3, shown, (size_t)fitting_bytes(shown, ITEM_BYTES - 3));
    lines[count++] = i;
  }
  return count;
}

// The target path of the chosen line: upper-cased; a backslash after a
// directory dropped, so that the tree finds it.
void target_path(int line, char* path, int size) {
  jump_quoted_text(def_line(line), 0, path, size);
  str_to_upper(path);
  int n = (int)std::strlen(path);
  if (n > 3 && path[n - 1] == '\\' && !is_sjis_lead((uint8_t)path[n - 2])) path[n - 1] = 0;
}

void jump_to(int pane, int line) {
  char path[DEF_LINE_BYTES + 1];
  target_path(line, path, sizeof path);
  const unsigned drive = (unsigned)((uint8_t)path[0] - 'A');
  if (drive != pane_drive[pane]) {
    if (path[0] == 0 || drive >= drive_count) {
      error_box(tx(TX_NO_SUCH_DRIVE));
      return;
    }
    // The drive keys' change: the old drive's directory remembered, the
    // tree taken from the other pane or QVEL.DIR, focus on the tree.
    log_drive(pane, (int)drive, 1);
  }
  const int node = tree_find_path(pane, path);
  tree_place_cursor(pane, node, PREFERRED_ROW);
  file_home(pane);
  read_directory(pane, node, READ_SYNC_TREE | READ_FILES);
  if (file_count[pane] == 0) state_block->file_focus = 0;
}

}  // namespace

int jump_section() { return def_table ? find_def_section('J') : 0; }

int jump_quoted_text(const char* line, int which, char* out, int size) {
  out[0] = 0;
  int i = 0;
  for (int k = 0; k <= which; k++) {
    // To the opening quote; option letters and blanks before it.
    while (!line_end(line, i) && line[i] != '"') i += is_sjis_lead((uint8_t)line[i]) ? 2 : 1;
    if (line_end(line, i)) return 0;
    const int start = ++i;
    while (!line_end(line, i) && line[i] != '"') i += is_sjis_lead((uint8_t)line[i]) ? 2 : 1;
    if (i > DEF_LINE_BYTES) i = DEF_LINE_BYTES;
    if (k < which) {
      if (line_end(line, i)) return 0;
      i++;  // past the closing quote
      continue;
    }
    char text[DEF_LINE_BYTES + 1];
    const int n = i - start;
    std::memcpy(text, line + start, (size_t)n);
    text[n] = 0;
    const int fit = fitting_bytes(text, size);
    std::memcpy(out, text, (size_t)fit);
    out[fit] = 0;
  }
  return 1;
}

int directory_jump() {
  if (key_scan != SCAN_NFER) return 0;
  const int pane = pane_active();
  int lines[JUMP_MAX_ITEMS];
  const int count = build_items(lines);
  reset_attr();
  // select_menu offers only the items that fit below its top.
  const int choice = select_menu(count, ITEM_BYTES, MENU_X, MENU_Y,
                                 reinterpret_cast<const char*>(work_buf), 1, 0,
                                 tx(TX_JUMP_TITLE), "");
  if (choice > 0) jump_to(pane, lines[choice - 1]);
  redraw_screen();
  if (state_block->file_focus == 1) show_file_cursor();
  beep(2);
  key_scan = SCAN_NFER;
  return 1;
}
