// A disk that fills up under the program: a copy, a tree copy, the
// QVEL.DIR write and the first QVEL.DEF.  The destination is a small
// tmpfs of the test's own; what was there stays as it was, nothing half
// written is left, and the program says what happened and goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/faults_fixture.h"

namespace {

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FullDisk : public ::testing::Test {
 protected:
  QvlWorkDir w{"fulldisk"};
  Tmux t;

  void start(const std::string& dir, const std::string& drives, const std::string& env = "") {
    ASSERT_TRUE(t.start(w.command(dir, drives, "TERM=xterm-256color " + env)));
  }
};

#define NEED_MOUNT(disk) \
  if (!(disk).ok()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)"

TEST_F(FullDisk, ACopyStopsAndTheOverwrittenFileStays) {
  w.mkdirs({"src"});
  SmallDisk disk(w.path("dst"), 2048);
  NEED_MOUNT(disk);
  write_pattern(w.path("src/big.bin"), 3);
  write_pattern(w.path("src/fresh.bin"), 3, 5);
  w.touch("dst/big.bin", "the old contents\n");
  ASSERT_NO_FATAL_FAILURE(start("src", "A=" + w.path("src") + ";B=" + w.path("dst")));
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
  ASSERT_NO_FATAL_FAILURE(copy_over_namesake(t, 2, notice("空き容量が無いので中断するね。")));
  EXPECT_EQ(slurp(w.path("dst/big.bin")), "the old contents\n");
  // The first file fits: it is whole, or not there.
  if (std::filesystem::exists(w.path("dst/fresh.bin"))) {
    EXPECT_TRUE(same_file(w.path("src/fresh.bin"), w.path("dst/fresh.bin")));
  }
  EXPECT_EQ(temporaries(w.path("dst")), "");
  ASSERT_TRUE(t.press("Enter", gone("空き容量が無いので"))) << t.why();
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  quit_with_y(t);
}

TEST_F(FullDisk, ATreeCopyStopsWithWholeFilesOnly) {
  w.mkdirs({"src/TREE/SUB"});
  SmallDisk disk(w.path("dst"), 3072);
  NEED_MOUNT(disk);
  write_pattern(w.path("src/TREE/a.bin"), 1, 1);
  write_pattern(w.path("src/TREE/SUB/b.bin"), 1, 2);
  write_pattern(w.path("src/TREE/SUB/c.bin"), 2, 3);
  ASSERT_EQ(std::system(("cp -a '" + w.path("src/TREE") + "' '" + w.path("ref") + "'").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(start("src", "A=" + w.path("src") + ";B=" + w.path("dst")));
  ASSERT_TRUE(t.wait_for("TREE")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
  ASSERT_TRUE(t.press("Down", highlighted("TREE"))) << t.why();
  ASSERT_TRUE(t.type("t", "Ｔｒｅｅの操作")) << t.why();
  ASSERT_TRUE(t.type("c", notice("空き容量が無いので中断するね。"))) << t.why();
  for (const std::string& rel : tree_names(w.path("dst/TREE"))) {
    if (rel.back() == '/') continue;
    SCOPED_TRACE(rel);
    EXPECT_TRUE(same_file(w.path("ref/" + rel), w.path("dst/TREE/" + rel))) << "a part of a file";
  }
  EXPECT_EQ(temporaries(w.path("dst")), "");
  EXPECT_EQ(std::system(("diff -r '" + w.path("ref") + "' '" + w.path("src/TREE") + "'").c_str()), 0);
  ASSERT_TRUE(t.press("Enter", gone("空き容量が無いので"))) << t.why();
  quit_with_y(t);
}

TEST_F(FullDisk, TheTreeFileStaysAsItWas) {
  SmallDisk disk(w.path("vol"), 1024);
  NEED_MOUNT(disk);
  w.mkdirs({"vol/ONE", "vol/TWO/THREE"});
  ASSERT_NO_FATAL_FAILURE(start("vol", "A=" + w.path("vol")));
  ASSERT_TRUE(t.wait_for("THREE")) << t.screen();
  ASSERT_TRUE(t.type("w", notice("qvel.dirを書き込みました。"))) << t.why();
  ASSERT_TRUE(t.press("Enter", gone("了解"))) << t.why();
  const std::string before = slurp(w.path("vol/QVEL.DIR"));
  ASSERT_NE(before.find("THREE"), std::string::npos);
  disk.fill();
  ASSERT_TRUE(t.type("w", notice("qvel.dirが書けません。"))) << t.why();
  EXPECT_EQ(slurp(w.path("vol/QVEL.DIR")), before);
  EXPECT_EQ(temporaries(w.path("vol")), "");
  ASSERT_TRUE(t.press("Enter", gone("了解"))) << t.why();
  quit_with_y(t);
}

// The first start writes the default definition file into Qvel's new
// directory; on a full disk nothing half written stays, and the filer
// says it has none.
TEST_F(FullDisk, TheFirstDefinitionFileIsWholeOrNotThere) {
  w.mkdirs({"work"});
  SmallDisk disk(w.path("cfg"), 256);
  NEED_MOUNT(disk);
  disk.fill();
  ASSERT_NO_FATAL_FAILURE(start("work", "", "QVEL_HOME='" + w.path("cfg/qvel") + "'"));
  ASSERT_TRUE(wait_change(t, notice("\"QVEL.DEF\"の場所がわかりませんでした。"))) << t.screen();
  EXPECT_FALSE(std::filesystem::exists(w.path("cfg/qvel/QVEL.DEF")));
  EXPECT_EQ(temporaries(w.path("cfg")), "");
  ASSERT_TRUE(t.press("Enter", gone("了解"))) << t.why();
  quit_with_y(t);
}

}  // namespace

// A file-size limit (ulimit -f) is met like a full disk: the copy stops
// with the program's message, the program does not die of SIGXFSZ, and
// the overwritten file stays.
TEST(FileSizeLimit, ACopyStopsLikeOnAFullDisk) {
  QvlWorkDir w{"fsizelimit"};
  Tmux t;
  w.mkdirs({"src", "dst"});
  write_pattern(w.path("src/big.bin"), 12);
  w.touch("dst/big.bin", "the old contents\n");
  const std::string drives = "A=" + w.path("src") + ";B=" + w.path("dst");
  // 4096 blocks: 2 MiB in sh's 512-byte blocks, 4 MiB in bash's; the EMS
  // store kept under it.
  ASSERT_TRUE(t.start("ulimit -f 4096 && " + w.command("src", drives, "TERM=xterm-256color QVEL_EMS_PAGES=32")));
  ASSERT_TRUE(t.wait_for("file   1")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
  ASSERT_NO_FATAL_FAILURE(copy_over_namesake(t, 1, notice("空き容量が無いので中断するね。")));
  EXPECT_EQ(slurp(w.path("dst/big.bin")), "the old contents\n");
  EXPECT_EQ(temporaries(w.path("dst")), "");
  ASSERT_TRUE(t.press("Enter", gone("空き容量が無いので"))) << t.why();
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  quit_with_y(t);
}
