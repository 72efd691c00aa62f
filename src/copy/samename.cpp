// Namesakes: finding them, comparing stamps, the batch question of a run
// and the per-file dialog of the decide-later mode.
#include <cstdio>
#include <cstring>

#include "copy/copy_internal.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "screen/dialog.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"

// Settles what happens when a file to copy or move meets one of the same name in the other pane's
// directory. copy_batch_question asks once for a whole run and carries out two of its answers by
// taking marks off the source list, while ask_same_name asks about a single file and only reports
// the decision. Stamps are compared as DOS words first, with host times as a tie-break at the ends
// of the range. copy_unlisted_entry and copy_unlisted_size describe an existing file the other
// pane does not list, and must be filled before ask_same_name is called with a negative
// dest_index.
FileEntry copy_unlisted_entry;
uint64_t copy_unlisted_size = 0;

namespace {

// A menu item is one attribute byte, the text and its terminating zero, so a stride of 30 leaves
// room for 28 characters and one of 20 for 18.
constexpr int BATCH_STRIDE = 30;
constexpr int ASK_STRIDE = 20;
// The bounds of the DOS stamp range: host times outside it are clamped.
constexpr uint16_t STAMP_LOW_DATE = 0x0021, STAMP_LOW_TIME = 0x0000;
// As DOS date and time words this is 31 December 2107, 23:59:58; the low pair is 1 January 1980,
// midnight.
constexpr uint16_t STAMP_HIGH_DATE = 0xFF9F, STAMP_HIGH_TIME = 0xBF7D;

const char* op_word(int operation) { return tx((operation & 1) ? TX_MOVE : TX_COPY); }

// Fixed texts come in as word with the format "%s"; texts that name the operation are the format
// themselves and take word as their argument. Longer text is cut at the stride and never runs into
// the next item.
void put_item(char* items, int stride, int i, uint8_t attr, const char* format, const char* word) {
  char* item = items + i * stride;
  item[0] = static_cast<char>(attr);
  std::snprintf(item + 1, stride - 1, format, word);
}

// 0 when s is newer, 1 when the stamps are equal, 2 when d is newer. The packed words hold the
// larger units in the higher bits, so plain integer comparison follows the calendar; the time
// counts only on equal dates.
int compare_words(const FileEntry& s, const FileEntry& d) {
  if (s.date != d.date) return s.date > d.date ? 0 : 2;
  if (s.time != d.time) return s.time > d.time ? 0 : 2;
  return 1;
}

// A clamped stamp may stand for any host time beyond the bound, so two equal ones here do not
// prove equal times.
bool at_bound(const FileEntry& e) {
  return (e.date == STAMP_LOW_DATE && e.time == STAMP_LOW_TIME) ||
         (e.date == STAMP_HIGH_DATE && e.time == STAMP_HIGH_TIME);
}

// 1 with the host time in ns, 0 with ns untouched. Eight name bytes, the dot, three extension
// bytes and the zero fill name exactly; the padding blanks are taken out only after the parts are
// joined.
int host_mtime(const char* dir, const FileEntry& e, int64_t* ns) {
  char name[13], path[DOS_PATH_MAX];
  std::memcpy(name, e.base_name, 8);
  int n = 8;
  if (e.extension[0] != ' ') {
    name[n++] = '.';
    std::memcpy(name + n, e.extension, 3);
    n += 3;
  }
  name[n] = 0;
  strip_blanks(name);
  DosFileInfo info;
  if (!dir[0] || !copy_join(path, dir, name) || dos_path_info(path, &info) != DOS_OK) return 0;
  *ns = info.mtime_ns;
  return 1;
}

// Asks the disk and not the pane's table, so a file the list does not show is found too.
bool dest_exists(const char* name) {
  char path[DOS_PATH_MAX];
  uint8_t attr;
  return copy_join(path, copy_dest_dir, name) && dos_get_attr(path, &attr) == DOS_OK;
}

// Both names are brought to the 11-byte field form in capitals, so "a.txt" equals "A.TXT". The
// twelfth byte stays zero and ends the string for str_to_upper.
bool same_name11(const char* a, const char* b) {
  char x[12] = {}, y[12] = {};
  entry_name_from_dos(a, x, x + 8);
  entry_name_from_dos(b, y, y + 8);
  str_to_upper(x);
  str_to_upper(y);
  return std::memcmp(x, y, 11) == 0;
}

// The name input of the rename answers.  1 with a usable name in
// command_line; 0 for ESC.  A name that would take an existing entry's
// place (or, for the existing file, its own name) beeps and is asked again.
int ask_new_name(int which, const char* existing_name) {
  const int r = screen_rows / 2;
  for (;;) {
    current_attr = ATTR_WHITE;
    draw_box(25, r + 4, 50, r + 6, BOX_ROUND | BOX_CLEAR);
    put_text(28, r + 4, tx(TX_NEW_NAME_LABEL));
    reset_attr();
    command_line[0] = 0;
    const int result = edit_line(28, r + 5, 0, 20, 12, 0, 0xA9);
    clear_box_inside(25, r + 4, 50, r + 6);
    if (result == EDIT_ESC) return 0;
    validate_file_name(command_line);
    // Tested after validation, so a name that is empty by then is refused just like a taken one.
    const bool taken = command_line[0] == 0 || dest_exists(command_line) ||
                       (which == 2 && same_name11(command_line, existing_name));
    if (!taken) return 1;
    beep(4);
  }
}

// The comparison box: both files as the file list shows them.
void draw_compare(int source_index, int dest_index, const char* word) {
  const int pane = pane_active();
  const int other = 1 - pane;
  const int r = screen_rows / 2;
  current_attr = ATTR_WHITE;
  draw_box(16, r - 7, 62, r - 4, BOX_ROUND | BOX_CLEAR);
  put_text(22, r - 7, tx(TX_COMPARE_TITLE));
  char label[16];
  std::snprintf(label, sizeof label, "%s%s", word, tx(TX_SOURCE_SUFFIX));
  put_text(18, r - 6, label);
  draw_file_line(pane, source_index, 26, r - 6, 0);
  std::snprintf(label, sizeof label, "%s%s", word, tx(TX_DEST_SUFFIX));
  put_text(18, r - 5, label);
  if (dest_index >= 0) {
    draw_file_line(other, dest_index, 26, r - 5, 0);
  } else {
    // A file the list does not show: drawn from a spare slot of the table.
    const int slot = file_count[other] < FILE_CAPACITY ? file_count[other] : FILE_CAPACITY - 1;
    // In a full table the slot is the last listed file, so its entry and size must be put back
    // after drawing. The exact-size array may be null for a pane, hence the test before each
    // access.
    const FileEntry kept = file_table[other][slot];
    const uint64_t kept_size = file_exact_size[other] ? file_exact_size[other][slot] : 0;
    file_table[other][slot] = copy_unlisted_entry;
    if (file_exact_size[other]) file_exact_size[other][slot] = copy_unlisted_size;
    draw_file_line(other, slot, 26, r - 5, 0);
    file_table[other][slot] = kept;
    if (file_exact_size[other]) file_exact_size[other][slot] = kept_size;
  }
  reset_attr();
}

}  // namespace

