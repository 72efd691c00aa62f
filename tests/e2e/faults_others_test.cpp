// Other programs at work beside qvl: files removed after the list was
// read and before an operation takes them, a directory removed while a
// pane shows it, a file growing while it is copied, and two qvl on the
// same directories at once.  The program says what went wrong and goes
// on; nothing else is touched.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/faults_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string drives(const QvlWorkDir& w) { return "A=" + w.path("src") + ";B=" + w.path("dst"); }

// ---- a file removed before the operation reaches it ------------------------------

struct VanishCase {
  const char* name;
  bool mark_all;  // else the cursor on TWO.TXT
  // The keys after TWO.TXT was removed, up to the program's word on it.
  std::function<void(Tmux&)> keys;
  std::vector<std::string> src_after, dst_after;
  bool ends_in_tree = false;  // the list emptied, the tree window has the cursor again
};
void PrintTo(const VanishCase& c, std::ostream* os) { *os << c.name; }

class VanishedFile : public ::testing::TestWithParam<VanishCase> {};

TEST_P(VanishedFile, IsReportedAndTheRestGoesOn) {
  const VanishCase& c = GetParam();
  QvlWorkDir w{"vanished"};
  w.mkdirs({"src", "dst"});
  w.touch("src/one.txt", "one\n");
  w.touch("src/two.txt", "two\n");
  Tmux t;
  ASSERT_TRUE(t.start(w.command("src", drives(w), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   2")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  if (c.mark_all) {
    ASSERT_TRUE(t.press("Home", "mark   2")) << t.why();
  } else {
    ASSERT_TRUE(t.press("Down", highlighted("TWO     .TXT"))) << t.why();
  }
  ASSERT_TRUE(fs::remove(w.path("src/two.txt")));
  ASSERT_NO_FATAL_FAILURE(c.keys(t));
  EXPECT_EQ(tree_names(w.path("src")), c.src_after);
  EXPECT_EQ(tree_names(w.path("dst")), c.dst_after);
  if (fs::exists(w.path("dst/one.txt"))) {
    EXPECT_EQ(slurp(w.path("dst/one.txt")), "one\n");
  }
  // The list shows what is on the disk before the next key.
  if (!c.ends_in_tree) {
    EXPECT_TRUE(wait_change(t, all_of({shows("ONE     .TXT"), gone("TWO     .TXT")}))) << t.screen();
  }
  // Still at work: back to the tree, and out.
  if (!c.ends_in_tree) {
    ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  }
  quit_with_y(t);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, VanishedFile,
    ::testing::Values(
        VanishCase{"Copy", true,
                   [](Tmux& pane) {
                     ASSERT_TRUE(pane.type("c", notice("オープンに失敗。"))) << pane.why();
                     ASSERT_TRUE(pane.press("Enter", gone("オープンに失敗。"))) << pane.why();
                   },
                   {"one.txt"}, {"one.txt"}},
        // Gone is what a delete asks for: the other file goes too, unasked.
        VanishCase{"Delete", true,
                   [](Tmux& pane) {
                     ASSERT_TRUE(pane.type("f", "ファイルの操作")) << pane.why();
                     ASSERT_TRUE(pane.type("d", all_of({shows("削除しちゃうよ～"), shows("No.だめ")}))) << pane.why();
                     ASSERT_TRUE(pane.type("y", all_of({shows("ファイルが無いよ～"), shows("┌─ mask")})))
                         << pane.why();
                   },
                   {}, {}, true},
        VanishCase{"Rename", false,
                   [](Tmux& pane) {
                     ASSERT_TRUE(pane.type("r", "[TWO")) << pane.why();
                     ASSERT_TRUE(pane.press("Home", gone("[TWO"))) << pane.why();
                     ASSERT_TRUE(pane.type("new.txt", "new.txt")) << pane.why();
                     ASSERT_TRUE(pane.press("Enter", notice("ファイル名変更に失敗しました。"))) << pane.why();
                     ASSERT_TRUE(pane.press("Enter", gone("ファイル名変更に失敗しました。"))) << pane.why();
                   },
                   {"one.txt"}, {}},
        VanishCase{"View", false,
                   [](Tmux& pane) {
                     ASSERT_TRUE(pane.type("v", notice("オープン失敗！T^T"))) << pane.why();
                     ASSERT_TRUE(pane.press("Enter", gone("オープン失敗！T^T"))) << pane.why();
                   },
                   {"one.txt"}, {}}),
    [](const ::testing::TestParamInfo<VanishCase>& i) { return std::string(i.param.name); });

// ---- a directory removed while a pane shows it ---------------------------------

// Back in the tree, the pane climbs to the directory that is still there
// and lists its files; the vanished files are no longer offered.
TEST(VanishedDirectory, ThePaneClimbsAndListsWhatIsThere) {
  QvlWorkDir w{"vanished-dir"};
  w.mkdirs({"src/SUB/DEEP", "dst"});
  w.touch("src/SUB/x.txt");
  w.touch("src/SUB/y.txt");
  w.touch("src/r.txt");
  Tmux t;
  ASSERT_TRUE(t.start(w.command("src", drives(w), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("DEEP")) << t.screen();
  ASSERT_TRUE(t.press("Down", shows("X       .TXT"))) << t.why();
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Space", "mark   1")) << t.why();
  fs::remove_all(w.path("src/SUB"));
  ASSERT_TRUE(t.press("Escape", all_of({shows("R       .TXT"), gone("X       .TXT"), gone("DEEP")}))) << t.why();
  EXPECT_NE(t.screen().find("file   1"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("mark"), std::string::npos) << "no marks of the vanished list\n" << t.screen();
  // The list's files are the ones there.
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.type("v", line_shows(24, "Pim"))) << t.why();
  ASSERT_TRUE(t.press("Escape", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  quit_with_y(t);
}

// ---- a file growing while it is copied ------------------------------------------

// Another program appends while the copy is half done: the copy ends and
// is a whole prefix of the file, at least as long as the file was.
TEST(GrowingFile, TheCopyIsAWholePrefix) {
  QvlWorkDir w{"growing"};
  w.mkdirs({"src", "dst"});
  write_pattern(w.path("src/grow.log"), 384);
  const uintmax_t before = fs::file_size(w.path("src/grow.log"));
  Tmux t;
  ASSERT_TRUE(t.start(w.command("src", drives(w), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   1")) << t.screen();
  ASSERT_NO_FATAL_FAILURE(right_pane_on_b(t));
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.type("c", "BUFFER")) << t.why();
  const Proc exe = stop_mid_copy(t, w.path("dst"));
  ASSERT_NE(exe.pid, 0) << "the copy was not in flight\n" << t.screen();
  {
    std::ofstream out(w.path("src/grow.log"), std::ios::binary | std::ios::app);
    out << std::string(1 << 20, 'g');
  }
  kill(exe.pid, SIGCONT);
  // Hundreds of MiB: on a disk busy with other work that takes a while.
  ASSERT_TRUE(wait_change(t, notice("コピーしちゃった。"), 180000)) << t.screen();
  // Answered before the long comparison, which may outlast the notice.
  ASSERT_TRUE(t.press("Enter", gone("コピーしちゃった。"))) << t.why();
  const uintmax_t copied = fs::file_size(w.path("dst/grow.log"));
  EXPECT_GE(copied, before);
  EXPECT_EQ(std::system(("cmp -s -n " + std::to_string(copied) + " '" + w.path("src/grow.log") + "' '" +
                         w.path("dst/grow.log") + "'").c_str()),
            0)
      << "not a prefix";
  EXPECT_EQ(temporaries(w.path("dst")), "");
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  quit_with_y(t);
}

// ---- two qvl at once -------------------------------------------------------------

// The tree file, whole: its end mark, and the directories named.
bool tree_file_holds(const std::string& path, std::initializer_list<const char*> dirs) {
  const std::string s = slurp(path);
  if (s.empty() || s.find('\x1a') == std::string::npos) return false;
  for (const char* d : dirs)
    if (s.find(d) == std::string::npos) return false;
  return true;
}

// Each writes QVEL.DIR in turn (both follow the disk, so both know the
// directory the first made), and each keeps its settings: the file stands
// whole after every write, and the next start takes the last settings
// written and the tree from the file without a word.
TEST(TwoAtOnce, LastWriterWinsWhole) {
  QvlWorkDir w{"two"};
  w.mkdirs({"src/ONE", "src/TWO", "dst"});
  const std::string cmd = w.command("src", drives(w), "TERM=xterm-256color");
  Tmux first, second;
  ASSERT_TRUE(first.start(cmd));
  ASSERT_TRUE(second.start(cmd));
  ASSERT_TRUE(first.wait_for("TWO")) << first.screen();
  ASSERT_TRUE(second.wait_for("TWO")) << second.screen();
  const std::string dir = w.path("src/QVEL.DIR");

  // The first makes a directory the second does not know of.
  ASSERT_TRUE(first.type("m", "[")) << first.why();
  ASSERT_TRUE(first.type("NEWDIR", "NEWDIR")) << first.why();
  ASSERT_TRUE(first.press("Enter", all_of({shows("NEWDIR"), gone("[")}))) << first.why();
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    for (Tmux* t : {&first, &second}) {
      ASSERT_TRUE(t->type("w", notice("qvel.dirを書き込みました。"))) << t->why();
      EXPECT_TRUE(tree_file_holds(dir, {"ONE", "TWO", "NEWDIR"})) << slurp(dir);
      ASSERT_TRUE(t->press("Enter", gone("了解"))) << t->why();
    }
  }
  EXPECT_EQ(temporaries(w.path("src")), "");

  // Each its own mask; the second leaves last.
  const std::pair<Tmux*, const char*> masks[] = {{&first, "*.TXT"}, {&second, "*.DOC"}};
  for (const auto& [t, mask] : masks) {
    ASSERT_TRUE(t->type("n", "Name mask")) << t->why();
    ASSERT_TRUE(t->press("Home", gone("*.* ←"))) << t->why();
    ASSERT_TRUE(t->type(mask, std::string("[") + mask + "←")) << t->why();
    ASSERT_TRUE(t->press("Enter", std::string("mask:") + mask)) << t->why();
  }
  quit_with_y(first);
  quit_with_y(second);

  Tmux third;
  ASSERT_TRUE(third.start(cmd));
  ASSERT_TRUE(third.wait_for("mask:*.DOC")) << third.screen();
  EXPECT_NE(third.screen().find("NEWDIR"), std::string::npos) << third.screen();
  EXPECT_EQ(third.screen().find("了解"), std::string::npos) << "a notice at the start\n" << third.screen();
  quit_with_y(third);
}

}  // namespace
