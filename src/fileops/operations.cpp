// The file operation menu and the frame every operation on marked files
// shares: the file set (the automatic mark), the paths, the processing
// loop with its ESC check, and the refresh with the cursor kept on its file.
#include <cstdio>
#include <cstring>

#include "commands/commands.h"
#include "copy/copy.h"
#include "dispatch/mainscreen.h"
#include "fileops/fileops.h"
#include "fileops/fileops_internal.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "tree/tree.h"

FileOpRun fileop;
int (*fileops_copy_hook)(int operation, int report) = copy_marked_files;
int (*fileops_association_hook)(int pane, int file, int skip, int shift) = find_association;
void (*fileops_command_runner)() = run_command;

namespace {

constexpr int MENU_STRIDE = 16;
struct MenuItem {
  uint8_t attr;
  int text;
  int operation;
};
constexpr MenuItem kMenu[] = {
    {ATTR_CYAN, TX_OP_COPY, FILE_OP_COPY},       {ATTR_GREEN, TX_OP_MOVE, FILE_OP_MOVE},
    {ATTR_RED, TX_OP_DELETE, FILE_OP_DELETE},    {ATTR_YELLOW, TX_OP_TIME, FILE_OP_TIME},
    {ATTR_YELLOW, TX_OP_ATTRIB, FILE_OP_ATTRIB}, {ATTR_GREEN, TX_OP_PACK, FILE_OP_PACK},
    {ATTR_GREEN, TX_OP_EXECUTE, FILE_OP_EXECUTE},
};
constexpr int MENU_ITEMS = sizeof kMenu / sizeof kMenu[0];
static_assert(MENU_ITEMS * MENU_STRIDE <= COMMAND_LINE_BYTES);

int choose_operation(int y) {
  show_face(FACE_WHICH);
  std::memset(command_line, 0, sizeof command_line);
  for (int i = 0; i < MENU_ITEMS; i++) {
    char* item = command_line + i * MENU_STRIDE;
    item[0] = static_cast<char>(kMenu[i].attr);
    std::snprintf(item + 1, MENU_STRIDE - 1, "%s", tx(kMenu[i].text));
  }
  const int choice = select_menu(MENU_ITEMS, MENU_STRIDE, 56, y - 7, command_line, 1, 0,
                                 tx(TX_OP_MENU_TITLE), tx(TX_OP_MENU_SUBTITLE));
  command_line[0] = 0;
  return choice >= 1 && choice <= MENU_ITEMS ? kMenu[choice - 1].operation : 0;
}

void dir_of(int pane, char* out) {
  tree_node_path(pane, tree_cursor_node(pane), 0);
  std::snprintf(out, sizeof fileop.source_dir, "%s", path_buf);
}

// dir + "\\" + name; the paths hold any directory and name (no printf:
// this runs for every file).
void join_path(char* out, const char* dir, size_t dir_room, const char* name) {
  const size_t d = strnlen(dir, dir_room - 1), n = std::strlen(name);
  std::memcpy(out, dir, d);
  out[d] = '\\';
  std::memcpy(out + d + 1, name, n + 1);
}
static_assert(sizeof fileop.source_path >= sizeof fileop.source_dir + sizeof fileop.name);
static_assert(sizeof fileop.dest_path >= sizeof fileop.dest_dir + sizeof fileop.name);

void form_paths(int index) {
  format_entry_name(fileop.pane, index, fileop.name, 0);
  join_path(fileop.source_path, fileop.source_dir, sizeof fileop.source_dir, fileop.name);
  join_path(fileop.dest_path, fileop.dest_dir, sizeof fileop.dest_dir, fileop.name);
}

// The next file to process, -1 when none is left.
int next_file(int pane, int mark_order, int* scan) {
  const FileEntry* t = file_table[pane];
  if (mark_order) {
    for (int i = 0; i < file_count[pane]; i++)
      if (t[i].mark_order == 1) return i;
    return -1;
  }
  for (int i = *scan; i < file_count[pane]; i++)
    if (t[i].mark_order) {
      *scan = i + 1;
      return i;
    }
  return -1;
}

void after_file(int pane, int index) {
  if (index >= 0) set_mark(pane, index, 0);
  show_clock(72, 0);
  draw_file_counters();
  current_attr = ATTR_CYAN;
  draw_free_space(pane);
  reset_attr();
  // A delete frees space on its own drive only.
  if (fileop.operation != FILE_OP_DELETE || pane_drive[1 - pane] % 26 == pane_drive[pane] % 26)
    draw_free_space(1 - pane);
}

bool prepare(int operation, int flags) {
  switch (operation) {
    case FILE_OP_DELETE: return delete_prepare(flags & FILE_OP_QUIET) != 0;
    case FILE_OP_TIME: return stamp_prepare() != 0;
    case FILE_OP_ATTRIB: return attributes_prepare() != 0;
    case FILE_OP_PACK: pack_prepare(); return true;
    default: return true;
  }
}

int act(int operation, int index) {
  switch (operation) {
    case FILE_OP_DELETE: delete_file(index); break;
    case FILE_OP_TIME: stamp_file(index); break;
    case FILE_OP_ATTRIB: attributes_file(index); break;
    case FILE_OP_PACK: pack_file(index); break;
    case FILE_OP_EXECUTE: return execute_file(index);
  }
  return index;
}

// The execute loop takes its files by name: every command's refresh reads
// the list again.
constexpr int NAME_BYTES = 13;
char loop_names[FILE_CAPACITY][NAME_BYTES];

// Returns 1 when the loop ran to its end, 0 when ESC stopped it.
int process_marked(int operation, int mark_order, int y) {
  const int pane = fileop.pane;
  const int count = mark_count[pane];
  const bool by_name = operation == FILE_OP_EXECUTE;
  int scan = 0, names = 0;
  if (by_name) {
    for (int i = 0; i < file_count[pane] && names < FILE_CAPACITY; i++)
      if (file_table[pane][i].mark_order) format_entry_name(pane, i, loop_names[names++], 0);
  }
  for (int k = 0; k < count; k++) {
    int index;
    if (by_name) {
      if (k >= names) break;
      index = find_entry_name(pane, loop_names[k]);
      if (index < 0 || !file_table[pane][index].mark_order) continue;
    } else {
      index = next_file(pane, mark_order, &scan);
      if (index < 0) break;
    }
    form_paths(index);
    if (operation != FILE_OP_PACK) {
      const int old_top = file_top[pane], old_row = file_row[pane];
      file_place_cursor(pane, index, y - 1);
      // After the first file only the rows that changed are drawn (a
      // command's refresh draws the screen anew, so the execute loop
      // draws it all).
      if (k == 0 || by_name) draw_file_list();
      else file_list_step(old_top, old_row);
      if (check_escape()) return 0;
    } else {
      console_flush_paced();
    }
    index = act(operation, index);
    after_file(pane, index);
  }
  return 1;
}

void refresh(int pane, const char* cursor_name, int cursor_index, int y, int operation) {
  // A copy or a move changed the other pane's directory too.
  const int other = operation == FILE_OP_COPY || operation == FILE_OP_MOVE ? REFRESH_OTHER : 0;
  main_screen_refresh(pane, tree_cursor_node(pane),
                      REFRESH_FILES | REFRESH_KEEP_MARKS | REFRESH_STALE | REFRESH_NO_REDRAW | other);
  if (file_count[pane] == 0) return;
  int target = cursor_name[0] ? find_entry_name(pane, cursor_name) : -1;
  if (target < 0) target = cursor_index < file_count[pane] ? cursor_index : file_count[pane] - 1;
  file_place_cursor(pane, target, y - 2);
}

}  // namespace

