// The frame of the operations on marked files (order, the automatic mark,
// the cursor), delete with its questions, execute and pack, over real
// files.
#include <sys/ioctl.h>
#include <linux/fs.h>

#include "fileops_fixture.h"

namespace {

// Adds ready-made files and a fake association lookup. The tests queue keys and typed text before
// they call file_operation, which takes them from the queue as its questions come up, so the order
// of the queue must match the order of the questions.
class OperationsTest : public FileOpsTest {
 protected:
  // Files A.TXT .. E.TXT in list order.
  void five_files() {
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) file(n);
  }
  // Shared by all tests of the class, so a test clears it before it counts on it.
  static inline std::vector<std::string> executed;
  // The association lookup: one command for every file.
  static int one_command(int pane, int index, int skip, int) {
    // Any nonzero skip finds nothing, which leaves one command for a file and ends a search for
    // further ones.
    if (skip) return 0;
    char name[13];
    format_entry_name(pane, index, name, 0);
    executed.push_back(name);
    // The doubled signs are for snprintf: the line then reads show %F %FN %fe 100%%. The operation
    // fills in the names, so for B.TXT the runner gets show B.TXT B TXT 100%%.
    std::snprintf(command_line, COMMAND_LINE_BYTES, "show %%F %%FN %%fe 100%%%%");
    // Starts from no flags, so a flag the runner sees was added by the operation.
    state_block->exec_flags = 0;
    return 1;
  }
};

TEST_F(OperationsTest, MarksOutOfOrderAreTakenTopDownWithoutAQuestionExceptByPack) {
  five_files();
  start({"a", "b"});
  fileops_association_hook = one_command;
  const struct {
    // The operation and whether it must ask about the order. Delete stands last because it removes
    // the files that the other rounds need.
    int op;
    bool asks;
  } cases[] = {{FILE_OP_EXECUTE, false}, {FILE_OP_TIME, false}, {FILE_OP_ATTRIB, false},
               {FILE_OP_PACK, true}, {FILE_OP_DELETE, false}};
  for (const auto& c : cases) {
    // Marked as C, A, B while the list shows A, B, C, so mark order and list order can be told
    // apart.
    mark("C.TXT");
    mark("A.TXT");
    mark("B.TXT");
    executed.clear();
    handed.clear();
    if (c.op == FILE_OP_TIME) key(SCAN_RETURN, 0x0D);
    if (c.op == FILE_OP_ATTRIB) {
      key(SCAN_HOME, 0);
      headless_input(" A \r");
    }
    if (c.op == FILE_OP_DELETE) yes();
    if (c.op == FILE_OP_PACK) {
      key(SCAN_M, 'm');  // mark order
      headless_input("OUT\r");
    }
    // Set up before the call, since the question comes and goes while file_operation runs.
    ScreenWatch question("処理の順番は？");
    file_operation(c.op, 0);
    EXPECT_EQ(question.seen, c.asks) << c.op;
    // An operation uses up its marks, so the next round begins with none.
    EXPECT_EQ(mark_count[0], 0) << c.op;
    if (c.op == FILE_OP_EXECUTE) {
      EXPECT_EQ(executed, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
    }
    if (c.op == FILE_OP_PACK) {
      ASSERT_EQ(handed.size(), 1u);
      EXPECT_EQ(handed[0].list, "C.TXT\r\nA.TXT\r\nB.TXT\r\n") << "mark order";
    }
  }
  // Only the marked files went with the last round's delete.
  EXPECT_FALSE(exists("A.TXT"));
  EXPECT_TRUE(exists("D.TXT"));
}

TEST_F(OperationsTest, PackAsksNothingForMarksTopDownAndListOrderIsTopDown) {
  five_files();
  start({"a", "b"});
  mark("B.TXT");
  mark("D.TXT");
  // No key for the order is queued here: with B before D, mark order and list order are the same.
  headless_input("OUT\r");
  {
    ScreenWatch question("処理の順番は？");
    EXPECT_EQ(file_operation(FILE_OP_PACK, 0), 1);
    EXPECT_FALSE(question.seen);
  }
  // Marked from the bottom up, so the question does come this time, and U chooses list order: D, B
  // becomes B, D.
  mark("D.TXT");
  mark("B.TXT");
  key(SCAN_U, 'u');
  headless_input("OUT\r");
  EXPECT_EQ(file_operation(FILE_OP_PACK, 0), 1);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].list, "B.TXT\r\nD.TXT\r\n");
  EXPECT_EQ(handed[1].list, "B.TXT\r\nD.TXT\r\n");
}

