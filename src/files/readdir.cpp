// Reading a directory into a pane's file table and, with the same search,
// bringing the tree level of that directory up to date.
#include <cstring>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "tree/tree.h"
#include "tree/treefile.h"

namespace {

// The work lists; one read at a time, so they need not be allocated per
// read (and cannot fail).
TreeNode dir_list[TREE_CAPACITY];
FileEntry entries[FILE_CAPACITY];
uint64_t sizes[FILE_CAPACITY];
std::vector<std::string> hosts;
std::vector<DosFileId> ids;

// The host names behind each pane's table, as long as the table is the one
// this process read (a table restored after a restart has none): marks
// follow the host files, not DOS names that a change in the directory may
// have given to other files.
struct TableHosts {
  std::string dir;              // the DOS path read
  uint64_t print = 0;           // fingerprint of the table's names
  std::vector<std::string> host;
  std::vector<DosFileId> id;    // device and inode of each, as listed
};
TableHosts table_hosts[2];

// The window of each pane's list: only the files after this 8+3 name.
char window_after[2][11];
bool window_on[2];

uint64_t fingerprint(const FileEntry* t, int count) {
  uint64_t h = 1469598103934665603ull ^ (uint64_t)count;
  for (int i = 0; i < count; i++) {
    const uint8_t* name = reinterpret_cast<const uint8_t*>(&t[i]);  // base_name, extension
    for (int k = 0; k < 11; k++) h = (h ^ name[k]) * 1099511628211ull;
  }
  return h;
}

// While the start-up reads (read_once_begin .. read_once_end) the disk is
// read once: a level already synchronised is not read again, and a pane
// showing the directory the other pane has just read takes its table.
struct ReadOnce {
  bool on = false;
  std::vector<std::string> synced;  // DOS paths of the levels synchronised
  std::string files[2];             // the directory each pane's table was read from
};
ReadOnce read_once;

bool read_once_synced(const std::string& dir) {
  return std::find(read_once.synced.begin(), read_once.synced.end(), dir) != read_once.synced.end();
}

// The other pane's table, read in this period from the same directory,
// into the work lists as a read would have left them; the count, or -1.
int take_other_table(int pane, const std::string& dir, uint64_t* total) {
  int other = 1 - pane;
  if (!read_once.on || read_once.files[other] != dir || !read_once_synced(dir)) return -1;
  const TableHosts& th = table_hosts[other];
  int count = file_count[other];
  if (th.dir != dir || (int)th.host.size() != count) return -1;
  memcpy(entries, file_table[other], sizeof(FileEntry) * (size_t)count);
  *total = 0;
  for (int i = 0; i < count; i++) {
    entries[i].mark_order = 0;
    sizes[i] = file_exact_size[other] ? file_exact_size[other][i] : file_table[other][i].size;
    *total += sizes[i];
  }
  hosts = th.host;
  ids = th.id.size() == th.host.size() ? th.id : std::vector<DosFileId>(th.host.size());
  return count;
}

// A waiting key that moves the tree cursor away from this node.
bool cursor_key_waiting(int pane, int node) {
  uint16_t key = bios_key(1);
  if (!key) return false;
  uint16_t scan = key >> 8;
  if ((scan == SCAN_UP || scan == SCAN_ROLL_DOWN) && node != 0) return true;
  if ((scan == SCAN_DOWN || scan == SCAN_ROLL_UP) && node != tree_last[pane]) return true;
  return scan == SCAN_LEFT || scan == SCAN_RIGHT;
}

void lamps_reading(int pane) { show_access_lamp(pane == 0 ? LAMP_READ : LAMP_IDLE, pane == 1 ? LAMP_READ : LAMP_IDLE); }

// An alias (NAME~N) can pass to another file when the directory changes;
// without the host names, such a mark is carried only when size and
// stamp say it is still the same file.
bool same_file_by_name(const FileEntry& o, uint64_t old_size, const FileEntry& e, uint64_t size) {
  if (!memchr(o.base_name, '~', 8)) return true;
  return old_size == size && o.date == e.date && o.time == e.time;
}

// The marks of the old table carried to the new entries (by host name when
// known, else by name), in their old order and numbered densely from 1.
void carry_marks(int pane, int count, const std::string& dir) {
  int old_count = file_count[pane];
  const FileEntry* old = file_table[pane];
  int m = mark_count[pane];
  std::vector<int> by_order((size_t)m + 1, -1);
  for (int i = 0; i < old_count; i++)
    if (old[i].mark_order >= 1 && old[i].mark_order <= m) by_order[old[i].mark_order] = i;
  std::vector<int> sorted((size_t)count);
  for (int i = 0; i < count; i++) sorted[i] = i;
  auto name_less = [](const FileEntry& a, const FileEntry& b) { return memcmp(a.base_name, b.base_name, 11) < 0; };
  std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return name_less(entries[a], entries[b]); });
  const TableHosts& th = table_hosts[pane];
  bool by_host = th.dir == dir && (int)th.host.size() == old_count && th.print == fingerprint(old, old_count);
  std::unordered_map<std::string, int> new_index;
  if (by_host)
    for (int i = 0; i < count; i++) new_index.emplace(hosts[i], i);
  mark_count[pane] = 0;
  marked_bytes[pane] = 0;
  uint32_t cluster = cluster_bytes[pane_drive[pane]];
  for (int k = 1; k <= m; k++) {
    if (by_order[k] < 0) continue;
    const FileEntry& o = old[by_order[k]];
    int found;
    if (by_host) {
      auto h = new_index.find(th.host[by_order[k]]);
      if (h == new_index.end()) continue;
      found = h->second;
    } else {
      auto it = std::lower_bound(sorted.begin(), sorted.end(), o,
                                 [&](int i, const FileEntry& key) { return name_less(entries[i], key); });
      if (it == sorted.end() || memcmp(entries[*it].base_name, o.base_name, 11) != 0) continue;
      found = *it;
      if (!same_file_by_name(o, file_entry_size(pane, by_order[k]), entries[found], sizes[found])) continue;
    }
    FileEntry& e = entries[found];
    if (e.mark_order) continue;
    e.mark_order = ++mark_count[pane];
    marked_bytes[pane] += round_to_cluster(sizes[found], cluster);
  }
}

