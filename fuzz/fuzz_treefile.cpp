// QVEL.DIR as it may come from a disk: any bytes.  A file that loads must
// leave a valid table, and writing that table out must read back the same.
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "tree/treefile.h"

namespace {

char text[TREE_FILE_MAX + 1];
TreeNode before[TREE_CAPACITY];

void set_example() {
  TreeNode* t = tree_table[0];
  memset(t, 0, TREE_TABLE_BYTES);
  t[0] = {0, "\\"};
  t[1] = {1, "SRC"};
  t[2] = {2, "LIB"};
  t[3] = {1, "DOC"};
  tree_last[0] = 3;
  tree_build_branches(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup_once();
  if (size > (size_t)TREE_FILE_MAX + 64) return 0;
  set_example();
  memcpy(before, tree_table[0], sizeof before);
  uint16_t last_before = tree_last[0];
  int r = tree_file_parse(0, reinterpret_cast<const char*>(data), (int)size);
  if (r != 1) {
    if (r != TREE_FILE_BROKEN) fuzz::fail("result neither loaded nor broken", r);
    if (memcmp(before, tree_table[0], sizeof before) != 0 || tree_last[0] != last_before)
      fuzz::fail("a broken file changed the tree", 0);
    return 0;
  }
  fuzz::check_tree(tree_table[0], tree_last[0]);
  memcpy(before, tree_table[0], sizeof before);
  last_before = tree_last[0];
  int len = tree_file_format(0, text);
  if (len > TREE_FILE_MAX) fuzz::fail("formatted text longer than TREE_FILE_MAX", len);
  if (tree_file_parse(0, text, len) != 1) fuzz::fail("own output does not read back", 0);
  if (tree_last[0] != last_before ||
      memcmp(before, tree_table[0], (size_t)(last_before + 2) * sizeof(TreeNode)) != 0)
    fuzz::fail("own output reads back differently", 0);
  return 0;
}