TEST_F(OperationsTest, TheResponseFileIsPrivateListsHostNamesAndIsGoneAfterwards) {
  file("My Report.txt");
  file("日本語.txt");
  file("it's.txt");
  start({"a", "b"});
  set_all_marks(0, 1);
  headless_input("BOX\r");
  EXPECT_EQ(file_operation(FILE_OP_PACK, 0), 1);
  ASSERT_EQ(handed.size(), 1u);
  const Handed& h = handed[0];
  const std::string run = root + "/run/";
  // The runner's note was taken while the list existed; once file_operation has returned, both the
  // file and temp_dir are cleared, as checked at the end.
  EXPECT_EQ(h.list_dir, run);
  EXPECT_EQ(h.list_mode, 0600u);
  struct stat st;
  ASSERT_EQ(stat((root + "/run").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Host names, in the order of the list (by DOS name).
  EXPECT_EQ(h.list, "it's.txt\r\nMy Report.txt\r\n日本語.txt\r\n");
  // The command line is in Shift-JIS, while the names in the list stay in UTF-8 as the host has
  // them.
  EXPECT_EQ(h.command, sjis_from_utf8("lha a BOX @" + run + "QVﾃﾝﾎﾟﾗﾘ.ｳﾋｮ"));
  EXPECT_EQ(h.flags, EXEC_C | EXEC_F);
  EXPECT_FALSE(fs::exists(run + RESPONSE_FILE_NAME));
  EXPECT_EQ(state_block->temp_dir[0], 0);
}

// The real command execution: a stand-in lha first on PATH records its
// words and the list.  A runtime directory with a blank, a quote and "%c"
// and typed names with '%', a quote or kanji arrive as they are, one word
// each; an existing archive by its host name.
TEST_F(OperationsTest, PackRunsTheArchiverWithTheArchiveAndTheListAsOneWordEach) {
  file("My Report.txt");
  file("old.lzh");
  const std::string run = root + "/run 100%c'x";
  setenv("QVEL_RUNTIME", run.c_str(), 1);
  setenv("COMSPEC", "/bin/sh", 1);
  const std::string bin = root + "/bin", out = root + "/args";
  fs::create_directories(bin);
  {
    // The script writes its working directory, then each word in brackets, and after a word that
    // begins with @ the contents of the file it names.
    std::ofstream(bin + "/lha") << "#!/bin/sh\nexec > '" << out << "'\npwd\n"
                                << R"(for a in "$@"; do printf '[%s]\n' "$a"; case "$a" in @*) cat "${a#@}";; esac; done)"
                                << "\n";
  }
  chmod((bin + "/lha").c_str(), 0700);
  const std::string old_path = getenv("PATH");
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  // The real runner takes the place of the one that only notes the command; SetUp puts that one
  // back for the next test.
  fileops_command_runner = run_command;
  start({"a", "b"});
  // A new name is turned to upper case, an existing archive keeps its host spelling, and a leading
  // dash gets ./ in front so that the archiver does not read it as an option.
  const struct {
    const char* typed;
    const char* host;
  } cases[] = {
      {"a%cb.lzh", "A%CB.LZH"}, {"100%%.lzh", "100%%.LZH"}, {"it's.lzh", "IT'S.LZH"},
      {"書庫.lzh", "書庫.LZH"},   {"old.lzh", "old.lzh"},     {"-x.lzh", "./-X.LZH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The DOS name of My Report.txt. It is marked in every round; old.lzh is in the directory too
    // but stays unmarked and must not be listed.
    mark("MYREPO~1.TXT");
    headless_input(std::string(c.typed) + "\r");
    EXPECT_EQ(file_operation(FILE_OP_PACK, 0), 1);
    std::ifstream in(out, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, root + "/a\n[a]\n[" + c.host + "]\n[@" + run + "/" + RESPONSE_FILE_NAME +
                       "]\nMy Report.txt\r\n");
    // Otherwise a round in which the archiver did not run would find the last round's output.
    fs::remove(out);
  }
  setenv("PATH", old_path.c_str(), 1);
  unsetenv("COMSPEC");
  EXPECT_FALSE(fs::exists(run + "/" + RESPONSE_FILE_NAME));
}

TEST_F(OperationsTest, AStaleResponseFileOrALinkInItsPlaceIsReplacedNotFollowed) {
  file("A.TXT");
  start({"a", "b"});
  fs::create_directories(root + "/run");
  // The same mode the program gives a runtime directory of its own, so the link is the only odd
  // thing in it.
  chmod((root + "/run").c_str(), 0700);
  const std::string victim = root + "/victim";
  std::ofstream(victim) << "keep";
  // Writing through this link would overwrite victim; the list must be a new file in the link's
  // place.
  ASSERT_EQ(symlink(victim.c_str(), (root + "/run/" + RESPONSE_FILE_NAME).c_str()), 0);
  mark("A.TXT");
  headless_input("OUT\r");
  EXPECT_EQ(file_operation(FILE_OP_PACK, 0), 1);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].list, "A.TXT\r\n");
  std::ifstream in(victim);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST_F(OperationsTest, NamesThatCannotBeListedAreRefusedWithTheMessage) {
  const struct {
    const char* what;
    int files;
    bool line_end;
  } cases[] = {{"a name holding a line end", 1, true}, {"more names than the buffer holds", 300, false}};
  for (const auto& c : cases) {
    // Each round starts from an empty directory, so the name with the line end does not spoil the
    // second case.
    fs::remove_all(root + "/a");
    make_dir("a");
    // The names take 44 to 46 bytes and a line end of two, so 300 of them come to 14290 bytes. In
    // the first case this makes one ordinary file beside the bad one.
    for (int i = 0; i < c.files; i++) file("a file with a rather long name, number " + std::to_string(i) + ".txt");
    if (c.line_end) file("two\nlines.txt");
    start({"a", "b"});
    set_all_marks(0, 1);
    headless_input("OUT\r");
    handed.clear();
    ScreenWatch failed("テンポラリーファイル制作に失敗しました。");
    file_operation(FILE_OP_PACK, 0);
    EXPECT_TRUE(failed.seen) << c.what;
    EXPECT_TRUE(handed.empty()) << c.what << ": nothing is run";
    EXPECT_FALSE(fs::exists(root + "/run/" + RESPONSE_FILE_NAME)) << c.what;
    arena_destroy();
  }
}

TEST_F(OperationsTest, EscOrNoArchiveNameRunsNothingAndRemovesTheList) {
  file("A.TXT");
  start({"a", "b"});
  for (bool esc : {true, false}) {
    mark("A.TXT");
    // Two ways to leave the archive name empty-handed: ESC, and RETURN with nothing typed.
    if (esc) key(SCAN_ESC, 0x1B);
    else key(SCAN_RETURN, 0x0D);
    file_operation(FILE_OP_PACK, 0);
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(fs::exists(root + "/run/" + RESPONSE_FILE_NAME));
  }
}

TEST_F(OperationsTest, ExecuteTakesFilesByNameAndPutsTheProcessedFileInTheCommand) {
  five_files();
  start({"a", "b"});
  fileops_association_hook = one_command;
  // Every command makes a file that sorts first, as a command may: the
  // refresh after it moves every index.
  static int made = 0;
  // Static because while_running is a plain function pointer and its lambda cannot capture; both
  // are set again here because statics outlive the test.
  static std::string dir;
  made = 0;
  dir = root + "/a/";
  while_running = [] {
    // The first command makes 00.TXT, which moves D.TXT from index 3 to 4. An operation that had
    // kept the index would now run C.TXT.
    std::ofstream(dir + "0" + std::to_string(made++) + ".TXT") << "";
    read_directory(0, tree_cursor_node(0), READ_SYNC_TREE | READ_FILES | READ_KEEP_MARKS);
  };
  mark("B.TXT");
  mark("D.TXT");
  state_block->file_focus = 0;  // the tree window has the focus
  executed.clear();
  EXPECT_EQ(file_operation(FILE_OP_EXECUTE, 0), 1);
  EXPECT_EQ(executed, (std::vector<std::string>{"B.TXT", "D.TXT"}));
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].command, "show B.TXT B TXT 100%%");
  EXPECT_EQ(handed[1].command, "show D.TXT D TXT 100%%");
  // one_command cleared the flags, so EXEC_M comes from the operation itself.
  EXPECT_EQ(handed[0].flags & EXEC_M, EXEC_M);
  EXPECT_EQ(mark_count[0], 0);
}

TEST_F(OperationsTest, ReadOnlyFilesAreDeletedOnlyWhenAllowedAndEndUnmarked) {
  const struct {
    uint16_t scan, ch;
    bool deleted;
  } cases[] = {{SCAN_N, 'n', false}, {SCAN_D, 'd', true}};
  for (const auto& c : cases) {
    file("RO.TXT", "x", 0444);
    file("RW.TXT");
    start({"a", "b"});
    mark("RO.TXT");
    mark("RW.TXT");
    // The keys answer in turn the confirmation, the notice about read-only files and the question
    // whether to delete them.
    yes();
    key(SCAN_RETURN, 0x0D);  // the notice
    key(c.scan, c.ch);
    ScreenWatch asked("Read Only file");
    EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 1);
    EXPECT_TRUE(asked.seen);
    EXPECT_EQ(exists("RO.TXT"), !c.deleted);
    // Refusing the read-only file does not hold back the ordinary one.
    EXPECT_FALSE(exists("RW.TXT"));
    EXPECT_EQ(mark_count[0], 0);
    arena_destroy();
  }
}

