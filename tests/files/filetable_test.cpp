// Marks, their counters and numbering, sizes and entry names.
#include "files/files_fixture.h"

using FileTable = FilesTest;

// The orders of the marked files run from 1 to mark_count without a gap, and 0 means unmarked. The
// last argument of set_mark is 0 to unmark, 1 to mark and 2 to toggle.
TEST_F(FileTable, UnmarkingClosesTheGap) {
  fill({{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}});
  for (int i = 0; i < 4; i++) set_mark(0, i, 1);
  EXPECT_EQ(orders(), (std::vector<int>{1, 2, 3, 4}));
  // B held order 2, so C and D move down from 3 and 4 to 2 and 3.
  set_mark(0, 1, 0);
  EXPECT_EQ(orders(), (std::vector<int>{1, 0, 2, 3}));
  EXPECT_EQ(mark_count[0], 3);
  // marked_bytes counts whole clusters: each one-byte file adds 1024.
  EXPECT_EQ(marked_bytes[0], 3 * 1024u);
  set_mark(0, 1, 2);  // toggle: marked last
  EXPECT_EQ(orders(), (std::vector<int>{1, 4, 2, 3}));
  set_mark(0, 1, 1);  // marking a marked entry changes nothing
  EXPECT_EQ(mark_count[0], 4);
  // Taking away order 1 lowers all the others: B goes from 4 to 3, C from 2 to 1 and D from 3 to
  // 2.
  set_mark(0, 0, 2);
  EXPECT_EQ(orders(), (std::vector<int>{0, 3, 1, 2}));
  EXPECT_EQ(is_marked(0, 0), 0);
  EXPECT_EQ(is_marked(0, 1), 1);
}

TEST_F(FileTable, AllMarksAndClearing) {
  // The sizes lie around the cluster edge: 0 takes no cluster, 1, 1024 and 5 take one, and 1025
  // takes two. That makes 5120 bytes rounded against 2055 exact, the sum that a last argument of 1
  // asks for.
  fill({{"A", 0}, {"B", 1}, {"C", 1024}, {"D", 1025}, {"E", 5}});
  set_all_marks(0, 1);
  EXPECT_EQ(orders(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(mark_count[0], 5);
  EXPECT_EQ(marked_bytes[0], 0u + 1024 + 1024 + 2048 + 1024);
  EXPECT_EQ(marked_bytes_sum(0, 1), 0u + 1 + 1024 + 1025 + 5);
  EXPECT_EQ(marked_bytes_sum(0, 0), marked_bytes[0]);
  clear_marks(0);
  EXPECT_EQ(orders(), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(mark_count[0], 0);
  EXPECT_EQ(marked_bytes[0], 0u);
  EXPECT_EQ(marked_bytes_sum(0, 1), 0u);
  file_count[0] = 0;
  // The old entries are still in the table, so set_mark has to go by file_count.
  set_mark(0, 0, 1);  // an empty list: nothing happens
  EXPECT_EQ(mark_count[0], 0);
}

TEST_F(FileTable, ClusterRounding) {
  const uint64_t G = 1ull << 30;
  struct Case {
    uint64_t size;
    uint32_t cluster;
    uint64_t rounded;
  };
  // A cluster size of 0 leaves the size as it is. 0xFFFFFFFF rounds up to 4 GiB, one more than 32
  // bits hold, so the result must be 64 bits wide.
  const Case cases[] = {{0, 1024, 0},        {1, 1024, 1024},          {1024, 1024, 1024},
                        {1025, 1024, 2048},  {1025, 0, 1025},          {0, 0, 0},
                        {5 * G + 1, 4096, 5 * G + 4096}, {0xFFFFFFFFull, 4096, 4 * G}};
  for (const Case& c : cases) EXPECT_EQ(round_to_cluster(c.size, c.cluster), c.rounded) << c.size << "/" << c.cluster;
  // Sums of files beyond 4 GiB stay exact.
  fill({{"BIG", 5 * G + 1}, {"SMALL", 10}});
  set_all_marks(0, 1);
  // The 32-bit size in the entry stops at 0xFFFFFFFF, so this total can only come from
  // file_exact_size.
  EXPECT_EQ(marked_bytes_sum(0, 1), 5 * G + 11);
  EXPECT_EQ(marked_bytes[0], 5 * G + 1024 + 1024);
  cluster_bytes[0] = 0;  // never read: exact sizes
  // Both files are marked already, so the total must be built anew and not added to the old one.
  set_all_marks(0, 1);
  EXPECT_EQ(marked_bytes[0], 5 * G + 11);
}

TEST_F(FileTable, EntryNames) {
  // Names are stored padded with blanks to 8 and 3 characters, so the checks on the raw fields
  // below give the length.
  fill({{"ABC.TXT", 0}, {"README", 0}, {"A.B", 0}, {"ABCDEFGH", 0}});
  EXPECT_EQ(name_of(0, 0), "ABC.TXT");
  EXPECT_EQ(name_of(0, 1), "README");
  char buf[16];
  EXPECT_STREQ(format_entry_name(0, 0, buf, 1), "ABC     .TXT");
  EXPECT_STREQ(format_entry_name(0, 1, buf, 1), "README  ");
  EXPECT_EQ(std::string(file_table[0][2].base_name, 8), "A       ");
  EXPECT_EQ(std::string(file_table[0][2].extension, 3), "B  ");
  EXPECT_EQ(std::string(file_table[0][3].extension, 3), "   ");
  // Looked up by the name as listed: blanks dropped, no dot without an extension.
  const struct { const char* name; int index; } lookups[] = {
      {"ABC.TXT", 0}, {"README", 1}, {"A.B", 2}, {"ABCDEFGH", 3},
      {"README.", -1}, {"ABC     .TXT", -1}, {"abc.txt", -1}, {"", -1}};
  // The match is exact, so a trailing dot, the padded form, other letter case and an empty name
  // all give -1.
  for (const auto& l : lookups) EXPECT_EQ(find_entry_name(0, l.name), l.index) << l.name;
  mark_lists_stale();
  EXPECT_EQ(list_stale[0], 2);
  EXPECT_EQ(list_stale[1], 2);
}
