/*
 * Tests EMS use on an emulated machine: the program's state and file tables kept in its pages, the
 * allocation and mapping of pages, and the refusal of stores that do not fit. The tests build a
 * machine with new_machine and a page count before they use EMS, and a second call in one test
 * plays a later launcher. What passes from one launcher to the next is the state file under the
 * run directory, which ems_machine_publish writes and ems_init gets back. Messages on the screen
 * collect in seen, which a test clears when it looks for one more than once.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "files/filetable.h"
#include "startup/machine_fixture.h"

using machine_fixture::Machine;
using machine_fixture::seen;

namespace {

class Ems : public Machine {
 public:
  std::string state_file() { return root + "/run/" + EMS_STATE_FILE; }

  // One whole run of QVL.EXE under a launcher as far as EMS goes: the
  // start's attach, a change of settings, the normal exit's save and the
  // launcher's publishing.
  int run_once(void (*change)(StateBlock*)) {
    int used = ems_init();
    if (!used) {
      // Without EMS the block is filled with defaults, so the change and the save that follow
      // still have a valid state block to work on.
      ems_handle = 0;
      init_state_defaults();
    }
    if (change) change(state_block);
    // Save before publish: the save cuts the handle to one page, as ShrinkAtExitKeepsOnePage
    // shows, and that is what gets published.
    shutdown_save_state();
    ems_machine_publish(EMS_HANDLE_NAME, STATE_VERSION_TAG);
    return used;
  }

  void write_state_file(const char* tag, size_t bytes) {
    std::string page(bytes, '\0');
    // Copies the tag with its terminator, or only the first bytes of it when the file is too short
    // to hold both. For "Qvel1.05" in a whole page that is 9 bytes, and the rest of the page stays
    // zero.
    memcpy(page.data(), tag, strlen(tag) + 1 < bytes ? strlen(tag) + 1 : bytes);
    // The mode counts only when open creates the file; an existing file keeps the mode it had.
    int f = open(state_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // ASSERT leaves only this helper: the test is marked as failed, but its caller runs on.
    ASSERT_GE(f, 0);
    ASSERT_EQ(write(f, page.data(), page.size()), (ssize_t)page.size());
    close(f);
  }

  // Gives an empty string when the file cannot be opened.
  std::string read_state_file() {
    std::ifstream in(state_file(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Ems, StatePersistsAcrossTwoRunsOfTheLauncher) {
  new_machine(EMS_DEFAULT_PAGES);
  EXPECT_TRUE(run_once([](StateBlock* s) {
    s->tab_width = 4;
    strcpy(s->history[0], "make test");
    strcpy(s->drive_dirs[1][2], "C:\\SRC");
  }));
  struct stat st;
  ASSERT_EQ(stat(state_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Wipes what the first run left in memory, so the values checked below must come from the state
  // file.
  memset(state_block, 0, sizeof *state_block);
  new_machine(EMS_DEFAULT_PAGES);
  ASSERT_TRUE(ems_init());
  EXPECT_EQ(state_block->tab_width, 4);
  EXPECT_STREQ(state_block->history[0], "make test");
  EXPECT_STREQ(state_block->drive_dirs[1][2], "C:\\SRC");
  // The first run's exit left the handle with one page, so the attach must also have grown it back
  // to its full size.
  EXPECT_EQ(ems_handle_pages(ems_handle), STATE_PAGES);
}

TEST_F(Ems, ForeignVersionTagGivesHeaderErrorAndNoEms) {
  // A full page long, so that the tag and not the length is the ground for refusing it. The file
  // must be there before new_machine plays the launcher's start.
  write_state_file("Qvel1.05", EMS_PAGE_BYTES);
  std::string before = read_state_file();
  new_machine(EMS_DEFAULT_PAGES);
  EXPECT_FALSE(run_once(nullptr));
  EXPECT_NE(seen.find("EMS:SYS HEADER error"), std::string::npos);
  EXPECT_EQ(ems_handle, 0);
  EXPECT_STREQ(state_block->version_tag, STATE_VERSION_TAG);  // defaults
  EXPECT_EQ(read_state_file(), before) << "another version's block is left alone";
}

// ems_used is the result expected of ems_init and also sets the moment of the damage: 1 for a bad
// state file, damaged before new_machine, 0 for driver memory, damaged after it.
struct DamageRow {
  const char* name;
  void (*damage)(Ems*);
  int ems_used;
};

TEST_F(Ems, DamagedStoresNeverCrash) {
  const DamageRow rows[] = {
      {"state file cut short",
       [](Ems* t) { t->write_state_file(STATE_VERSION_TAG, 100); }, 1},
      {"state file readable by others",
       [](Ems* t) {
         // The foreign tag shows whether the file was read: if it were taken despite its mode, the
         // header error of the test above would appear.
         t->write_state_file("Qvel1.05", EMS_PAGE_BYTES);
         chmod(t->state_file().c_str(), 0644);
       }, 1},
      {"driver tables overwritten",
       [](Ems*) { memset(far_ptr(ARENA_EMS_SEG, 0x20), 0xAA, 64); }, 0},
      {"device name gone", [](Ems*) { far_ptr(ARENA_EMS_SEG, 10)[0] = 'X'; }, 0},
  };
  for (const DamageRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes the last row's file, so that its contents and its mode, 0644 in one row, do not
    // reach the next.
    unlink(state_file().c_str());
    seen.clear();
    Ems* self = this;
    if (row.ems_used) row.damage(self);
    new_machine(EMS_DEFAULT_PAGES);
    if (!row.ems_used) row.damage(self);
    EXPECT_EQ(ems_init(), row.ems_used);
    EXPECT_EQ(seen.find("EMS:SYS HEADER error"), std::string::npos);
  }
}

TEST_F(Ems, FewerFreePagesThanTheHandleNeedsRunsWithoutEms) {
  new_machine(7);
  EXPECT_FALSE(ems_init());
  // All 7 pages are free again, so an ems_init that fails must give back whatever it had taken.
  EXPECT_EQ(ems_free_pages(), 7) << "nothing stays allocated";
}

// QVL.EXE takes only a store it can trust: this user's, private, of the
// machine's size and sealed, so that no page of a mapping can vanish.
TEST_F(Ems, AttachTakesOnlyASealedPrivateStoreOfTheMachinesSize) {
  struct Row {
    const char* name;
    // Makes the store to offer and returns its descriptor.
    int (*make)();
    int taken;
  };
  const Row rows[] = {
      {"the launcher's store",
       [] {
         arena_share_with_children(1);
         // The number can be read only while sharing is on; the duplicate stays open for the test
         // once sharing is turned off.
         int f = dup(atoi(getenv(EMS_FD_ENV)));
         arena_share_with_children(0);
         return f;
       }, 1},
      {"a plain private file", [] {
         int f = open("/tmp", O_TMPFILE | O_RDWR, 0600);
         if (ftruncate(f, 16 * EMS_PAGE_BYTES) != 0) {}
         return f;
       }, 0},
      {"an unsealed memfd", [] {
         // Without MFD_ALLOW_SEALING it can never get the size seals. Mode and size are set right,
         // which leaves the missing seals as the reason to refuse it.
         int f = memfd_create("x", 0);
         if (fchmod(f, 0600) != 0 || ftruncate(f, 16 * EMS_PAGE_BYTES) != 0) {}
         return f;
       }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    new_machine(16);
    int f = row.make();
    ASSERT_GE(f, 0);
    setenv(EMS_FD_ENV, std::to_string(f).c_str(), 1);
    EXPECT_EQ(ems_machine_attach(), row.taken);
    // The variable goes whether the store was taken or not.
    EXPECT_EQ(getenv(EMS_FD_ENV), nullptr);
    // A refused descriptor is still the test's to close; one that was taken now serves the
    // machine.
    if (!row.taken) close(f);
  }
}

TEST_F(Ems, NoDriverWhenPagesAreZero) {
  new_machine(0);
  // Zero pages mean no driver at all, not a driver with an empty store.
  EXPECT_FALSE(ems_present());
  EXPECT_FALSE(ems_init());
}

TEST_F(Ems, FreePagesAreReal) {
  new_machine(40);
  EXPECT_EQ(ems_free_pages(), 40);
  uint16_t h = ems_alloc(6);
  ASSERT_NE(h, 0);
  EXPECT_EQ(ems_free_pages(), 34);
  EXPECT_TRUE(ems_realloc(h, 2));
  EXPECT_EQ(ems_free_pages(), 38);
  // One page more than the 38 free: the request fails as a whole with handle 0 and takes nothing,
  // as the count of 40 after the release confirms.
  EXPECT_EQ(ems_alloc(39), 0);
  EXPECT_TRUE(ems_release(h));
  EXPECT_EQ(ems_free_pages(), 40);
  EXPECT_FALSE(ems_release(h));
}

TEST_F(Ems, FrameWritesReachTheMappedPage) {
  new_machine(16);
  ASSERT_TRUE(ems_read_frame());
  EXPECT_TRUE(ems_frame_contiguous());
  uint16_t h = ems_alloc(2);
  uint8_t* frame = far_ptr(ems_frame, 0);
  ASSERT_TRUE(ems_map(0, 0, h));
  strcpy((char*)frame, "page zero");
  ASSERT_TRUE(ems_map(0, 1, h));
  strcpy((char*)frame, "page one");
  // Logical page 0 now appears in the second slot of the frame, one page further on, with the text
  // written through the first slot.
  ASSERT_TRUE(ems_map(1, 0, h));
  EXPECT_STREQ((char*)frame + EMS_PAGE_BYTES, "page zero");
  ASSERT_TRUE(ems_map(0, 1, h));
  EXPECT_STREQ((char*)frame, "page one");
  // The handle has two pages, so logical page 2 is out of range.
  EXPECT_FALSE(ems_map(0, 2, h));
}

// Pages are reserved and punched out in runs: a run ends at a page of
// another handle, whose contents stay.
TEST_F(Ems, InterleavedHandlesKeepTheirPagesThroughGrowAndShrink) {
  new_machine(16);
  ASSERT_TRUE(ems_read_frame());
  uint8_t* frame = far_ptr(ems_frame, 0);
  uint16_t a = ems_alloc(2);
  uint16_t b = ems_alloc(1);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  ASSERT_TRUE(ems_realloc(a, 5));  // pages 3.. of the store, past b's
  // 16 pages less 5 for a and 1 for b.
  EXPECT_EQ(ems_free_pages(), 10);
  auto put = [&](uint16_t h, int logical, const char* text) {
    ASSERT_TRUE(ems_map(0, logical, h));
    strcpy((char*)frame, text);
  };
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value.
  auto got = [&](uint16_t h, int logical) {
    EXPECT_TRUE(ems_map(0, logical, h));
    return std::string((char*)frame);
  };
  for (int l = 0; l < 5; l++) put(a, l, ("a" + std::to_string(l)).c_str());
  put(b, 0, "b0");
  ASSERT_TRUE(ems_realloc(a, 1));
  // Shrinking a from 5 pages to 1 frees 4 on both sides of b's page: 10 + 4 = 14.
  EXPECT_EQ(ems_free_pages(), 14);
  EXPECT_EQ(got(a, 0), "a0");
  EXPECT_EQ(got(b, 0), "b0");
  ASSERT_TRUE(ems_realloc(a, 3));
  EXPECT_EQ(got(a, 0), "a0");
  EXPECT_EQ(got(b, 0), "b0");
  EXPECT_EQ(got(a, 2), "");  // a page given again comes back empty
  EXPECT_TRUE(ems_release(a));
  EXPECT_EQ(got(b, 0), "b0");
  EXPECT_EQ(ems_free_pages(), 15);
}

TEST_F(Ems, AFileListOfMoreThan700EntriesSurvivesSaveAndRestore) {
  new_machine(EMS_DEFAULT_PAGES);
  ASSERT_TRUE(ems_init());
  for (int p = 0; p < 2; p++)
    for (int i = 0; i < FILE_CAPACITY; i++) {
      char name[9];
      // Eight characters that name pane and index: pane 1, entry 700 gives F1000700. The table
      // field takes them without a terminator, hence the fixed length in the check below.
      snprintf(name, sizeof name, "F%d%06d", p, i);
      memcpy(file_table[p][i].base_name, name, 8);
      file_table[p][i].mark_order = (uint16_t)(i % 5);
      // Above 4 GB, so a size cut to 32 bits on the way would not match.
      file_exact_size[p][i] = (5ull << 32) + (uint64_t)i * 7 + p;
    }
  ems_save(EMS_ALL);
  for (int p = 0; p < 2; p++) {
    // Clears both tables, so that only the restore can bring the entries back.
    memset(file_table[p], 0, FILE_TABLE_BYTES);
    memset(file_exact_size[p], 0, FILE_CAPACITY * 8);
  }
  ems_restore(EMS_ALL);
  for (int p = 0; p < 2; p++)
    for (int i : {0, 699, 700, 1000, FILE_CAPACITY - 1}) {
      char name[9];
      snprintf(name, sizeof name, "F%d%06d", p, i);
      EXPECT_EQ(std::string(file_table[p][i].base_name, 8), name);
      // The unary plus passes a promoted copy instead of binding a reference to the field itself.
      EXPECT_EQ(+file_table[p][i].mark_order, i % 5);
      EXPECT_EQ(file_exact_size[p][i], (5ull << 32) + (uint64_t)i * 7 + p);
    }
}

TEST_F(Ems, ShrinkAtExitKeepsOnePage) {
  new_machine(EMS_DEFAULT_PAGES);
  ASSERT_TRUE(ems_init());
  shutdown_save_state();
  EXPECT_EQ(ems_handle_pages(ems_handle), 1);
  EXPECT_EQ(ems_free_pages(), EMS_DEFAULT_PAGES - 1);
}

// Two launchers at once: each process has its own machine; neither sees
// the tables the other saved.
TEST_F(Ems, TwoLaunchersAtOnceKeepTheirOwnTables) {
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  auto run = [this](int me, int in, int out) -> bool {
    new_machine(EMS_DEFAULT_PAGES);
    if (!ems_init()) return false;
    snprintf(file_table[0][800].base_name, 9, "MINE%d", me);
    ems_save(EMS_ALL);
    char c = 'x';
    // Each side reports its save and waits for the other's, so both saves are done before either
    // side restores.
    if (write(out, &c, 1) != 1 || read(in, &c, 1) != 1) return false;
    memset(file_table[0], 0, FILE_TABLE_BYTES);
    ems_restore(EMS_ALL);
    char want[9];
    snprintf(want, sizeof want, "MINE%d", me);
    return strncmp(file_table[0][800].base_name, want, 8) == 0;
  };
  pid_t pid = fork();
  // _exit ends the child without running the test framework's exit work a second time; its result
  // travels in the exit status.
  if (pid == 0) _exit(run(1, to_child[0], to_parent[1]) ? 0 : 1);
  bool mine = run(0, to_parent[0], to_child[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(mine);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