TEST_F(OperationsTest, QuietDeleteAsksOnlyAboutReadOnlyFiles) {
  file("RO.TXT", "x", 0444);
  start({"a", "b"});
  mark("RO.TXT");
  // No yes is queued: the quiet delete skips the confirmation, so the first key already answers
  // the read-only notice.
  key(SCAN_RETURN, 0x0D);
  key(SCAN_D, 'd');
  ScreenWatch confirm("削除しちゃうよ～");
  ScreenWatch* keep = &confirm;
  (void)keep;
  EXPECT_EQ(file_operation(FILE_OP_DELETE, FILE_OP_QUIET), 1);
  EXPECT_FALSE(confirm.seen);
  EXPECT_FALSE(exists("RO.TXT"));
}

TEST_F(OperationsTest, NoToTheConfirmationDeletesNothingAndTakesTheAutomaticMarkBack) {
  five_files();
  start({"a", "b"});
  // With the file window active and nothing marked, the operation marks the cursor file itself;
  // answering no must take that mark away again.
  enter_file_window();
  cursor_on("C.TXT");
  key(SCAN_N, 'n');
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 0);
  EXPECT_TRUE(exists("C.TXT"));
  EXPECT_EQ(mark_count[0], 0);
  // And yes deletes the cursor file alone.
  yes();
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 1);
  EXPECT_FALSE(exists("C.TXT"));
  EXPECT_TRUE(exists("B.TXT") && exists("D.TXT"));
}

