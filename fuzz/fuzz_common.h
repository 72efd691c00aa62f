// What the fuzz targets share: the large blocks in static storage, and the
// tree table's invariants, checked independently of the code under test.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/filetable.h"
#include "files/names.h"
#include "platform/headless.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "static_blocks.h"

namespace fuzz {

using namespace static_blocks;

// Once per process: the headless screen and the blocks.
inline void setup_once() {
  static bool ready = [] {
    headless_reset(25);
    attach();
    return true;
  }();
  (void)ready;
}

[[noreturn]] inline void fail(const char* what, int index) {
  fprintf(stderr, "invariant broken: %s (record %d)\n", what, index);
  abort();
}

inline bool sjis_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool sjis_trail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A directory name the program could have made: 1..12 bytes, terminated,
// whole double-byte pairs, no control byte, no forbidden character, not
// "." or "..".
inline bool tree_name_ok(const char* name) {
  size_t len = strnlen(name, 13);
  if (len == 0 || len > 12) return false;
  if (!strcmp(name, ".") || !strcmp(name, "..")) return false;
  for (size_t i = 0; i < len; i++) {
    unsigned char b = (unsigned char)name[i];
    if (sjis_lead(b)) {
      if (i + 1 >= len || !sjis_trail((unsigned char)name[i + 1])) return false;
      i++;
      continue;
    }
    if (b < 0x20 || b == 0x7F || strchr(INVALID_NAME_CHARS, b)) return false;
  }
  return true;
}

// Root first, pre-order depths 1..32 stepping down at most one level,
// valid names, every path within TREE_PATH_MAX, the terminator after the
// last record.
inline void check_tree(const TreeNode* t, int last) {
  if (last < 0 || last + 1 >= TREE_CAPACITY) fail("tree_last out of range", last);
  if (t[0].depth != 0 || strcmp(t[0].name, "\\") != 0) fail("root", 0);
  int path_len[MAX_DEPTH + 1];
  path_len[0] = 2;
  for (int i = 1; i <= last; i++) {
    int d = t[i].depth;
    if (d < 1 || d > MAX_DEPTH) fail("depth out of range", i);
    if (d > t[i - 1].depth + 1) fail("depth steps down more than one level", i);
    if (!tree_name_ok(t[i].name)) fail("name", i);
    path_len[d] = path_len[d - 1] + 1 + (int)strlen(t[i].name);
    if (path_len[d] > TREE_PATH_MAX) fail("path longer than TREE_PATH_MAX", i);
  }
  if (t[last + 1].depth != 0) fail("no terminator after tree_last", last + 1);
}

}  // namespace fuzz