// Returns the index plus one, so that 0 can mean no namesake; a caller must subtract one before
// indexing the table.
int find_same_name(int source_pane, int source_index) {
  const FileEntry& s = file_table[source_pane][source_index];
  const int other = 1 - source_pane;
  for (int i = 0; i < file_count[other]; i++) {
    const FileEntry& d = file_table[other][i];
    if (std::memcmp(s.base_name, d.base_name, 8) == 0 && std::memcmp(s.extension, d.extension, 3) == 0)
      return i + 1;
  }
  return 0;
}

int copy_compare_entries(int source_index, const FileEntry& dest) {
  const FileEntry& s = file_table[pane_active()][source_index];
  const int r = compare_words(s, dest);
  // A result of 1 means both stamps are identical, so testing s alone covers dest as well.
  if (r != 1 || !at_bound(s)) return r;
  // Both clamped to the same end of the range: the host times decide.
  int64_t a, b;
  // If either host time cannot be had, the files count as equally old.
  if (!host_mtime(copy_source_dir, s, &a) || !host_mtime(copy_dest_dir, dest, &b)) return 1;
  return a > b ? 0 : a < b ? 2 : 1;
}

// copy_compare_entries takes its source from the active pane, so for the other pane only the DOS
// words are compared.
int compare_stamps(int source_pane, int source_index, int dest_index) {
  if (source_pane == pane_active()) return copy_compare_entries(source_index, file_table[1 - source_pane][dest_index]);
  return compare_words(file_table[source_pane][source_index], file_table[1 - source_pane][dest_index]);
}

