// Delete of the marked files, with the confirmation and the read-only
// question, and the check every changing step makes first: the file is
// still the one that was listed.
#include <cstdio>
#include <cstring>

#include "fileops/fileops.h"
#include "fileops/fileops_internal.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"

namespace {

constexpr int RO_ITEM_STRIDE = 20;

// Which marked file is read-only, from the top; -1 when none.
int first_marked_read_only(int pane) {
  for (int i = 0; i < file_count[pane]; i++)
    if (is_marked(pane, i) && is_read_only(pane, i)) return i;
  return -1;
}

int ask_read_only(int y) {
  info_box(tx(TX_READ_ONLY_FOUND));
  char items[2 * RO_ITEM_STRIDE] = {};
  items[0] = static_cast<char>(ATTR_CYAN);
  std::memcpy(items + 1, tx(TX_READ_ONLY_KEEP), std::strlen(tx(TX_READ_ONLY_KEEP)));
  items[RO_ITEM_STRIDE] = static_cast<char>(ATTR_RED);
  std::memcpy(items + RO_ITEM_STRIDE + 1, tx(TX_READ_ONLY_DELETE), std::strlen(tx(TX_READ_ONLY_DELETE)));
  return select_menu(2, RO_ITEM_STRIDE, 49, y + 1, items, 2, MENU_NO_ESC, nullptr,
                     tx(TX_READ_ONLY_TITLE)) == 2;
}

}  // namespace

int fileop_entry_unchanged(int index) {
  const int pane = fileop.pane;
  DosFileId now;
  if (dos_identity(fileop.source_path, &now) != DOS_OK) return 0;
  DosFileId listed;
  if (file_entry_identity(pane, index, &listed)) return dos_same_file(listed, now) ? 1 : 0;
  // A table this process did not read (restored after a restart): the
  // size and the stamp must still be the listed ones.
  DosFind rec;
  if (dos_find_first(fileop.source_path, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &rec) != DOS_OK) return 0;
  const FileEntry& e = file_table[pane][index];
  return rec.date == e.date && rec.time == e.time && dos_find_size(&rec) == file_entry_size(pane, index);
}

int delete_prepare(int quiet) {
  const int y = screen_rows / 2;
  if (!quiet) {
    draw_box(49, y - 3, 69, y, BOX_THICK | BOX_CLEAR);
    beep(1);
    put_text(51, y - 2, tx(TX_DELETE_CONFIRM));
    if (ask_yes_no(52, y, ASK_ESC) != 1) return 0;
  }
  // Each delete reaches its directory afresh (a tree walk's next table
  // may meet a link where the directory was), but for a walk's table read
  // just after it checked and entered the directory.
  if (!fileop.fresh_table) dos_walk_release();
  fileop.allow_read_only = 0;
  if (first_marked_read_only(fileop.pane) >= 0) fileop.allow_read_only = ask_read_only(y) ? 1 : 0;
  show_face(FACE_DELETING);
  return 1;
}

void delete_file(int index) {
  const int pane = fileop.pane;
  show_access_lamp(pane == 0 ? LAMP_WRITE : LAMP_IDLE, pane == 1 ? LAMP_WRITE : LAMP_IDLE);
  const bool read_only = is_read_only(pane, index);
  if (read_only && !fileop.allow_read_only) {
    show_access_lamp(LAMP_IDLE, LAMP_IDLE);
    return;
  }
  // The entry the list was read from, by its host name: a file replaced
  // since is not the one the user chose, and no DOS name is looked up in a
  // directory that every delete changes.  A tree walk keeps the directory
  // open from one file to the next.
  char dir[sizeof fileop.source_dir + 2];
  size_t n = strnlen(fileop.source_dir, sizeof fileop.source_dir - 1);
  std::memcpy(dir, fileop.source_dir, n);
  if (n <= 2) dir[n++] = '\\';  // "A:" is the root
  dir[n] = '\0';
  DosFileId listed;
  const char* host = file_entry_listed(pane, index, &listed);
  const bool known = host != nullptr;
  int err;
  if (known && !read_only && fileop.fresh_table) {
    // Listed a moment ago as a file that may go: the removal alone.
    err = dos_unlink_in_walk(dir, host, &listed);
  } else if (known && !read_only) {
    err = dos_delete_in_walk(dir, host, &listed);
  } else if (!fileop_entry_unchanged(index)) {
    err = DOS_ERR_FILE_NOT_FOUND;
  } else {
    // A link shows its target's read-only bit, but goes by itself: the
    // target, which the user did not choose, keeps its attributes.
    const bool unlock = read_only && dos_link_kind(fileop.source_path) == DOS_NOT_LINK;
    uint8_t old_attributes = 0;
    const bool had_attributes = unlock && dos_get_attr(fileop.source_path, &old_attributes) == DOS_OK;
    if (unlock) dos_set_attr(fileop.source_path, DOS_ATTR_ARCHIVE);
    err = known ? dos_delete_listed(dir, host, nullptr) : dos_delete(fileop.source_path);
    // Refused anyway: the file keeps what it had, read-only included.
    if (err != DOS_OK && had_attributes)
      dos_set_attr(fileop.source_path, old_attributes & (DOS_ATTR_READ_ONLY | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE));
  }
  if (err != DOS_ERR_FILE_NOT_FOUND) {
    const int drive = pane_drive[pane] % 26;
    const uint32_t cluster = cluster_bytes[drive];
    if (cluster != 0) free_clusters[drive] += round_to_cluster(file_entry_size(pane, index), cluster) / cluster;
  }
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
}