TEST_F(OperationsTest, TheCursorStaysOnItsFileOrItsPlace) {
  five_files();
  start({"a", "b"});
  enter_file_window();
  // Files above the cursor deleted: the cursor stays on D.TXT.
  cursor_on("D.TXT");
  // With A and B gone, D.TXT moves from index 3 to 1, and the cursor has to follow the name.
  mark("A.TXT");
  mark("B.TXT");
  yes();
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 1);
  EXPECT_EQ(cursor_name(), "D.TXT");
  // The cursor file itself deleted: the same place, clamped to the list.
  cursor_on("E.TXT");
  mark("E.TXT");
  yes();
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 1);
  // The list was C, D, E with the cursor at index 2. Two files are left, so the cursor is held to
  // index 1, D.TXT.
  EXPECT_EQ(file_count[0], 2);
  EXPECT_EQ(cursor_name(), "D.TXT");
}

TEST_F(OperationsTest, AFileReplacedSinceTheListWasReadIsLeftAlone) {
  for (int op : {FILE_OP_DELETE, FILE_OP_ATTRIB, FILE_OP_TIME}) {
    file("KEEP.TXT", "old");
    file("GO.TXT");
    start({"a", "b"});
    mark("KEEP.TXT");
    mark("GO.TXT");
    // Replaced under the same name while the list shows the old one.
    fs::remove(root + "/a/KEEP.TXT");
    file("KEEP.TXT", "new one");
    // Taken after the replacement, so the comparison is with the new file and shows any change the
    // operation made to it.
    const struct stat before = stat_of("KEEP.TXT");
    if (op == FILE_OP_DELETE) yes();
    if (op == FILE_OP_ATTRIB) {
      key(SCAN_HOME, 0);
      headless_input(" R \r");
    }
    if (op == FILE_OP_TIME) {
      key(SCAN_HOME, 0);
      headless_input("1990 1/2 3:04:06\r");
    }
    // A file that is passed over does not make the operation fail.
    EXPECT_EQ(file_operation(op, 0), 1) << op;
    ASSERT_TRUE(exists("KEEP.TXT")) << op;
    const struct stat after = stat_of("KEEP.TXT");
    EXPECT_EQ(after.st_mode, before.st_mode) << op;
    EXPECT_EQ(after.st_mtime, before.st_mtime) << op;
    if (op == FILE_OP_DELETE) {
      // The untouched neighbour is deleted, so KEEP.TXT was spared on its own account and not
      // because nothing ran.
      EXPECT_FALSE(exists("GO.TXT"));
    }
    if (op == FILE_OP_ATTRIB) {
      EXPECT_EQ(stat_of("GO.TXT").st_mode & 0222, 0u);
    }
    fs::remove(root + "/a/GO.TXT");
    fs::remove(root + "/a/KEEP.TXT");
    // The next round calls start again on a fresh arena.
    arena_destroy();
  }
}

