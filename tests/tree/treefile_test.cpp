// QVEL.DIR: the byte format, reading back, the broken files, and how the
// file is replaced on disk.
#include "tree_fixture.h"

namespace {

using TreeFile = TreeTest;

// Records in pre-order, each a depth and a name; the root is not among them. In the text below
// each line carries one mark per level: + for a directory with a later sibling, = for the last
// one, : under an ancestor that still has siblings to come. A2 is the last child of A, and B
// follows A, hence :=A2.
const Records kExample = {{1, "A"}, {2, "A1"}, {2, "A2"}, {1, "B"}};
const char kExampleText[] = "\\\r\n+A\r\n:+A1\r\n:=A2\r\n=B\r\n\x1a";

// The length goes along explicitly, so the NUL bytes that some cases put inside their text reach
// the parser.
int parse(const std::string& bytes) { return tree_file_parse(0, bytes.data(), (int)bytes.size()); }

}  // namespace

TEST_F(TreeFile, WritesTheExampleByteForByteAndReadsItBack) {
  map_a();
  set_tree(0, kExample);
  ASSERT_EQ(tree_file_write(0, TREE_FILE_CREATE), 1);
  EXPECT_EQ(read_file("a/QVEL.DIR"), std::string(kExampleText, sizeof kExampleText - 1));
  // The tree is emptied first, so the records compared below can only come from the file.
  tree_reset(0);
  EXPECT_EQ(tree_file_read(0), 1);
  EXPECT_EQ(records(0), kExample);
  // Index 0 is the root, which has no marks.
  EXPECT_EQ(rows(0), (std::vector<std::string>{"", "+", ":+", ":=", "="}));
}

// A tree of the root alone is the backslash, CR, LF and the end mark. Reading it over the example
// must bring tree_last down to 0, not leave the four old records.
TEST_F(TreeFile, EmptyDriveGivesFourBytes) {
  map_a();
  ASSERT_EQ(tree_file_write(0, TREE_FILE_CREATE), 1);
  EXPECT_EQ(read_file("a/QVEL.DIR"), std::string("\\\r\n\x1a"));
  set_tree(0, kExample);
  EXPECT_EQ(tree_file_read(0), 1);
  EXPECT_EQ(tree_last[0], 0);
  expect_valid(0);
}

// A CR is dropped wherever it stands, even between mark and name; a line counts only once its LF
// has come; and nothing after 0x1A is looked at, so the forbidden *? there does no harm. Each
// variant therefore gives the example's four records.
TEST_F(TreeFile, ReadsLenientLineEndsAndEndMarks) {
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"LF only", "\\\n+A\n:+A1\n:=A2\n=B\n\x1a"},
      {"bytes after 0x1A", std::string(kExampleText, sizeof kExampleText - 1) + "+JUNK\r\n*?\r\n"},
      {"no 0x1A", "\\\r\n+A\r\n:+A1\r\n:=A2\r\n=B\r\n"},
      {"last line without LF dropped", "\\\r\n+A\r\n:+A1\r\n:=A2\r\n=B\r\n=C"},
      {"stray CRs", "\\\r\r\n+\rA\r\n:+A1\r\n:=A2\r\n=B\r\n\x1a"},
  };
  for (const auto& c : cases) {
    tree_reset(0);
    EXPECT_EQ(parse(c.bytes), 1) << c.what;
    EXPECT_EQ(records(0), kExample) << c.what;
  }
}

