// A disk whose reads or writes fail with EIO under the program: a copy,
// a tree copy or move and the QVEL.DIR write.  The failing side is a looped ext2
// image of the test's own; what was there stays as it was, nothing half
// written is left, and the program says it failed and goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/faults_fixture.h"

namespace {

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#define NEED_DISK(disk) \
  if (!(disk).ok()) GTEST_SKIP() << "no faulty disk here: " << (disk).why()

// Which side of a copy fails: the source's reads or the destination's writes.
enum Side { READS, WRITES };

struct IoCase {
  const char* name;
  Side side;
  bool tree;
  bool move = false;
};

class FailingCopy : public ::testing::TestWithParam<IoCase> {
 protected:
  QvlWorkDir w{"eiocopy"};
  Tmux t;
};

TEST_P(FailingCopy, StopsWithNothingLost) {
  const IoCase& c = GetParam();
  w.mkdirs({"plain"});
  FaultyDisk disk(w.path("disk"));
  NEED_DISK(disk);
  const std::string src = c.side == READS ? "disk" : "plain";
  const std::string dst = c.side == READS ? "plain" : "disk";
  // On a failing source the last file is the one whose reads fail.
  const std::string last = c.tree ? "TREE/SUB/b.bin" : "big.bin";
  if (c.tree) {
    w.mkdirs({(src + "/TREE/SUB").c_str()});
    write_pattern(w.path(src + "/TREE/a.bin"), 1, 1);
    write_pattern(w.path(src + "/TREE/SUB/c.bin"), 1, 3);
  } else {
    w.touch(dst + "/big.bin", "the old contents\n");
  }
  const int mib = c.tree ? 2 : 3;
  if (c.side == READS) {
    ASSERT_EQ(disk.put_in_second_group(last, mib, 2), "");
  } else {
    write_pattern(w.path(src + "/" + last), mib, 2);
  }
  const std::string ref = w.path("ref");
  ASSERT_EQ(std::system(("cp -a '" + w.path(src) + "' '" + ref + "'").c_str()), 0);
  const std::string cut = c.side == READS ? disk.fail_reads_of(last) : disk.fail_writes(256);
  ASSERT_EQ(cut, "");
  ASSERT_TRUE(t.start(w.command(src, "A=" + w.path(src) + ";B=" + w.path(dst), "TERM=xterm-256color")));
  if (c.tree) {
    ASSERT_TRUE(t.wait_for("TREE")) << t.screen();
    ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
    // The image's lost+found comes first there.
    if (src == "disk") {
      ASSERT_TRUE(t.press("Down", highlighted("LOST_F~1"))) << t.why();
    }
    ASSERT_TRUE(t.press("Down", highlighted("TREE"))) << t.why();
    ASSERT_TRUE(t.type("t", "Ｔｒｅｅの操作")) << t.why();
    ASSERT_TRUE(t.type(c.move ? "m" : "c", notice("失敗しました。"))) << t.why();
  } else {
    ASSERT_TRUE(t.wait_for("file   1")) << t.screen();
    ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
    ASSERT_NO_FATAL_FAILURE(copy_over_namesake(t, 1, notice("失敗しました。")));
    EXPECT_EQ(slurp(w.path(dst + "/big.bin")), "the old contents\n");
  }
  // What was copied is whole; the source is as it was.
  const std::string copied = w.path(dst + (c.tree ? "/TREE" : ""));
  for (const std::string& rel : tree_names(copied)) {
    if (rel.back() == '/' || rel.rfind("lost+found", 0) == 0 || rel == "big.bin") continue;
    SCOPED_TRACE(rel);
    EXPECT_TRUE(same_file(ref + (c.tree ? "/TREE/" : "/") + rel, copied + "/" + rel)) << "a part of a file";
  }
  if (c.move) {
    // Each file is whole where it is: still in the source, or moved.
    for (const std::string& rel : tree_names(ref)) {
      if (rel.back() == '/') continue;
      SCOPED_TRACE(rel);
      const std::string there = w.path(src + "/" + rel), moved = w.path(dst + "/" + rel);
      EXPECT_TRUE(same_file(ref + "/" + rel, std::filesystem::exists(there) ? there : moved)) << "lost";
    }
  } else {
    EXPECT_EQ(tree_names(w.path(src)), tree_names(ref));
  }
  if (c.side == WRITES && !c.move) {
    EXPECT_EQ(std::system(("diff -r '" + ref + "' '" + w.path(src) + "'").c_str()), 0);
  }
  EXPECT_EQ(temporaries(w.path(dst)), "");
  ASSERT_TRUE(t.press("Enter", gone("失敗しました。"))) << t.why();
  if (!c.tree) {
    ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  }
  quit_with_y(t);
}

// The writes fail only once their data goes to the disk: a copy over a
// namesake and a move wait for that before the old file or the source
// goes.  (A copy to a new name does not, as cp does not: its source stays.)
const IoCase kCases[] = {
    {"CopyRead", READS, false},
    {"TreeCopyRead", READS, true},
    {"CopyWrite", WRITES, false},
    {"TreeMoveWrite", WRITES, true, true},
};

std::string case_name(const ::testing::TestParamInfo<IoCase>& i) { return i.param.name; }
INSTANTIATE_TEST_SUITE_P(Eio, FailingCopy, ::testing::ValuesIn(kCases), case_name);

// The tree file is written aside and put in place whole: a write that
// fails leaves the one there as it was.
TEST(FailingTreeFile, TheOldOneStays) {
  QvlWorkDir w{"eiotree"};
  FaultyDisk disk(w.path("vol"));
  NEED_DISK(disk);
  w.mkdirs({"vol/ONE", "vol/TWO/THREE"});
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    // The first round writes it; the mount must be free before the cut.
    if (round == 1) {
      ASSERT_EQ(disk.fail_writes(0), "");
    }
    const std::string before = round ? slurp(w.path("vol/QVEL.DIR")) : "";
    Tmux t;
    ASSERT_TRUE(t.start(w.command("vol", "A=" + w.path("vol"), "TERM=xterm-256color")));
    ASSERT_TRUE(t.wait_for("THREE")) << t.screen();
    // A disk that fails its writes may take its time to say so.
    ASSERT_TRUE(t.type("w", notice(round ? "qvel.dirが書けません。" : "qvel.dirを書き込みました。"), 60000)) << t.why();
    if (round) {
      EXPECT_EQ(slurp(w.path("vol/QVEL.DIR")), before);
      EXPECT_EQ(temporaries(w.path("vol")), "");
    } else {
      ASSERT_NE(slurp(w.path("vol/QVEL.DIR")).find("THREE"), std::string::npos);
    }
    ASSERT_TRUE(t.press("Enter", gone("了解"))) << t.why();
    quit_with_y(t);
    // The pane's shell stands in the mount: it is gone before the cut.
    std::vector<Proc> procs;
    ASSERT_TRUE(hang_up(t, &procs)) << "still running:\n" << proc_left(procs);
  }
}

}  // namespace