TEST_F(OperationsTest, AReadOnlyFileWhoseDeleteFailsGetsItsAttributesBack) {
  make_dir("a/LOCK");
  const std::string dir = root + "/a/LOCK";
  std::ofstream(dir + "/RO.TXT") << "x";
  chmod((dir + "/RO.TXT").c_str(), 0444);
  // Entries of the directory cannot be removed: append-only for root,
  // without write permission for anyone else.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  bool append_only = false;
  // Root is not held back by permission bits, so only the inode flag can make the delete fail
  // there; where the file system or the rights do not allow it, the test is skipped.
  if (geteuid() == 0) {
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) GTEST_SKIP() << "no inode flags here";
    int locked = flags | FS_APPEND_FL;
    if (ioctl(fd, FS_IOC_SETFLAGS, &locked) != 0) GTEST_SKIP() << "cannot lock the directory";
    append_only = true;
  } else {
    chmod(dir.c_str(), 0555);
  }
  start({"a/LOCK", "b"});
  mark("RO.TXT");
  yes();
  key(SCAN_RETURN, 0x0D);
  key(SCAN_D, 'd');
  file_operation(FILE_OP_DELETE, 0);
  // Zeroed first: if the file is gone, lstat leaves the mode 0 and the check for a regular file
  // below fails.
  struct stat st {};
  lstat((dir + "/RO.TXT").c_str(), &st);
  // Unlocked before the first ASSERT, which would leave the test on failure with a directory that
  // cannot be cleaned up.
  if (append_only) ioctl(fd, FS_IOC_SETFLAGS, &flags);
  else chmod(dir.c_str(), 0755);
  close(fd);
  ASSERT_TRUE(S_ISREG(st.st_mode)) << "the delete was refused";
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only again";
  // The pane's own entry must agree with the disk; RO.TXT is the only file, so it has index 0.
  EXPECT_TRUE(is_read_only(0, 0));
}