// Compares the collected child list with the node's present subtree and
// puts it in when it differs.
int tree_sync_level(int pane, int node, int end, int n) {
  const TreeNode* t = tree_table[pane];
  // Compare only what the table can hold: a level of a tree that was cut
  // at the table's size would otherwise differ on every read.
  int room = tree_subtree_room(pane, node);
  if (n > room) {
    n = room;
    tree_note_incomplete(pane);
  }
  bool same = end - node - 1 == n;
  for (int i = 0; same && i < n; i++) {
    const TreeNode& a = t[node + 1 + i];
    same = a.depth == dir_list[i].depth && strncmp(a.name, dir_list[i].name, sizeof a.name) == 0;
  }
  if (same) return 0;
  tree_replace_subtree(pane, node, dir_list, n);
  tree_build_branches(pane);
  tree_share(pane, 0);
  tree_file_write(pane, 0);
  tree_refind_current();
  return 1;
}

}  // namespace

int file_entry_identity(int pane, int index, DosFileId* id) {
  const TableHosts& th = table_hosts[pane & 1];
  const int count = file_count[pane & 1];
  if (index < 0 || index >= count || (int)th.id.size() != count || (int)th.host.size() != count) return 0;
  if (th.print != fingerprint(file_table[pane & 1], count)) return 0;
  *id = th.id[(size_t)index];
  return 1;
}

const char* file_entry_host_name(int pane, int index) {
  DosFileId id;
  if (!file_entry_identity(pane, index, &id)) return nullptr;
  return table_hosts[pane & 1].host[(size_t)index].c_str();
}