int copy_batch_question(int count, int operation) {
  const int pane = pane_active();
  const int r = screen_rows / 2;
  show_face(FACE_WHICH);
  char items[4 * BATCH_STRIDE] = {};
  const char* word = op_word(operation);
  put_item(items, BATCH_STRIDE, 0, ATTR_YELLOW, "%s", tx(TX_SAME_OVERWRITE_ALL));
  put_item(items, BATCH_STRIDE, 1, ATTR_CYAN, "%s", tx(TX_SAME_NEWER_ONLY));
  put_item(items, BATCH_STRIDE, 2, ATTR_WHITE, "%s", tx(TX_SAME_DECIDE_LATER));
  put_item(items, BATCH_STRIDE, 3, ATTR_WHITE, tx(TX_SAME_SKIP_ALL), word);
  char subtitle[40];
  std::snprintf(subtitle, sizeof subtitle, tx(TX_SAME_COUNT), count);
  current_attr = ATTR_YELLOW;
  const int choice = select_menu(4, BATCH_STRIDE, 47, r - 2, items, 2, MENU_ROUND, tx(TX_SAME_TITLE), subtitle);
  reset_attr();
  if (choice == 0) return 0;
  // Only marked files that have a namesake lose their mark; the rest stay in the run. The other
  // answers leave the marks as they are.
  if (choice == NEWER_ONLY || choice == SKIP_ALL) {
    for (int i = 0; i < file_count[pane]; i++) {
      if (!is_marked(pane, i)) continue;
      int index;
      FileEntry entry;
      uint64_t size;
      if (!copy_find_namesake(i, &index, &entry, &size)) continue;
      // Equal stamps give 1 and are unmarked too: a source stays only when it is strictly newer.
      if (choice == SKIP_ALL || copy_compare_entries(i, entry) != 0) set_mark(pane, i, 0);
    }
    draw_file_list();
  }
  return choice;
}

// ESC goes back one level: from the name input to the source-or-existing menu, from there to the
// main menu, and from there to SAME_CANCEL. After a rename answer the accepted name is in
// command_line.
int ask_same_name(int source_index, int dest_index, int operation) {
  const int pane = pane_active();
  const int other = 1 - pane;
  const int r = screen_rows / 2;
  const char* word = op_word(operation);
  // Everything the dialog may draw on: the comparison box and both menus
  // above, the name input below.
  static uint8_t saved[47 * 14 * 4];
  // Columns 16 to 62 and rows r - 7 to r + 6 make the 47 by 14 cells of the buffer. With 25 rows r
  // is 12 and rows 5 to 18 are saved; on a low screen the range is clipped to its edges.
  const int top = r - 7 < 0 ? 0 : r - 7;
  const int bottom = r + 6 >= screen_rows ? screen_rows - 1 : r + 6;
  const int have = save_rect(16, top, 62, bottom, saved);

  draw_compare(source_index, dest_index, word);

  char main_items[3 * ASK_STRIDE] = {};
  put_item(main_items, ASK_STRIDE, 0, ATTR_YELLOW, "%s", tx(TX_ASK_OVERWRITE));
  put_item(main_items, ASK_STRIDE, 1, ATTR_WHITE, "%s", tx(TX_ASK_RENAME));
  put_item(main_items, ASK_STRIDE, 2, 0x61, tx(TX_ASK_SKIP), word);
  char which_items[2 * ASK_STRIDE] = {};
  put_item(which_items, ASK_STRIDE, 0, ATTR_YELLOW, tx(TX_WHICH_SOURCE), word);
  put_item(which_items, ASK_STRIDE, 1, ATTR_GREEN, tx(TX_WHICH_DEST), word);

  char existing[13];
  const FileEntry& d = dest_index >= 0 ? file_table[other][dest_index] : copy_unlisted_entry;
  {
    FileEntry tmp = d;
    std::memcpy(existing, tmp.base_name, 8);
    int n = 8;
    if (tmp.extension[0] != ' ') {
      existing[n++] = '.';
      std::memcpy(existing + n, tmp.extension, 3);
      n += 3;
    }
    existing[n] = 0;
    strip_blanks(existing);
  }

  int result = SAME_CANCEL;
  int main_initial = 3;
  for (bool done = false; !done;) {
    current_attr = ATTR_GREEN;
    const int choice = select_menu(3, ASK_STRIDE, 19, r - 3, main_items, main_initial, MENU_ROUND, nullptr, nullptr);
    reset_attr();
    if (choice == 0) { result = SAME_CANCEL; break; }
    if (choice == 1) { result = SAME_OVERWRITE; break; }
    if (choice == 3) { result = SAME_SKIP; break; }
    main_initial = 2;
    int which_initial = 1;
    for (;;) {
      current_attr = ATTR_WHITE;
      const int which = select_menu(2, ASK_STRIDE, 28, r, which_items, which_initial, MENU_ROUND, tx(TX_WHICH_TITLE), nullptr);
      reset_attr();
      if (which == 0) break;  // back to the main menu
      // ESC in the name input reopens this menu on the item just chosen.
      which_initial = which;
      if (ask_new_name(which, existing)) {
        result = which == 1 ? SAME_RENAME_COPY : SAME_RENAME_EXISTING;
        done = true;
        break;
      }
    }
    // The menus drew over the box's surroundings: put them back.
    if (!done && have) restore_rect(16, top, 62, bottom, saved);
    // The saved area dates from before the comparison box, so restoring it wiped the box as well.
    if (!done) draw_compare(source_index, dest_index, word);
  }
  if (have) restore_rect(16, top, 62, bottom, saved);
  return result;
}