TEST_F(OperationsTest, DeletingALinkToAReadOnlyFileLeavesTheTargetAsItWas) {
  // On the same drive, where the link may be followed.
  make_dir("a/KEEP");
  const std::string target = root + "/a/KEEP/TARGET.TXT";
  std::ofstream(target) << "keep";
  chmod(target.c_str(), 0444);
  // chmod follows links, so lifting the read-only attribute through the link's name would change
  // the target.
  ASSERT_EQ(symlink(target.c_str(), (root + "/a/LINK.TXT").c_str()), 0);
  start({"a", "b"});
  mark("LINK.TXT");
  yes();
  key(SCAN_RETURN, 0x0D);  // the notice
  key(SCAN_D, 'd');
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 1);
  EXPECT_FALSE(exists("LINK.TXT"));
  struct stat st {};
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u) << "the target stays read-only";
}

TEST_F(OperationsTest, AnUnknownClusterSizeDoesNotStopTheDelete) {
  file("A.TXT", std::string(5000, 'x'));
  start({"a", "b"});
  mark("A.TXT");
  // A size of 0 would break any sum that divides by it; the delete has to go through all the same.
  cluster_bytes[pane_drive[0]] = 0;
  yes();
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 1);
  EXPECT_FALSE(exists("A.TXT"));
}

TEST_F(OperationsTest, TheFKeyOpensTheMenuAndItsLettersChoose) {
  five_files();
  start({"a", "b"});
  mark("A.TXT");
  mark("B.TXT");
  mark("C.TXT");
  {
    ScreenWatch menu("ファイルの操作");
    // Queued before press, because the menu opens and reads its key while F is being handled.
    key(SCAN_ESC, 0x1B);
    press(SCAN_F, 'f');
    EXPECT_TRUE(menu.seen);
    EXPECT_EQ(key_scan, SCAN_F);
    EXPECT_EQ(mark_count[0], 3) << "ESC changes nothing";
  }
  // D chooses delete in the menu, and the yes after it answers the confirmation.
  key(SCAN_D, 'd');
  yes();
  press(SCAN_F, 'f');
  for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) EXPECT_FALSE(exists(n)) << n;
  EXPECT_EQ(file_count[0], 2);
  EXPECT_EQ(index_of("A.TXT"), -1);
  // Copy and move go to the copy engine.
  static int copy_calls[2];
  copy_calls[0] = copy_calls[1] = 0;
  fileops_copy_hook = [](int operation, int report) {
    EXPECT_EQ(report, 1);
    // The low bit tells the two apart: copy counts in slot 0, move in slot 1.
    copy_calls[operation & 1]++;
    return 1;
  };
  mark("D.TXT");
  key(SCAN_C, 'c');
  press(SCAN_F, 'f');
  mark("D.TXT");
  key(SCAN_M, 'm');
  press(SCAN_F, 'f');
  EXPECT_EQ(copy_calls[0], 1);
  EXPECT_EQ(copy_calls[1], 1);
}

TEST_F(OperationsTest, NothingHappensWithoutFilesOrWithoutMarksInTheTree) {
  start({"a", "b"});
  // An empty list counts as done and gives 1, while files without marks under the tree's focus
  // give 0, because the cursor file is then not taken.
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 1) << "no files: done at once";
  arena_destroy();
  file("A.TXT");
  start({"a", "b"});
  state_block->file_focus = 0;
  EXPECT_EQ(file_operation(FILE_OP_DELETE, 0), 0);
  EXPECT_TRUE(exists("A.TXT"));
  EXPECT_EQ(file_operation(FILE_OP_MENU, 0), 0) << "not the F key";
}

}  // namespace