const char* file_entry_listed(int pane, int index, DosFileId* id) {
  if (!file_entry_identity(pane, index, id)) return nullptr;
  return table_hosts[pane & 1].host[(size_t)index].c_str();
}

int read_directory(int pane, int node, int flags) {
  if (!(flags & READ_IF_STALE)) list_stale[pane] = 2;
  int end = tree_subtree_end(pane, node);
  uint64_t total = 0;
  if ((flags & READ_FILES) && list_stale[pane] == 0) return 0;

  const TreeNode* tree = tree_table[pane];
  int child_depth = tree[node].depth + 1;
  tree_node_path(pane, node, 0);
  char path[sizeof path_buf + 4];
  int path_len = (int)strlen(path_buf);
  memcpy(path, path_buf, (size_t)path_len);
  memcpy(path + path_len, "\\*.*", 5);
  std::string dir_path(path_buf);
  int n = 0, count = 0;
  hosts.clear();
  ids.clear();
  bool cut = false, deep = false, too_many = false;
  int taken = -1;
  if (read_once.on && (flags & READ_SYNC_TREE) && read_once_synced(dir_path)) {
    if (!(flags & READ_FILES)) return 0;
    if (!((flags & READ_KEEP_MARKS) && mark_count[pane] != 0)) taken = take_other_table(pane, dir_path, &total);
    if (taken >= 0) {
      count = taken;
      too_many = list_incomplete[1 - pane] != 0;
      flags &= ~READ_SYNC_TREE;
    }
  }
  DosFind rec;
  lamps_reading(pane);
  // Without files, only the directories matter: their files are not stat'ed.
  uint8_t attr = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  if (!(flags & READ_FILES)) attr |= DOS_ATTR_ONLY_DIRS;
  // A linked directory is a node of its own but never walked below: it may
  // lead back up the tree (a -> .), which would grow it at every visit.
  const int link = node != 0 ? dos_link_kind(dir_path.c_str()) : DOS_NOT_LINK;
  const int first = taken >= 0 ? DOS_ERR_NO_MORE_FILES : dos_find_first(path, attr, &rec);
  if (first == DOS_ERR_ACCESS_DENIED) {
    // Not "no files": the tree and the marks stay as they were.
    if (flags & READ_FILES) {
      list_unreadable[pane] = link == DOS_LINK_OUTSIDE ? LIST_OUTSIDE : LIST_DENIED;
      if (!(flags & READ_KEEP_MARKS) || table_hosts[pane].dir != dir_path) {
        file_count[pane] = 0;
        mark_count[pane] = 0;
        marked_bytes[pane] = total_bytes[pane] = 0;
        list_incomplete[pane] = 0;
        file_row[pane] = 1;
        file_top[pane] = 0;
        table_hosts[pane] = TableHosts();
      }
      list_stale[pane] = 0;
    }
    show_access_lamp(LAMP_IDLE, LAMP_IDLE);
    return 0;
  }
  if (flags & READ_FILES) list_unreadable[pane] = LIST_READ;
  for (int rc = first; rc == DOS_OK; rc = dos_find_next(&rec)) {
    if ((flags & READ_INTERRUPTIBLE) && cursor_key_waiting(pane, node)) {
      show_access_lamp(LAMP_IDLE, LAMP_IDLE);
      return 0;
    }
    if (rec.attr & DOS_ATTR_DIRECTORY) {
      if (rec.name[0] == '.' || !(flags & READ_SYNC_TREE) || link) continue;
      int name_len = (int)strnlen(rec.name, 12);
      // Deeper or longer than a tree path may be: left out, as the scan does.
      if (child_depth > MAX_DEPTH || path_len + 1 + name_len > TREE_PATH_MAX) {
        deep = true;
        continue;
      }
      if (n >= TREE_CAPACITY) {
        cut = true;
        continue;
      }
      TreeNode* d = &dir_list[n++];
      memset(d, 0, sizeof *d);
      d->depth = (uint8_t)child_depth;
      memcpy(d->name, rec.name, (size_t)name_len);
      // An existing child keeps its present descendants.
      for (int i = node + 1; i < end; i++) {
        if (tree[i].depth != child_depth || strncmp(tree[i].name, d->name, sizeof d->name) != 0) continue;
        for (int j = i + 1; j < end && tree[j].depth > child_depth; j++) {
          if (n >= TREE_CAPACITY) {
            cut = true;
            break;
          }
          dir_list[n++] = tree[j];
        }
        break;
      }
      continue;
    }
    if (!(flags & READ_FILES)) continue;
    if (window_on[pane & 1]) {
      char name11[11];
      entry_name_from_dos(rec.name, name11, name11 + 8);
      if (memcmp(name11, window_after[pane & 1], 11) <= 0) continue;
    }
    if (count >= FILE_CAPACITY) {
      too_many = true;
      // The table is full: the rest matters only for the tree level.
      if (!(flags & READ_SYNC_TREE)) break;
      dos_find_only_directories(&rec);
      continue;
    }
    FileEntry& e = entries[count];
    entry_name_from_dos(rec.name, e.base_name, e.extension);
    if (!mask_matches(state_block->pane_mask[pane], e.base_name, e.extension)) continue;
    uint64_t size = dos_find_size(&rec);
    e.size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)size;
    e.date = rec.date;
    e.time = rec.time;
    e.attributes = rec.attr;
    e.mark_order = 0;
    sizes[count] = size;
    hosts.push_back(dos_find_host_name());
    ids.push_back(dos_find_identity());
    total += size;
    count++;
  }

  if (flags & READ_FILES) {
    if ((flags & READ_KEEP_MARKS) && mark_count[pane] != 0) {
      carry_marks(pane, count, dir_path);
    } else {
      mark_count[pane] = 0;
      marked_bytes[pane] = 0;
    }
    memcpy(file_table[pane], entries, sizeof(FileEntry) * (size_t)count);
    if (file_exact_size[pane]) memcpy(file_exact_size[pane], sizes, sizeof(uint64_t) * (size_t)count);
    file_count[pane] = (uint16_t)count;
    total_bytes[pane] = total;
    table_hosts[pane].dir = dir_path;
    // The work lists are cleared before every read: handed over, not copied.
    table_hosts[pane].host = std::move(hosts);
    table_hosts[pane].id = std::move(ids);
    table_hosts[pane].print = fingerprint(file_table[pane], count);
    list_incomplete[pane] = too_many ? 1 : 0;
    int cursor = file_cursor_index(pane);
    int preferred = screen_rows - 9;
    if (count == 0) {
      file_row[pane] = 1;
      file_top[pane] = 0;
    } else if (cursor >= count) {
      file_place_cursor(pane, count - 1, preferred);
    }
    if (file_row[pane] > preferred) file_place_cursor(pane, file_cursor_index(pane), preferred);
  }
  int changed = 0;
  if (flags & READ_SYNC_TREE) {
    if (cut) tree_note_incomplete(pane);
    if (deep) tree_note_too_deep(pane);
    changed = tree_sync_level(pane, node, end, n);
    if (read_once.on && !read_once_synced(dir_path)) read_once.synced.push_back(dir_path);
  }
  if (read_once.on && (flags & READ_FILES)) read_once.files[pane] = dir_path;
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  if (flags & READ_FILES) list_stale[pane] = 0;
  return changed;
}

void read_window_after(int pane, const char* name11) {
  window_on[pane & 1] = name11 != nullptr;
  if (name11) memcpy(window_after[pane & 1], name11, 11);
}

void read_once_begin() {
  read_once = ReadOnce();
  read_once.on = true;
}

void read_once_end() { read_once = ReadOnce(); }

void read_once_level_known(int pane, int node) {
  if (!read_once.on) return;
  tree_node_path(pane, node, 0);
  std::string dir(path_buf);
  if (!read_once_synced(dir)) read_once.synced.push_back(dir);
}
