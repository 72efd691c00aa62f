// Whole subtrees copied, moved and deleted on real trees, with what must
// never happen: a copy into itself, files copied into the wrong place when
// a target directory cannot be made, a move deleting what it did not copy,
// half a large directory, a walk reaching through a symbolic link.
#include <fcntl.h>
#include <sys/stat.h>

#include "treeops_fixture.h"

namespace {

using Keys = std::vector<std::pair<uint16_t, uint16_t>>;

// A: and B: on two directories, pane 0 on A:, pane 1 on B:.

class TreeOps : public TreeOpsTest {
 protected:
  // The host directories must exist before start() maps them. With same set, pane 1 is not sent to
  // B:, and both panes show A:.
  void open_drives(bool same = false) {
    fs::create_directories(path("a"));
    fs::create_directories(path("b"));
    start({"a", "b"});
    if (!same) log_drive(1, 1, 1);
  }
  // A:\X\S with two levels below it and files in each.
  void build_source() {
    // S is the subtree most tests work on: long names, an empty directory, and a file of more than
    // 64 KiB. other.txt lies beside S and shows whether an operation went outside it.
    write_file("a/X/S/top.txt", "top");
    write_file("a/X/S/My Long Name.txt", pattern(70000));
    write_file("a/X/S/SUB1/one.txt", "one", 1600000000, 0);
    write_file("a/X/S/SUB1/DEEP/deep.bin", pattern(3000, 'q'));
    write_file("a/X/S/Long Dir/inner.txt", "inner");
    fs::create_directories(path("a/X/S/EMPTY"));
    write_file("a/X/other.txt", "stays");
  }
};

TEST_F(TreeOps, CopyCreatesTheWholeStructure) {
  const struct {
    const char* name;
    const char* source;   // host, below a/
    const char* target;   // host, below b/ ("" the root)
  } cases[] = {
      {"a subtree into a directory", "X/S", "D"},
      {"a top-level directory into the other root", "X", ""},
      {"a directory without subdirectories", "X/S/SUB1/DEEP", "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is set up once per TEST_F, so each case clears it and starts again with fresh
    // directories and state.
    TearDown();
    SetUp();
    build_source();
    // The target has to exist before the drives are opened, so that the cursor of pane 1 can be
    // put on it.
    if (c.target[0]) fs::create_directories(path(std::string("b/") + c.target));
    open_drives();
    // Turns the host path into the DOS one: X/S becomes A:\X\S.
    std::string s_dos = "A:";
    for (const auto& part : fs::path(c.source)) s_dos += "\\" + part.string();
    cursor(0, s_dos);
    cursor(1, c.target[0] ? std::string("B:\\") + c.target : "B:");
    TextCounter watch({"ツリー製作に失敗しました。"});
    EXPECT_EQ(press_t({K_C}), 1);
    EXPECT_EQ(watch[0], 0);
    const std::string leaf = fs::path(c.source).filename().string();
    // The copy keeps its own name below the target: X/S into D gives b/D/S, X into the root gives
    // b/X.
    const std::string dest = std::string("b/") + (c.target[0] ? std::string(c.target) + "/" : "") + leaf;
    EXPECT_EQ(snapshot(dest), snapshot(std::string("a/") + c.source));
    EXPECT_TRUE(exists(std::string("a/") + c.source));  // a copy leaves the source
    // The other pane's tree holds the new directories.
    EXPECT_NE(node_of(1, "B:\\" + (c.target[0] ? std::string(c.target) + "\\" : "") + leaf), 0);
  }
}

// A directory whose DOS name is an alias may have another alias in the
// target (a name there takes its number first): its files go into the
// directory of its host name there.
TEST_F(TreeOps, CopyFindsItsTargetsByHostNameWhateverTheirAlias) {
  // On A: this is the only name with such a start and becomes LONGDI~1. On B: the directory ending
  // in Aside takes LONGDI~1 and leaves LONGDI~2 to this one. A copy that went by alias would put
  // inner.txt into the wrong directory.
  write_file("a/X/S/Long Directory Name/inner.txt", "inner", 1700000000, 0);
  write_file("a/X/S/Long Directory Name/Deeper Still/deep.txt", "deep", 1700000000, 0);
  fs::create_directories(path("b/D/S/Long Directory Aside"));
  fs::create_directories(path("b/D/S/Long Directory Name"));
  open_drives();
  cursor(0, "A:\\X\\S");
  cursor(1, "B:\\D");
  TextCounter watch({"ツリー製作に失敗しました。"});
  EXPECT_EQ(press_t({K_C}), 1);
  EXPECT_EQ(watch[0], 0);
  EXPECT_EQ(read_file("b/D/S/Long Directory Name/inner.txt"), "inner");
  EXPECT_EQ(read_file("b/D/S/Long Directory Name/Deeper Still/deep.txt"), "deep");
  EXPECT_FALSE(exists("b/D/S/Long Directory Aside/inner.txt"));
  EXPECT_NE(node_of(1, "B:\\D\\S\\LONGDI~2"), 0);
}

TEST_F(TreeOps, MoveLeavesNothingBehindAndKeepsTheTrees) {
  build_source();
  write_file("a/X/S/SUB1/ro.txt", "read-only", 1600000000, 0, 0444);
  fs::create_directories(path("b/D"));
  open_drives();
  // Taken now, since the source is gone by the time the copy is compared with it.
  const auto before = snapshot("a/X/S");
  cursor(0, "A:\\X\\S");
  cursor(1, "B:\\D");
  // The read-only source, copied and verified, goes after its question.
  TextCounter said({"削除に失敗しました。"});
  EXPECT_EQ(press_t({K_M, K_RETURN, K_D}), 1);
  EXPECT_EQ(said[0], 0);
  EXPECT_FALSE(exists("a/X/S"));
  EXPECT_EQ(read_file("a/X/other.txt"), "stays");
  EXPECT_EQ(snapshot("b/D/S"), before);
  // The tables must follow the disk on both sides: the subtree leaves pane 0 and appears in pane 1
  // down to its deepest level.
  EXPECT_EQ(node_of(0, "A:\\X\\S"), 0);
  EXPECT_NE(node_of(1, "B:\\D\\S\\SUB1\\DEEP"), 0);
}

TEST_F(TreeOps, MoveKeepsWhatItDidNotCopy) {
  build_source();
  // This namesake makes the copy of one.txt ask. The N skips it, so its source must survive, and
  // with it SUB1 and S, which hold it.
  write_file("b/D/S/SUB1/one.txt", "the target's own", 1700000000, 0);
  open_drives();
  cursor(0, "A:\\X\\S");
  cursor(1, "B:\\D");
  TextCounter failed({"削除に失敗しました。"});
  // N in the namesake question: skipped.
  EXPECT_EQ(press_t({K_M, K_N}), 1);
  EXPECT_EQ(read_file("a/X/S/SUB1/one.txt"), "one");
  EXPECT_EQ(read_file("b/D/S/SUB1/one.txt"), "the target's own");
  EXPECT_FALSE(exists("a/X/S/top.txt"));
  // DEEP was copied whole, so it goes although its parent stays.
  EXPECT_FALSE(exists("a/X/S/SUB1/DEEP"));
  EXPECT_GE(failed[0], 1);  // SUB1 and S stay, and that is said
  EXPECT_TRUE(exists("a/X/S/SUB1"));
}

TEST_F(TreeOps, CopyIntoItselfIsRefused) {
  const struct {
    const char* name;
    // In the third case B: is mapped onto a/X/S, so B:\SUB1 is the same directory as A:\X\S\SUB1
    // although the two DOS paths have only the last name in common. Comparing path texts would
    // miss it.
    const char* drives[2];
    const char* other;  // the other pane's directory
  } cases[] = {
      {"the directory itself", {"a", "b"}, "A:\\X\\S"},
      {"a directory below it", {"a", "b"}, "A:\\X\\S\\SUB1\\DEEP"},
      {"below it through another drive letter", {"a", "a/X/S"}, "B:\\SUB1"},
      {"below it through a link", {"a", "b"}, "A:\\LINK\\SUB1"},
  };
  for (const auto& c : cases) {
    for (auto key : {K_C, K_M}) {
      SCOPED_TRACE(std::string(c.name) + (key == K_C ? " (copy)" : " (move)"));
      TearDown();
      SetUp();
      build_source();
      fs::create_directories(path("b"));
      // LINK is the directory X under a second name, so a copy of X\S into it would land on S
      // itself.
      make_link("X", "a/LINK");
      start({c.drives[0], c.drives[1]});
      // Pane 1 leaves A: only when the case names a directory on B:.
      if (c.other[0] == 'B') log_drive(1, 1, 1);
      if (std::string(c.other).find("LINK") != std::string::npos) {
        // The link's own level is read when the pane goes there.
        cursor(1, "A:\\LINK");
        read_directory(1, tree_cursor_node(1), READ_SYNC_TREE | READ_FILES);
      }
      cursor(0, "A:\\X\\S");
      const int n = node_of(1, c.other);
      if (std::string(c.other).find("LINK") != std::string::npos && n == 0) {
        // A linked directory is never walked below: the target is the link.
        cursor(1, "A:\\LINK");
      } else {
        ASSERT_NE(n, 0) << c.other;
        tree_show_node(1, n);
      }
      // The whole drive is compared afterwards, so a stray new directory is noticed as well as a
      // source file lost to the move.
      const auto before = snapshot("a");
      TextCounter said({"同一ディレクトリーですよ～。^^;"});
      EXPECT_EQ(press_t({key}), 1);
      EXPECT_EQ(said[0], 1);
      EXPECT_EQ(snapshot("a"), before);
    }
  }
}

TEST_F(TreeOps, UncreatableTargetStopsBeforeAnyCopy) {
  const struct {
    const char* name;
    bool read_only_dir;
  } cases[] = {
      {"a file in the way of a subdirectory", false},
      {"a read-only target directory", true},
  };
  for (const auto& c : cases) {
    for (auto key : {K_C, K_M}) {
      SCOPED_TRACE(std::string(c.name) + (key == K_C ? " (copy)" : " (move)"));
      // Permission bits do not stop root, so the copy would succeed and the case could not show
      // its failure.
      if (c.read_only_dir && geteuid() == 0) continue;  // root writes anyway
      TearDown();
      SetUp();
      build_source();
      if (c.read_only_dir) {
        fs::create_directories(path("b/D"));
        // Without write permission on D the top directory S itself cannot be made.
        chmod(path("b/D").c_str(), 0555);
      } else {
        // Here S is already there, but SUB1 cannot become a directory, so the failure comes below
        // the top of the structure.
        write_file("b/D/S/SUB1", "a file, not a directory");
      }
      open_drives();
      const auto source = snapshot("a");
      cursor(0, "A:\\X\\S");
      cursor(1, "B:\\D");
      TextCounter said({"ツリー製作に失敗しました。"});
      // The directories have to stand before the first file is copied. If the failure were passed
      // over, top.txt could end up in a directory it was not meant for, and a move would go on to
      // delete its source.
      EXPECT_EQ(press_t({key}), 1);
      EXPECT_EQ(said[0], 1);
      EXPECT_EQ(snapshot("a"), source);  // a move deleted nothing
      // No file reached the other drive, neither its root.
      EXPECT_FALSE(exists("b/top.txt"));
      EXPECT_FALSE(exists("b/D/S/top.txt"));
      // Write permission comes back, as without it nothing inside D could be removed afterwards.
      chmod(path("b/D").c_str(), 0755);
    }
  }
}

TEST_F(TreeOps, LargeDirectoriesAreHandledWhole) {
  constexpr int FILES = 1400;
  for (auto key : {K_C, K_M, K_D}) {
    SCOPED_TRACE(key == K_C ? "copy" : key == K_M ? "move" : "delete");
    TearDown();
    SetUp();
    // Each file holds its own number, so 1399 in F1399.TXT shows that the last one arrived with
    // the right content.
    for (int i = 0; i < FILES; ++i) write_file("a/S/F" + std::to_string(i) + ".TXT", std::to_string(i));
    fs::create_directories(path("b"));
    open_drives();
    cursor(0, "A:\\S");
    cursor(1, "B:");
    // Delete needs its final confirmation as a second key. S has no subdirectories, so no question
    // about them comes before it.
    const Keys ks = key == K_D ? Keys{K_D, K_G} : Keys{key};
    EXPECT_EQ(press_t(ks), 1);
    if (key != K_D) {
      ASSERT_TRUE(exists("b/S"));
      EXPECT_EQ(names("b/S").size(), static_cast<size_t>(FILES));
      EXPECT_EQ(read_file("b/S/F1399.TXT"), "1399");
    }
    if (key == K_C) {
      EXPECT_EQ(names("a/S").size(), static_cast<size_t>(FILES));
    } else {
      // A directory can be removed only once it is empty, so its absence shows that no file was
      // passed over.
      EXPECT_FALSE(exists("a/S"));
    }
  }
}

TEST_F(TreeOps, DeleteAsksAsTheTreeNeeds) {
  const struct {
    const char* name;
    const char* dir;
    // The command key comes first, then the answers in the order of the questions. Y agrees to the
    // subdirectories, while the final question wants G.
    Keys keys;
    bool subdir_question;
    bool gone;
  } cases[] = {
      {"with subdirectories", "A:\\X\\S", {K_D, K_Y, K_G}, true, true},
      {"without subdirectories: only the final question", "A:\\X\\S\\SUB1\\DEEP", {K_D, K_G}, false, true},
      {"No to the subdirectories", "A:\\X\\S", {K_D, K_N}, true, false},
      {"No at the final question", "A:\\X\\S\\SUB1\\DEEP", {K_D, K_N}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    build_source();
    open_drives();
    const auto before = snapshot("a");
    cursor(0, c.dir);
    TextCounter said({"下層ディレクトリーも削除します。", "最終確認！"});
    EXPECT_EQ(press_t(c.keys), 1);
    EXPECT_EQ(said[0], c.subdir_question ? 1 : 0);
    std::string host = "a";
    // Skips the drive and swaps the separators: A:\X\S becomes a/X/S.
    for (const char* p = c.dir + 2; *p; ++p) host += *p == '\\' ? '/' : *p;
    EXPECT_EQ(!exists(host), c.gone);
    if (c.gone) {
      // The record must go with the directory; node_of gives 0 for a path that is not in the
      // table.
      EXPECT_EQ(node_of(0, c.dir), 0);
    } else {
      EXPECT_EQ(snapshot("a"), before);
    }
    EXPECT_EQ(read_file("a/X/other.txt"), "stays");
  }
}

TEST_F(TreeOps, DeleteMovesTheCurrentDirectoryOut) {
  build_source();
  open_drives();
  cursor(0, "A:\\X\\S\\SUB1");
  // SUB1 becomes the current directory of the pane, then the cursor goes up to S, so the delete
  // meets a current directory inside its own subtree.
  set_pane_dir(0, tree_cursor_node(0));
  cursor(0, "A:\\X\\S");
  TextCounter said({"おや～、カレントディレクトリーが"});
  // The first G answers the question about the current directory; Y and G then answer the usual
  // two.
  EXPECT_EQ(press_t({K_D, K_G, K_Y, K_G}), 1);
  EXPECT_EQ(said[0], 1);
  EXPECT_FALSE(exists("a/X/S"));
  // The pane is left in the parent of the deleted directory, the nearest one that still exists.
  EXPECT_STREQ(state_block->pane_path[0], "A:\\X");
}

TEST_F(TreeOps, DeleteOnADriveBothPanesShow) {
  for (bool inside : {true, false}) {
    SCOPED_TRACE(inside ? "the other cursor inside" : "the other cursor elsewhere");
    TearDown();
    SetUp();
    build_source();
    write_file("a/Y/Z/z.txt", "z");
    open_drives(true);
    ASSERT_TRUE(panes_same_drive());
    // The delete in pane 0 also takes records away under the cursor of pane 1. Either its
    // directory is gone, or its node number shifts: S and the four directories below it leave the
    // table, so Z, the eighth node, becomes the third.
    cursor(1, inside ? "A:\\X\\S\\SUB1\\DEEP" : "A:\\Y\\Z");
    cursor(0, "A:\\X\\S");
    EXPECT_EQ(press_t({K_D, K_Y, K_G}), 1);
    EXPECT_FALSE(exists("a/X/S"));
    tree_node_path(1, tree_cursor_node(1), 0);
    if (inside) {
      // S was at depth 2 and DEEP at 4, so 2 or less means that the cursor came up out of the
      // deleted levels.
      EXPECT_LE(tree_depth(1, tree_cursor_node(1)), 2) << path_buf;
    } else {
      EXPECT_STREQ(path_buf, "A:\\Y\\Z");
    }
  }
}

TEST_F(TreeOps, ReadOnlyFileKeepsItsDirectoryAndAncestors) {
  build_source();
  // The file lies at the bottom of the subtree, so this one refusal has to keep DEEP, SUB1 and S,
  // each of which is no longer empty.
  write_file("a/X/S/SUB1/DEEP/ro.txt", "keep", 1600000000, 0, 0444);
  open_drives();
  cursor(0, "A:\\X\\S");
  TextCounter said({"削除に失敗しました。"});
  // RETURN for the notice, N: the read-only file is not deleted.
  EXPECT_EQ(press_t({K_D, K_Y, K_G, K_RETURN, K_N}), 1);
  EXPECT_EQ(read_file("a/X/S/SUB1/DEEP/ro.txt"), "keep");
  EXPECT_GE(said[0], 1);  // DEEP, SUB1 and S stay, and that is said
  EXPECT_TRUE(exists("a/X/S/SUB1/DEEP"));
  EXPECT_FALSE(exists("a/X/S/top.txt"));
  // One refusal does not end the walk: what lies off the path to ro.txt is deleted all the same.
  EXPECT_FALSE(exists("a/X/S/EMPTY"));
}

TEST_F(TreeOps, DeleteNeverReachesThroughALink) {
  build_source();
  write_file("outside/keep.txt", "outside");
  write_file("outside/ro.txt", "outside read-only", 1600000000, 0, 0444);
  write_file("a/T/inner.txt", "inside the drive");
  // One link leads off the drive, one to another directory on it, one to a read-only file. Just
  // the links may go; a walk that entered them would delete keep.txt or inner.txt.
  make_link(path("outside"), "a/X/S/OUTLINK");
  make_link(path("a/T"), "a/X/S/INLINK");
  make_link(path("outside/ro.txt"), "a/X/S/rolink.txt");
  open_drives();
  cursor(0, "A:\\X\\S");
  // RETURN and D settle the read-only question, which rolink.txt raises here because its target is
  // read-only.
  EXPECT_EQ(press_t({K_D, K_Y, K_G, K_RETURN, K_D}), 1);
  EXPECT_FALSE(exists("a/X/S"));
  EXPECT_EQ(read_file("outside/keep.txt"), "outside");
  EXPECT_EQ(read_file("a/T/inner.txt"), "inside the drive");
  // chmod follows links, so clearing the protection through rolink.txt before deleting it would
  // show up here as a changed mode.
  EXPECT_EQ(stat_of("outside/ro.txt").st_mode & 0777, 0444u);
}

TEST_F(TreeOps, StatisticsCountHiddenNotSystemIn64Bits) {
  // Three files count: a.txt with 10 bytes, b.txt with 5000 and big.bin with 5 GiB. sys.txt and
  // .dot are system files and stay out of the totals.
  write_file("a/S/a.txt", std::string(10, 'a'));
  write_file("a/S/SUB/b.txt", std::string(5000, 'b'));
  write_file("a/S/SUB/sys.txt", "system");
  write_file("a/S/.dot", "hidden and system by its name");
  {
    // A sparse file beyond 4 GiB: the totals must not wrap.
    const int fd = open(path("a/S/SUB/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate sets the length without writing data, so the file takes hardly any disk space. The
    // LL is needed, as 5 << 30 does not fit a 32-bit int.
    ASSERT_EQ(ftruncate(fd, 5LL << 30), 0);
    close(fd);
  }
  open_drives();
  // The DOS path means something only after the drives are opened. Without the attribute sys.txt
  // would be counted as a fourth file.
  ASSERT_EQ(dos_set_attr("A:\\S\\SUB\\SYS.TXT", DOS_ATTR_SYSTEM), DOS_OK);
  cursor(0, "A:\\S");
  tree_statistics();
  EXPECT_EQ(scan_file_count, 3u);
  EXPECT_EQ(scan_file_bytes, (5ull << 30) + 5010);
  const uint32_t cluster = cluster_bytes[0];
  // Each file is rounded up by itself; rounding the sum once could give less than the files really
  // occupy.
  EXPECT_EQ(scan_disk_bytes, round_to_cluster(10, cluster) + round_to_cluster(5000, cluster) +
                                 round_to_cluster(5ull << 30, cluster));
  bool subdirs = false, files = false;
  // The lines may stand on any row, but the gap between label and number has to match. The one
  // subdirectory is SUB; S itself is not counted.
  for (int y = 0; y < screen_rows; ++y) {
    const std::string row = headless_row(y);
    if (row.find("下層ディレクトリー数       1") != std::string::npos) subdirs = true;
    if (row.find("総ファイル数               3") != std::string::npos) files = true;
  }
  EXPECT_TRUE(subdirs);
  EXPECT_TRUE(files);
}

TEST_F(TreeOps, RootAndPackGoNoFurther) {
  build_source();
  open_drives();
  cursor(0, "A:");
  const auto before = snapshot("a");
  TextCounter said({"￥ は処理できないよ～。"});
  // No key is supplied: the root is turned away before a command is asked for.
  EXPECT_EQ(press_t({}), 1);
  EXPECT_EQ(said[0], 1);
  // Pack: the prompt opens with the command, ESC leaves it.
  cursor(0, "A:\\X\\S");
  // The command names the directory by its last part, S, not by its full path.
  TextCounter prompt({"lha a -d1 S"});
  EXPECT_EQ(press_t({K_P, K_ESC}), 1);
  EXPECT_EQ(prompt[0], 1);
  // Compared with the state before both steps: neither the refused root nor the abandoned pack may
  // change a file.
  EXPECT_EQ(snapshot("a"), before);
  key_scan = SCAN_F;
  // F is not a command here, and 0 says that the key was not taken.
  EXPECT_EQ(tree_operation(), 0);
}

}  // namespace
