/*
 * Keeps a pane's path in state_block, its node in current_node and the DOS current directory in
 * step. set_pane_dir goes from a tree node to the path and DOS; open_path_in_tree goes from a path
 * to a node, reading directories on the way. remember_drive_dir and restore_drive_dir carry a path
 * per pane and drive across drive changes. tree_node_path leaves its result in the shared
 * path_buf, which is copied out at once.
 */
#include <cstdio>
#include <cstring>

#include "files/filetable.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "tree/treewin.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace {

// Paths longer than a pane path are cut, never overrun.
void copy_path(char* dst, const char* src) {
  size_t n = strnlen(src, PANE_PATH_BYTES - 1);
  memcpy(dst, src, n);
  dst[n] = 0;
}

// FNV-1a of the drive's host directory; never 0, so that a cleared
// block matches no drive.
uint32_t root_hash(int drive) {
  const char* root = drive_host_root(drive);
  uint32_t h = 2166136261u;
  for (const char* p = root ? root : ""; *p; p++) h = (h ^ (uint8_t)*p) * 16777619u;
  return h ? h : 1;
}

}  // namespace

void read_drive_cwd(int pane, char* buffer) {
  char cwd[DOS_CWD_MAX + 1] = "";
  int drive = pane_drive[pane];
  if (dos_getcwd(drive, cwd) != DOS_OK) cwd[0] = 0;
  // A pane path holds 63 bytes; DOS keeps its current directories shorter.
  buffer[0] = (char)('A' + drive);
  buffer[1] = ':';
  buffer[2] = '\\';
  // The 4 covers the three bytes of the drive prefix and the closing zero.
  size_t n = strnlen(cwd, PANE_PATH_BYTES - 4);
  memcpy(buffer + 3, cwd, n);
  buffer[3 + n] = 0;
}

void enter_pane_dir(int pane) { dos_chdir(state_block->pane_path[pane]); }

void set_pane_dir(int pane, int node) {
  tree_node_path(pane, node, PATH_ROOT_SLASH);
  copy_path(state_block->pane_path[pane], path_buf);
  current_node[pane] = (uint16_t)node;
  enter_pane_dir(pane);
  if (panes_same_drive()) {
    int other = 1 - pane;
    // Uses path_buf a second time, so nothing called since tree_node_path may overwrite it.
    copy_path(state_block->pane_path[other], path_buf);
    current_node[other] = (uint16_t)node;
    enter_pane_dir(other);
  }
}

void remember_drive_dir(int pane) {
  if (!tree_table[pane] || !state_block || pane_drive[pane] >= DRIVE_LETTERS) return;
  int drive = pane_drive[pane];
  uint32_t hash = root_hash(drive);
  // The hash is kept per drive, not per pane, so a changed host directory drops both panes'
  // remembered paths.
  if (state_block->drive_root_hash[drive] != hash) {
    state_block->drive_dirs[0][drive][0] = state_block->drive_dirs[1][drive][0] = 0;
    state_block->drive_root_hash[drive] = hash;
  }
  tree_node_path(pane, tree_cursor_node(pane), PATH_ROOT_SLASH);
  copy_path(state_block->drive_dirs[pane][drive], path_buf);
}

void restore_drive_dir(int pane) {
  char path[PANE_PATH_BYTES];
  int drive = pane_drive[pane] % DRIVE_LETTERS;
  const char* remembered = state_block->drive_dirs[pane][drive];
  if (remembered[0] && state_block->drive_root_hash[drive] == root_hash(drive))
    copy_path(path, remembered);
  else
    read_drive_cwd(pane, path);
  open_path_in_tree(pane, path);
}

int open_path_in_tree(int pane, const char* path) {
  char walk[PANE_PATH_BYTES];
  copy_path(walk, path);
  int node = 0;
  // Starts behind the drive prefix and cuts the path at each backslash, so that a level is read
  // before the next is looked up. For A:\SRC\LIB the loop handles A:\SRC, and the code after it
  // the full path.
  for (int i = 3; i < PANE_PATH_BYTES - 1 && walk[i]; i++) {
    if (walk[i] != '\\') continue;
    walk[i] = 0;
    node = tree_find_path(pane, walk);
    read_directory(pane, node, READ_SYNC_TREE);
    walk[i] = '\\';
  }
  node = tree_find_path(pane, walk);
  read_directory(pane, node, READ_SYNC_TREE);
  tree_show_node(pane, node);
  return node;
}

void reopen_drive_cwd(int pane) {
  char path[PANE_PATH_BYTES];
  read_directory(pane, 0, READ_SYNC_TREE);
  read_drive_cwd(pane, path);
  int node = open_path_in_tree(pane, path);
  current_node[pane] = (uint16_t)node;
  if (panes_same_drive()) current_node[1 - pane] = (uint16_t)node;
}
