// The file and tree tables in static storage, both panes on drive A: at
// the root, over the temporary drives of the DOS fixture.
#pragma once
#include <cstring>

#include "files/filetable.h"
#include "platform/dos_test_fixture.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "static_blocks.h"

namespace files_fixture {
using namespace static_blocks;
}  // namespace files_fixture

class FilesTest : public DosTemp {
 protected:
  void SetUp() override {
    DosTemp::SetUp();
    using namespace files_fixture;
    headless_reset(25);
    screen_rows = 25;
    attach();
    state_reset();
    strcpy(state.pane_path[0], "A:\\");
    strcpy(state.pane_path[1], "A:\\");
    pane_drive[1] = 1;  // the other pane elsewhere, so nothing is shared
    cluster_bytes[0] = 1024;
  }

  // Puts entries named like "A.TXT" with the given sizes into pane 0.
  static void fill(std::initializer_list<std::pair<const char*, uint64_t>> entries) {
    int i = 0;
    for (auto& [name, size] : entries) {
      FileEntry& e = file_table[0][i];
      memset(&e, 0, sizeof e);
      entry_name_from_dos(name, e.base_name, e.extension);
      e.size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)size;
      file_exact_size[0][i] = size;
      i++;
    }
    file_count[0] = (uint16_t)i;
    mark_count[0] = 0;
    marked_bytes[0] = 0;
  }

  static std::vector<int> orders(int pane = 0) {
    std::vector<int> out;
    for (int i = 0; i < file_count[pane]; i++) out.push_back(file_table[pane][i].mark_order);
    return out;
  }

  static std::string name_of(int pane, int i) {
    char buf[16];
    return format_entry_name(pane, i, buf, 0);
  }
};
