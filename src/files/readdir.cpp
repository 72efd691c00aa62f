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

// The host names behind each pane's table, as long as the table is the one
// this process read (a table restored after a restart has none): marks
// follow the host files, not DOS names that a change in the directory may
// have given to other files.
struct TableHosts {
  std::string dir;              // the DOS path read
  uint64_t print = 0;           // fingerprint of the table's names
  std::vector<std::string> host;
};
TableHosts table_hosts[2];

uint64_t fingerprint(const FileEntry* t, int count) {
  uint64_t h = 1469598103934665603ull ^ (uint64_t)count;
  for (int i = 0; i < count; i++) {
    const uint8_t* name = reinterpret_cast<const uint8_t*>(&t[i]);  // base_name, extension
    for (int k = 0; k < 11; k++) h = (h ^ name[k]) * 1099511628211ull;
  }
  return h;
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
  bool cut = false, too_many = false;
  DosFind rec;
  lamps_reading(pane);
  // Without files, only the directories matter: their files are not stat'ed.
  uint8_t attr = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY;
  if (!(flags & READ_FILES)) attr |= DOS_ATTR_ONLY_DIRS;
  for (int rc = dos_find_first(path, attr, &rec);
       rc == DOS_OK; rc = dos_find_next(&rec)) {
    if ((flags & READ_INTERRUPTIBLE) && cursor_key_waiting(pane, node)) {
      show_access_lamp(LAMP_IDLE, LAMP_IDLE);
      return 0;
    }
    if (rec.attr & DOS_ATTR_DIRECTORY) {
      if (rec.name[0] == '.' || !(flags & READ_SYNC_TREE)) continue;
      int name_len = (int)strnlen(rec.name, 12);
      // Deeper or longer than a tree path may be: left out, as the scan does.
      if (child_depth > MAX_DEPTH || path_len + 1 + name_len > TREE_PATH_MAX || n >= TREE_CAPACITY) {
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
    table_hosts[pane].host = hosts;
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
    changed = tree_sync_level(pane, node, end, n);
  }
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  if (flags & READ_FILES) list_stale[pane] = 0;
  return changed;
}