int file_operation(int operation, int flags) {
  const int y = screen_rows / 2;
  const int pane = pane_active();
  char cursor_name[NAME_BYTES] = "";
  const int cursor_index = file_count[pane] ? file_cursor_index(pane) : 0;
  if (file_count[pane] && cursor_index < file_count[pane]) format_entry_name(pane, cursor_index, cursor_name, 0);
  if (operation == FILE_OP_MENU && key_scan != SCAN_F) return 0;
  if (file_count[pane] == 0) return 1;
  bool auto_mark = false;
  if (mark_count[pane] == 0) {
    if (state_block->file_focus != 1) return 0;
    set_mark(pane, cursor_index, 1);
    redraw_screen();
    auto_mark = true;
  }
  std::memset(&fileop, 0, sizeof fileop);
  fileop.pane = pane;
  dir_of(pane, fileop.source_dir);
  dir_of(1 - pane, fileop.dest_dir);
  int result = 0;
  bool changed = false;
  if (operation == FILE_OP_MENU) operation = choose_operation(y);
  fileop.operation = operation;
  fileop.fresh_table = (flags & FILE_OP_FRESH) ? 1 : 0;
  if (operation == FILE_OP_COPY || operation == FILE_OP_MOVE) {
    const char* word = tx(operation == FILE_OP_COPY ? TX_COPY : TX_MOVE);
    if (!fileops_copy_hook) not_implemented_box(word);
    else changed = fileops_copy_hook(operation == FILE_OP_COPY ? 0 : 1, 1) != 0;
    // Stopped on a file another program took away: the list shows what is there.
    if (!changed && fileops_copy_hook) changed = main_screen_listed_gone(pane) != 0;
  } else if (operation != FILE_OP_MENU && prepare(operation, flags)) {
    const int mark_order = operation == FILE_OP_PACK ? ask_processing_order(50, y + 2) : 0;
    changed = true;
    if (process_marked(operation, mark_order, y)) {
      if (operation == FILE_OP_PACK) pack_finish();
      result = 1;
    }
  }
  // A walk that read the table itself reads the directory again itself
  // (its next table, or the next directory): no refresh of its own.
  if (changed && !fileop.fresh_table) refresh(pane, cursor_name, cursor_index, y, operation);
  if (auto_mark && mark_count[pane] == 1 && file_count[pane]) set_mark(pane, file_cursor_index(pane), 0);
  // A quiet one is a step of a tree walk, which draws the screen for its
  // next directory itself: the list alone is brought up to date.
  if (flags & FILE_OP_QUIET) draw_file_list();
  else redraw_screen();
  key_scan = SCAN_F;
  key_char = 0x46;
  return result;
}