// A broken file is rejected as a whole: the example tree is put in before each case and must still
// be there afterwards, even when the fault comes after many good lines.
TEST_F(TreeFile, MalformedFilesAreBrokenAndLeaveTheTree) {
  using namespace std::string_literals;
  std::string too_many = "\\\r\n";
  // With the root this makes TREE_CAPACITY lines, one record more than FullTableRoundTrip gets
  // through.
  for (int i = 0; i < TREE_CAPACITY - 1; i++) too_many += "=D" + std::to_string(i) + "\r\n";
  std::string too_deep = "\\\r\n";
  for (int d = 1; d <= 33; d++) too_deep += std::string(d, ' ') + "X\r\n";
  std::string too_long = "\\\r\n";
  // Each level adds a backslash and 12 bytes: four levels with the drive make 2 + 4 * 13 = 54
  // bytes, the fifth makes 67 and passes 63.
  for (int d = 1; d <= 6; d++) too_long += std::string(d - 1, ' ') + "=ABCDEFGH.EXT\r\n";
  // The s suffix keeps the bytes after an embedded NUL, which a plain literal would lose when
  // turned into a std::string. The literal split after \x01 keeps the B from being read as a
  // further hex digit.
  struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"two bytes", "\\\n"},
      {"no backslash first", "A\r\n=B\r\n\x1a"},
      {"root with marks", " \\\r\n\x1a"},
      {"root not alone", "\\X\r\n=B\r\n\x1a"},
      {"root followed by NUL and more", "\\\0X\r\n=B\r\n\x1a"s},
      {"NUL in a name", "\\\r\n=A\0B\r\n\x1a"s},
      {"root line unfinished", "\\AB"},
      {"empty name", "\\\r\n=\r\n\x1a"},
      {"name of 13 bytes", "\\\r\n=ABCDEFGHIJKLM\r\n\x1a"},
      {"dot", "\\\r\n=.\r\n\x1a"},
      {"dot dot", "\\\r\n=..\r\n\x1a"},
      {"forbidden byte", "\\\r\n=A*B\r\n\x1a"},
      {"backslash in a name", "\\\r\n=A\\B\r\n\x1a"},
      {"control byte", "\\\r\n=A\x01" "B\r\n\x1a"},
      {"mark inside a name", "\\\r\n=A+B\r\n\x1a"},
      {"lone lead byte", "\\\r\n=A\x82\r\n\x1a"},
      {"depth jump", "\\\r\n+A\r\n :=B\r\n\x1a"},
      {"first record too deep", "\\\r\n =A\r\n\x1a"},
      {"depth past 32", too_deep},
      {"more lines than the table", too_many},
      {"path past 63 bytes", too_long},
  };
  for (const auto& c : cases) {
    set_tree(0, kExample);
    EXPECT_EQ(parse(c.bytes), TREE_FILE_BROKEN) << c.what;
    EXPECT_EQ(records(0), kExample) << c.what;
  }
}

TEST_F(TreeFile, BrokenFileIsReportedRescannedAndReplaced) {
  map_a();
  mkdirs({"a/REAL"});
  write_file("a/QVEL.DIR", "garbage");
  ScreenWatch watch("qvel.dirが壊れてるので、初期化します。");
  // One load must say that the file is broken, scan the disk instead, and write the result over
  // the garbage.
  tree_load(0, LOAD_FILE);
  EXPECT_EQ(watch.seen, 1);
  EXPECT_EQ(records(0), (Records{{1, "REAL"}}));
  EXPECT_EQ(read_file("a/QVEL.DIR"), std::string("\\\r\n=REAL\r\n\x1a"));
}

TEST_F(TreeFile, FullTableRoundTrip) {
  map_a();
  Records full;
  // The deepest paths that fit 63 bytes, with 12-byte names throughout.
  for (int i = 0; (int)full.size() < TREE_CAPACITY - 2; i++) {
    char name[16];
    std::snprintf(name, sizeof name, "N%07d.EXT", i);
    // Depths run 1, 2, 3, 4, 1 and so on, so no record is more than one level below the one
    // before. The fourth level ends at 2 + 4 * 13 = 54 bytes; a fifth would need 67.
    full.emplace_back(i % 4 + 1, name);
  }
  set_tree(0, full);
  ASSERT_EQ(tree_file_write(0, TREE_FILE_CREATE), 1);
  tree_reset(0);
  ASSERT_EQ(tree_file_read(0), 1);
  EXPECT_EQ(records(0), full);
}

TEST_F(TreeFile, ReplacingOnDisk) {
  map_a();
  set_tree(0, kExample);
  // Without the create flag nothing is made.
  EXPECT_EQ(tree_file_write(0, 0), 0);
  EXPECT_FALSE(fs::exists(host("a/QVEL.DIR")));
  // A longer old file is cut to the new length.
  write_file("a/QVEL.DIR", std::string(5000, 'x'));
  // The 5000 old bytes must shrink to the 24 of the example; otherwise the rest would stay behind
  // the end mark.
  EXPECT_EQ(tree_file_write(0, 0), 1);
  EXPECT_EQ(read_file("a/QVEL.DIR"), std::string(kExampleText, sizeof kExampleText - 1));
  // A link is never followed: without create it is left alone, with
  // create the link itself is replaced and its target untouched.
  fs::remove(host("a/QVEL.DIR"));
  write_file("target", "keep");
  fs::create_symlink(host("target"), host("a/QVEL.DIR"));
  EXPECT_EQ(tree_file_write(0, 0), 0);
  EXPECT_EQ(read_file("target"), "keep");
  EXPECT_EQ(tree_file_write(0, TREE_FILE_CREATE), 1);
  EXPECT_EQ(read_file("target"), "keep");
  EXPECT_FALSE(fs::is_symlink(host("a/QVEL.DIR")));
  // Nothing is left beside it.
  int entries = 0;
  // Adds 1 for each name other than QVEL.DIR, such as a temporary file that was neither renamed
  // nor removed.
  for (const auto& e : fs::directory_iterator(host("a"))) entries += e.path().filename() != "QVEL.DIR";
  EXPECT_EQ(entries, 0);
}

// Outside input: mutated files either read as broken, leaving the tree as
// it was, or give a table that keeps every invariant.
TEST_F(TreeFile, MutatedFilesNeverLeaveAnInvalidTable) {
  const std::string base(kExampleText, sizeof kExampleText - 1);
  const char alphabet[] = "\\\r\n\x1a +:=.AZ*\x81\x40\x82";
  // The fixed seed makes each run try the same 3000 files, so the round number in a failure
  // message is enough to find the input again.
  uint32_t seed = 12345;
  // A linear congruential generator on wrapping 32-bit arithmetic. The upper half is returned
  // because the low bits of such a generator repeat after short periods.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  int loaded = 0;
  for (int round = 0; round < 3000; round++) {
    std::string bytes = base;
    for (int m = next() % 4 + 1; m > 0; m--) {
      // One past the last byte is allowed, so an insert can append; erase and overwrite do nothing
      // there.
      const size_t at = next() % (bytes.size() + 1);
      const char c = alphabet[next() % (sizeof alphabet - 1)];
      switch (next() % 3) {
        case 0: bytes.insert(at, 1, c); break;
        case 1: if (at < bytes.size()) bytes.erase(at, 1); break;
        default: if (at < bytes.size()) bytes[at] = c; break;
      }
    }
    set_tree(0, kExample);
    const int r = parse(bytes);
    if (r == TREE_FILE_BROKEN) {
      ASSERT_EQ(records(0), kExample) << round;
    } else {
      ASSERT_EQ(r, 1);
      loaded++;
      expect_valid(0);
      // A fatal assertion inside expect_valid only leaves that helper, so the loop has to stop by
      // itself.
      if (HasFatalFailure()) return;
    }
  }
  // If no mutated file were accepted, expect_valid would never have run and half of the promise
  // would go untested.
  EXPECT_GT(loaded, 0);
}

// The [W] command: the file is made, the lists showing a root take it in,
// free space is read again; a write that cannot be done is said, while the
// quiet rewrite after a tree change says nothing.
TEST_F(TreeFile, WriteCommandReportsAndListsTheNewFile) {
  map_a();
  mkdirs({"a/SUB"});
  tree_rescan(0);
  tree_share(0, SHARE_CURSOR);
  for (int p = 0; p < 2; p++) read_directory(p, 0, READ_SYNC_TREE | READ_FILES);
  ASSERT_EQ(file_count[0], 0);
  // A zero that only a real reading of the drive can replace, which the check further down relies
  // on.
  free_clusters[0] = 0;
  {
    ScreenWatch done("qvel.dirを書き込みました。");
    tree_write_command();
    EXPECT_EQ(done.seen, 1);
  }
  EXPECT_EQ(read_file("a/QVEL.DIR"), std::string("\\\r\n=SUB\r\n\x1a"));
  // Both panes show the root, so both lists must take in the new file, not just that of the pane
  // that wrote it.
  for (int p = 0; p < 2; p++) EXPECT_EQ(file_count[p], 1) << p;
  EXPECT_GT(free_clusters[0], 0u);

  fs::remove(host("a/QVEL.DIR"));
  // A directory under the file's name can be neither written as a file nor replaced by one, so the
  // command has to fail.
  fs::create_directory(host("a/QVEL.DIR"));
  {
    ScreenWatch failed("qvel.dirが書けません。");
    tree_write_command();
    EXPECT_EQ(failed.seen, 1);
  }
  {
    // The same failure again, this time to see that it does not claim success as well.
    ScreenWatch done("qvel.dirを書き込みました。");
    tree_write_command();
    EXPECT_EQ(done.seen, 0);
  }
  {
    ScreenWatch quiet("qvel.dirが書けません。");
    EXPECT_EQ(tree_file_write(0, 0), 0);
    EXPECT_EQ(quiet.seen, 0);
  }
  EXPECT_TRUE(fs::is_directory(host("a/QVEL.DIR")));
}
