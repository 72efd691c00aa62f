// The copy engine on real files: copies keep data, names, modes and stamps;
// namesakes are settled as the user answers; nothing the user had is lost
// when a copy stops, fails or is killed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>

#include "copy/copy_internal.h"
#include "copy_fixture.h"
#include "files/filetable.h"

namespace {

using KeyList = std::vector<std::pair<uint16_t, uint16_t>>;

// Only the files of a directory that are not our own temporary names.
bool has_temporary(const std::vector<std::string>& ns) {
  // rfind with position 0 can match only at the very start, so a name counts when it begins with
  // the prefix, not when it holds it further in. An empty listing gives false.
  return std::any_of(ns.begin(), ns.end(), [](const std::string& n) { return n.rfind(".qvl-", 0) == 0; });
}

// The sizes are chosen for their edges: zero bytes, five bytes, exactly 2 x 65530, and 200000,
// which is 3 x 65530 plus 3410. Each file has its own mode and stamp, so attributes carried over
// from the neighbouring file would show.
TEST_F(CopyTest, CopyKeepsBytesLongNamesModesAndStamps) {
  write_file("a/src/My Report 2026.docx", pattern(200000), 1700000000, 987654321, 0640);
  write_file("a/src/small.txt", "hello", 1600000000, 5, 0600);
  write_file("a/src/empty.txt", "", 1500000000, 0, 0644);
  write_file("a/src/exact.bin", pattern(2 * 65530, 'k'), 1650000000, 42, 0755);
  open_two();
  // Marks go by the 8.3 names of the list, while the checks below use the host names: "My Report
  // 2026.docx" is listed as MYREPO~1.DOC.
  mark({"EMPTY.TXT", "EXACT.BIN", "MYREPO~1.DOC", "SMALL.TXT"});
  // The watch must exist before the run starts. It looks at the screen during waits, and the
  // message box is gone once the call returns.
  ScreenWatch done("コピーしちゃった。");
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 1);
  EXPECT_TRUE(done.seen);
  for (const char* n : {"My Report 2026.docx", "small.txt", "empty.txt", "exact.bin"}) {
    SCOPED_TRACE(n);
    const std::string s = std::string("a/src/") + n, d = std::string("b/") + n;
    // A missing copy ends the test here, since the contents and stamps read below would mean
    // nothing.
    ASSERT_TRUE(exists(d));
    EXPECT_EQ(read_file(d), read_file(s));
    const struct stat a = stat_of(s), b = stat_of(d);
    EXPECT_EQ(a.st_mode, b.st_mode);
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
    // The nanoseconds are compared on their own, because a DOS stamp with its two-second steps
    // could not carry a value such as 987654321.
    EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec);
  }
  EXPECT_EQ(mark_count[0], 0);
  EXPECT_FALSE(has_temporary(names("b")));
  EXPECT_EQ(list_stale[0], 2);
  EXPECT_EQ(list_stale[1], 2);
}

// A mode the umask would cut (group and others may write) is the
// source's all the same, whether the copy was written unnamed or under a
// temporary name.
TEST_F(CopyTest, ModesTheUmaskWouldCutAreKept) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    // gtest has already called SetUp once, so each pass, the first included, tears down before it
    // sets up. That way neither case sees files or settings of the other.
    TearDown();
    SetUp();
    // Under 022 a new file asked for as 0666 comes out as 0644, so 0666 can arrive only if the
    // mode is set explicitly. The umask belongs to the whole process and is put back right after
    // the run, before a check can end the test.
    const mode_t old = umask(022);
    write_file("a/src/shared.txt", "x", 1700000000, 0, 0666);
    write_file("a/src/locked.txt", "y", 1700000000, 0, 0444);
    open_two();
    dos_aside_force_named(named ? 1 : 0);
    mark({"LOCKED.TXT", "SHARED.TXT"});
    EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, 0), 1);
    umask(old);
    EXPECT_EQ(stat_of("b/shared.txt").st_mode & 07777, 0666u);
    EXPECT_EQ(stat_of("b/locked.txt").st_mode & 07777, 0444u);
    EXPECT_FALSE(has_temporary(names("b")));
  }
}

// One answer settles the batch. U ignores the stamps, A replaces only when the source is strictly
// newer, and N leaves the file. Skipping still returns 1, and only ESC gives 0. In the first case
// the source is the older one (1700000000 against 1800000000), which shows that U does not
// compare.
TEST_F(CopyTest, BatchAnswersForANamesake) {
  const struct {
    const char* name;
    KeyList keys;
    time_t src_time, dst_time;
    int result;
    bool replaced;
  } cases[] = {
      {"U overwrites", {key_of('U')}, 1700000000, 1800000000, 1, true},
      {"A copies a newer source", {key_of('A')}, 1800000000, 1700000000, 1, true},
      {"A skips an older source", {key_of('A')}, 1700000000, 1800000000, 1, false},
      {"A skips equal stamps", {key_of('A')}, 1700000000, 1700000000, 1, false},
      {"RETURN is A", {K_RETURN}, 1700000000, 1700000000, 1, false},
      {"N leaves it", {key_of('N')}, 1800000000, 1700000000, 1, false},
      {"ESC cancels", {K_ESC}, 1800000000, 1700000000, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    write_file("a/src/same.txt", "new contents", c.src_time, 0);
    write_file("b/same.txt", "old", c.dst_time, 0);
    open_two();
    mark({"SAME.TXT"});
    EXPECT_EQ(copy_answering(c.keys), c.result);
    // The two texts differ in length as well as content, so a file only partly overwritten would
    // match neither.
    EXPECT_EQ(read_file("b/same.txt"), c.replaced ? "new contents" : "old");
    EXPECT_FALSE(has_temporary(names("b")));
  }
}

TEST_F(CopyTest, DecideLaterAnswers) {
  const struct {
    const char* name;
    KeyList keys;
    const char* typed;
    int result;
    const char* same_after;  // contents of B:\SAME.TXT afterwards
    const char* other;       // another file expected in b/ and its contents
    const char* other_bytes;
  } cases[] = {
      {"U overwrites", {key_of('L'), key_of('U')}, nullptr, 1, "new", nullptr, nullptr},
      {"N skips", {key_of('L'), key_of('N')}, nullptr, 1, "old", nullptr, nullptr},
      {"ESC cancels the run", {key_of('L'), K_ESC}, nullptr, 0, "old", nullptr, nullptr},
      {"R S renames the copy", {key_of('L'), key_of('R'), key_of('S')}, "COPY.TXT\r", 1, "old", "COPY.TXT", "new"},
      {"R D renames the existing", {key_of('L'), key_of('R'), key_of('D')}, "KEPT.TXT\r", 1, "new", "KEPT.TXT", "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    write_file("a/src/SAME.TXT", "new");
    write_file("b/SAME.TXT", "old");
    open_two();
    mark({"SAME.TXT"});
    // Keys and typed text are queued ahead of the call, because copy_marked_files returns only
    // when the whole run is over.
    keys(c.keys);
    if (c.typed) headless_input(c.typed);
    ScreenWatch box("あとで考えるモード、比較情報");
    EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), c.result);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(read_file("b/SAME.TXT"), c.same_after);
    if (c.other) {
      EXPECT_EQ(read_file(std::string("b/") + c.other), c.other_bytes);
    }
    EXPECT_FALSE(has_temporary(names("b")));
  }
}

// A rename must not land on a name in use, not even on the file's own. Two names are typed: the
// first is refused and the question stays open, then FRESH.TXT is accepted and the run ends with
// 1.
TEST_F(CopyTest, RenameOntoAnExistingNameAsksAgain) {
  const struct {
    const char* name;
    char which;
    const char* first;  // refused with a beep
  } cases[] = {
      {"the copy onto a third file", 'S', "THIRD.TXT\r"},
      {"the existing file onto a third file", 'D', "THIRD.TXT\r"},
      {"the existing file to its own name", 'D', "SAME.TXT\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    write_file("a/src/SAME.TXT", "new");
    write_file("b/SAME.TXT", "old");
    write_file("b/THIRD.TXT", "third");
    open_two();
    mark({"SAME.TXT"});
    keys({key_of('L'), key_of('R'), key_of(c.which)});
    headless_input(c.first);
    headless_input("FRESH.TXT\r");
    // The bell count keeps running, so it is taken just before the run and only its growth is
    // checked.
    const int bells = headless_bells();
    EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 1);
    EXPECT_GT(headless_bells(), bells);
    EXPECT_EQ(read_file("b/THIRD.TXT"), "third");
    // FRESH.TXT belongs to whichever side was renamed: the incoming data for S, the old file for
    // D. SAME.TXT holds the other one.
    EXPECT_EQ(read_file("b/FRESH.TXT"), c.which == 'S' ? "new" : "old");
    EXPECT_EQ(read_file("b/SAME.TXT"), c.which == 'S' ? "old" : "new");
  }
}

// U agrees to replace the file but does not override its read-only mode 0444. The run returns 0,
// and the source keeps its mark, so the user still sees what was not copied.
TEST_F(CopyTest, ReadOnlyNamesakeStaysAndTheRunStops) {
  write_file("a/src/ro.txt", "new");
  write_file("b/ro.txt", "old", 1700000000, 0, 0444);
  open_two();
  mark({"RO.TXT"});
  keys({key_of('U')});
  ScreenWatch box("オープンに失敗。");
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 0);
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(read_file("b/ro.txt"), "old");
  EXPECT_EQ(mark_count[0], 1);
}

TEST_F(CopyTest, RefusalsChangeNothing) {
  const struct {
    const char* name;
    const char* text;
    int face;
  } cases[] = {
      {"write-protected destination", "ライトプロテクトです。", FACE_WRONG},
      {"the same directory", "同一ディレクトリーですよ～。^^;", FACE_WRONG},
      {"two drive letters on one directory", "同一ディレクトリーですよ～。^^;", FACE_WRONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    write_file("a/src/f.txt", "data");
    // The set-up is chosen by comparing the case's text, so a row reworded in the table must be
    // reworded here too, or it runs with the plain two-pane set-up and no refusal comes.
    if (std::string(c.name) == "two drive letters on one directory") {
      // Drives A: and B: both map to a/src here, so comparing drive letters is not enough to
      // notice that the source and destination are the same directory.
      start({"a/src", "a/src"});
    } else {
      open_two();
      if (std::string(c.name) == "write-protected destination") drive_state[pane_drive[1]] = 0;
      if (std::string(c.name) == "the same directory") {
        // Both panes on A:\ ... the other pane shows the same directory.
        start({"a/src", "b"});
        log_drive(1, 0, 1);
      }
    }
    mark({"F.TXT"});
    ScreenWatch box(c.text);
    EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 0);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(face_index, c.face);
    EXPECT_EQ(read_file("a/src/f.txt"), "data");
    // The full listing is compared, so a second file or a leftover temporary name in the source
    // directory would fail the test as well.
    EXPECT_EQ(names("a/src"), std::vector<std::string>{"f.txt"});
  }
}

// The unchanged inode number is the proof: a copy followed by a delete would give the same name
// and bytes but a new inode. The long host name must survive although the file is marked by its
// 8.3 name.
TEST_F(CopyTest, MoveWithinOneDriveRenamesKeepingNameAndInode) {
  write_file("a/src/Long Name.txt", "moved");
  // The target directory has to exist before start, which loads the trees that the paths are then
  // looked up in.
  fs::create_directories(path("a/dst"));
  start({"a", "a"});
  // Pane 0 on A:\SRC, pane 1 on A:\DST.
  open_path_in_tree(0, "A:\\SRC");
  open_path_in_tree(1, "A:\\DST");
  // The file lists are read for the nodes the cursors now stand on; the mark below needs the list
  // of A:\SRC.
  for (int p = 0; p < 2; ++p) read_directory(p, tree_cursor_node(p), READ_FILES);
  const ino_t ino = stat_of("a/src/Long Name.txt").st_ino;
  mark({"LONGNA~1.TXT"});
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_MOVE, COPY_REPORT), 1);
  EXPECT_FALSE(exists("a/src/Long Name.txt"));
  ASSERT_TRUE(exists("a/dst/Long Name.txt"));
  EXPECT_EQ(stat_of("a/dst/Long Name.txt").st_ino, ino);
  EXPECT_EQ(face_index, FACE_GRIN);
}

TEST_F(CopyTest, MoveAcrossDrivesCopiesThenDeletes) {
  write_file("a/src/m.txt", pattern(300000), 1700000000, 777);
  // The contents are kept beforehand, since the source is gone by the time the copy is compared.
  const std::string bytes = read_file("a/src/m.txt");
  open_two();
  mark({"M.TXT"});
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_MOVE, COPY_REPORT), 1);
  EXPECT_FALSE(exists("a/src/m.txt"));
  EXPECT_EQ(read_file("b/m.txt"), bytes);
  EXPECT_EQ(stat_of("b/m.txt").st_mtim.tv_nsec, 777);
}

// A source the move could not delete after its copy (read-only here) is
// said, not reported as moved; the files that went are gone from the source.
TEST_F(CopyTest, AMoveThatKeepsASourceSaysSoInsteadOfDone) {
  write_file("a/src/ro.txt", "ro", 1700000000, 0, 0444);
  write_file("a/src/rw.txt", "rw");
  open_two();
  mark({"RO.TXT", "RW.TXT"});
  ScreenWatch kept("移動元を消せなかったファイルがあるよ。");
  // The result is still 1, because both copies arrived. That a source was left behind shows only
  // in the message and in the face, so callers cannot tell it from the return value.
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_MOVE, COPY_REPORT), 1);
  EXPECT_EQ(read_file("b/ro.txt"), "ro");
  EXPECT_EQ(read_file("b/rw.txt"), "rw");
  EXPECT_TRUE(exists("a/src/ro.txt"));
  EXPECT_FALSE(exists("a/src/rw.txt"));
  EXPECT_TRUE(kept.seen);
  EXPECT_EQ(face_index, FACE_FAILURE);
}

// ---- faults ------------------------------------------------------------------

int fault_calls = 0;
// Counted from 1: with 3, the first two reads pass and the third one is hit. The match is exact,
// so the reads after it pass again.
int fault_at = 0;
// Zero means the chosen read runs the action only and then succeeds; any other value is handed
// back negated as the read's error.
long fault_errno = 0;
// This is a plain function pointer, so only lambdas without captures fit. That is why the tests
// hand their paths and signal numbers over in static or global variables.
void (*fault_action)() = nullptr;
// Returning count lets the read have its full size, a smaller number shortens it, and a negative
// errno makes it fail. The action runs first, so one call can both act and fail.
long fault_hook(int, uint32_t count) {
  ++fault_calls;
  if (fault_calls == fault_at) {
    if (fault_action) fault_action();
    if (fault_errno) return -fault_errno;
  }
  return count;
}
// Requests of up to 1000 bytes pass unchanged; a larger one gets only 1000, which looks like an
// early end to code that takes a short read for the end of the file.
long short_hook(int, uint32_t count) { return count > 1000 ? 1000 : count; }

TEST_F(CopyTest, ReadErrorStopsLikeAFullDiskAndKeepsTheOldFile) {
  write_file("a/src/big.bin", pattern(1000000), 1800000000);
  write_file("b/big.bin", "old", 1700000000);
  open_two();
  mark({"BIG.BIN"});
  keys({key_of('U')});
  // The fault variables are globals that keep the values of the test before, so all four are set
  // before the hook goes in.
  fault_calls = 0;
  fault_at = 3;
  fault_errno = EIO;
  fault_action = nullptr;
  dos_read_fault_hook = fault_hook;
  ScreenWatch box("失敗しました。");
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 0);
  EXPECT_TRUE(box.seen);
  EXPECT_EQ(face_index, FACE_FAILURE);
  // The user had already agreed to overwrite, yet the old bytes are still there: the existing file
  // may be given up only once the new data is complete.
  EXPECT_EQ(read_file("b/big.bin"), "old");
  EXPECT_EQ(names("b"), std::vector<std::string>{"big.bin"});
}

// A move is the strictest check here, since the source is deleted at the end. Taking the first
// 1000 bytes for the whole file would lose the other 149000.
TEST_F(CopyTest, ShortReadsBeforeTheEndAreReadAgain) {
  write_file("a/src/s.bin", pattern(150000));
  open_two();
  mark({"S.BIN"});
  dos_read_fault_hook = short_hook;
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_MOVE, COPY_REPORT), 1);
  EXPECT_EQ(read_file("b/s.bin"), pattern(150000));
  EXPECT_FALSE(exists("a/src/s.bin"));
}

TEST_F(CopyTest, EscapeInTheMiddleLeavesNoPartialFile) {
  write_file("a/src/big.bin", pattern(1000000));
  write_file("a/src/new.bin", pattern(1000000));
  write_file("b/big.bin", "old", 1700000000);
  open_two();
  mark({"BIG.BIN", "NEW.BIN"});
  keys({key_of('U')});
  fault_calls = 0;
  fault_at = 3;
  fault_errno = 0;
  // ESC arrives from inside the third read, when the copy is surely under way. With fault_errno at
  // 0 the read itself succeeds, so the key alone stops the run.
  fault_action = [] { headless_key_now(SCAN_ESC, 0x1B); };
  dos_read_fault_hook = fault_hook;
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 0);
  EXPECT_EQ(read_file("b/big.bin"), "old");
  EXPECT_EQ(names("b"), std::vector<std::string>{"big.bin"});
  // Neither file was completed, so both marks stay and the same copy can be started again.
  EXPECT_EQ(mark_count[0], 2);
}

TEST_F(CopyTest, AMoveKeepsASourceThatChangedDuringTheCopy) {
  write_file("a/src/c.bin", pattern(500000));
  open_two();
  mark({"C.BIN"});
  // Static, so that the lambda below can use it without a capture.
  static std::string victim;
  victim = path("a/src/c.bin");
  fault_calls = 0;
  fault_at = 2;
  fault_errno = 0;
  fault_action = [] {
    std::ofstream out(victim, std::ios::binary | std::ios::app);
    out << "appended";
  };
  dos_read_fault_hook = fault_hook;
  // The result is left unchecked on purpose of scope: what matters here is that the source
  // survives with the appended bytes, whichever way the run reports it.
  copy_marked_files(COPY_OPERATION_MOVE, COPY_REPORT);
  ASSERT_TRUE(exists("a/src/c.bin"));
  EXPECT_EQ(read_file("a/src/c.bin"), pattern(500000) + "appended");
}

// An editor saving meanwhile puts a new file in the source's place: the
// move copied the old one, and the new one is not deleted.
TEST_F(CopyTest, AMoveKeepsASourceReplacedDuringTheCopy) {
  write_file("a/src/r.bin", pattern(500000));
  write_file("a/new.bin", "saved meanwhile");
  open_two();
  mark({"R.BIN"});
  static std::string from, to;
  from = path("a/new.bin");
  to = path("a/src/r.bin");
  fault_calls = 0;
  fault_at = 2;
  fault_errno = 0;
  // rename swaps the directory entry in one step. A descriptor already open still reads the old
  // inode, so the copy is the complete old file while the name now leads to a different one.
  // Deleting by name alone would destroy the new file.
  fault_action = [] { std::rename(from.c_str(), to.c_str()); };
  dos_read_fault_hook = fault_hook;
  copy_marked_files(COPY_OPERATION_MOVE, COPY_REPORT);
  ASSERT_TRUE(exists("a/src/r.bin"));
  EXPECT_EQ(read_file("a/src/r.bin"), "saved meanwhile");
  EXPECT_EQ(read_file("b/r.bin"), pattern(500000));
}

// Runs the copy in a child process and returns its wait status.
template <typename F>
int in_child(F body) {
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // _exit ends the child without returning into the test runner, which would otherwise go on
    // with the remaining tests in a second process.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // This is the raw wait status, to be taken apart with WIFEXITED, WEXITSTATUS or WIFSIGNALED.
  return status;
}

TEST_F(CopyTest, FullDiskWhileOverwritingKeepsTheOldFile) {
  write_file("a/src/big.bin", pattern(600000), 1800000000);
  write_file("b/big.bin", "old contents", 1700000000);
  open_two();
  mark({"BIG.BIN"});
  const int status = in_child([] {
    // A write past the file size limit raises SIGXFSZ, which kills by default. Ignored, it lets
    // the write fail with an error the engine can handle.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {200000, 200000};
    // The limit of 200000 bytes plays the full disk for a 600000-byte file. It holds for the whole
    // process, and a lowered hard limit cannot normally be raised again, so this runs in a child.
    setrlimit(RLIMIT_FSIZE, &lim);
    keys({key_of('U')});
    ScreenWatch box("空き容量が無いので中断するね。");
    const int r = copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT);
    // Failed expectations in the child would not reach the parent, so the three conditions are
    // folded into the exit code. 7 means all held; it differs from 1 and from the 0 that in_child
    // gives when the body simply returns.
    _exit(r == 0 && box.seen && face_index == FACE_FAILURE ? 7 : 1);
  });
  // WEXITSTATUS has a meaning only for a child that exited by itself.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(read_file("b/big.bin"), "old contents");
  EXPECT_EQ(names("b"), std::vector<std::string>{"big.bin"});
}

// Pending files go first, while the process can still act. Then the default action is restored and
// the signal raised again, so the process really dies of it and the parent sees WIFSIGNALED
// instead of a normal exit.
void discard_and_die(int sig) {
  dos_discard_pending_files();
  signal(sig, SIG_DFL);
  raise(sig);
}

TEST_F(CopyTest, KilledInTheMiddleLeavesTheOldFileAndNoTemporary) {
  for (int named = 0; named < 2; ++named) {
    for (int sig : {SIGTERM, SIGSEGV}) {
      SCOPED_TRACE(std::to_string(named) + " " + std::to_string(sig));
      TearDown();
      SetUp();
      write_file("a/src/big.bin", pattern(3000000), 1800000000);
      write_file("a/src/new.bin", pattern(100000), 1800000000);
      write_file("b/big.bin", "old", 1700000000);
      open_two();
      mark({"NEW.BIN", "BIG.BIN"});
      // Declared and assigned apart: a static initializer runs only once, so with "= sig" all four
      // passes would use SIGTERM.
      static int the_signal;
      the_signal = sig;
      const int status = in_child([named] {
        // The program's fatal-signal handlers remove the names in flight.
        signal(SIGTERM, discard_and_die);
        signal(SIGSEGV, discard_and_die);
        dos_aside_force_named(named);
        keys({key_of('U'), key_of('M')});  // overwrite, in mark order
        fault_calls = 0;
        // The number fits the file sizes: the 100000 bytes of new.bin must be finished before the
        // twelfth read and the 3000000 of big.bin must not. Changing either size may need another
        // number.
        fault_at = 12;  // in the middle of the second file
        fault_errno = 0;
        fault_action = [] { raise(the_signal); };
        dos_read_fault_hook = fault_hook;
        copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT);
      });
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(read_file("b/big.bin"), "old");
      const std::vector<std::string> left = names("b");
      EXPECT_FALSE(has_temporary(left));
      // The file finished before the signal stays whole; only the one in flight is thrown away.
      EXPECT_EQ(read_file("b/new.bin"), pattern(100000));
    }
  }
}

// ---- namesakes the destination list does not show -----------------------

TEST_F(CopyTest, AnUnlistedDestinationFileIsAskedAbout) {
  // 1,400 files: the list holds 1,300, ZZZ.TXT is beyond it.
  fs::create_directories(path("b"));
  for (int i = 0; i < 1400; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "b/F%04d.TXT", i);
    std::ofstream(path(n)) << "x";
  }
  write_file("b/ZZZ.TXT", "old");
  write_file("a/src/ZZZ.TXT", "new", 1800000000);
  open_two();
  // Confirms the premise that the destination list has no match for the source file. Without it
  // the test could pass through the ordinary lookup.
  ASSERT_EQ(find_same_name(0, 0), 0);
  mark({"ZZZ.TXT"});
  EXPECT_EQ(copy_answering({key_of('N')}), 1);
  EXPECT_EQ(read_file("b/ZZZ.TXT"), "old");
}

TEST_F(CopyTest, AFileCreatedAfterTheListWasReadIsAskedAbout) {
  write_file("a/src/late.txt", "new", 1800000000);
  open_two();
  mark({"LATE.TXT"});
  // Created after both lists were read; the engine reads the destination
  // again, so hide it from the list with a mask.
  write_file("b/late.txt", "old", 1700000000);
  // The mask *.DOC keeps LATE.TXT out of the list, so only a look at the directory itself can find
  // it.
  set_pane_mask(1, "*.DOC");
  EXPECT_EQ(copy_answering({key_of('U')}), 1);
  EXPECT_EQ(read_file("b/late.txt"), "new");
}

// A namesake made while the run is on (after the run counted the
// namesakes, before that file's turn) is asked about as any: never
// overwritten unasked, nor met as a failure.
std::string late_namesake;
TEST_F(CopyTest, ANamesakeMadeDuringTheRunIsAskedAbout) {
  const struct {
    const char* name;
    KeyList keys;
    const char* after;
  } cases[] = {
      {"N skips", {key_of('N')}, "old"},
      {"U overwrites", {key_of('U')}, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    write_file("a/src/first.txt", "1st");
    write_file("a/src/second.txt", "new", 1800000000);
    open_two();
    mark({"FIRST.TXT", "SECOND.TXT"});
    // Set before the run, as the action creates the file from this global during the first read.
    late_namesake = path("b/second.txt");
    fault_calls = 0;
    fault_at = 1;  // while the first file is read
    fault_errno = 0;
    fault_action = [] { std::ofstream(late_namesake) << "old"; };
    dos_read_fault_hook = fault_hook;
    // One key is enough, with no L before it: no namesake existed when the run began, so no batch
    // question is asked and the file's own box comes up directly.
    keys(c.keys);
    ScreenWatch box("あとで考えるモード、比較情報");
    EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 1);
    EXPECT_TRUE(box.seen);
    EXPECT_EQ(read_file("b/first.txt"), "1st");
    EXPECT_EQ(read_file("b/second.txt"), c.after);
    EXPECT_FALSE(has_temporary(names("b")));
  }
}

TEST_F(CopyTest, ACaseVariantDestinationIsTheNamesake) {
  write_file("a/src/readme.txt", "new", 1800000000);
  write_file("b/README.TXT", "old", 1700000000);
  open_two();
  mark({"README.TXT"});
  EXPECT_EQ(copy_answering({key_of('U')}), 1);
  // Overwritten in place: no second file beside it under the source's name.
  EXPECT_EQ(names("b"), std::vector<std::string>{"README.TXT"});
  EXPECT_EQ(read_file("b/README.TXT"), "new");
}

// Both times lie before 1980, the earliest year a DOS date can hold: 200000000 is in 1976 and
// 100000000 in 1973. The listed dates are therefore equal, and A can tell newer from older only by
// the host's times.
TEST_F(CopyTest, EqualStampsBefore1980AreDecidedByTheHostTimes) {
  const struct {
    time_t src, dst;
    bool copied;
  } cases[] = {
      {200000000, 100000000, true},
      {100000000, 200000000, false},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    write_file("a/src/old.txt", "new", c.src, 0);
    write_file("b/old.txt", "old", c.dst, 0);
    open_two();
    const uint16_t d0 = file_table[0][0].date, d1 = file_table[1][0].date;
    // Without equal listed dates the case would be decided by the ordinary stamp comparison and
    // prove nothing.
    ASSERT_EQ(d0, d1);
    mark({"OLD.TXT"});
    keys({key_of('A')});
    EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 1);
    EXPECT_EQ(read_file("b/old.txt"), c.copied ? "new" : "old");
  }
}

// ---- progress figures --------------------------------------------------------

TEST_F(CopyTest, FormatHmsAndTheGauge) {
  start({"a", "a"});
  const struct {
    int64_t s;
    const char* text;
  } cases[] = {{40, " 0:00:40"}, {3661, " 1:01:01"}, {86400 + 59, " 0:00:59"}, {86399, "23:59:59"}, {36000 + 600 + 9, "10:10:09"}};
  for (const auto& c : cases) {
    // Hours are padded with a blank, minutes and seconds with zeros, and whole days are dropped:
    // 86459 seconds is one day and 59 seconds and reads " 0:00:59".
    format_hms(c.s);
    EXPECT_STREQ(path_buf, c.text);
  }
  // With width 11 from column 10, the end pieces stand in columns 10 and 21 and leave ten cells
  // between them, which is 80 eighths.
  draw_fill_gauge(10, 5, 11, 0, 100, ATTR_WHITE);
  EXPECT_EQ(headless_char(10, 5), 0x8E);
  EXPECT_EQ(headless_char(21, 5), 0x88);
  draw_fill_gauge(10, 5, 11, 50, 100, ATTR_WHITE);
  // 50 % of 80 eighths: five whole cells.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(headless_attr(11 + i, 5) & 0x04, 0x04) << i;
  // Half of 80 eighths is 40, or five cells: columns 11 to 15 are filled and 16 is the first empty
  // one.
  EXPECT_EQ(headless_char(16, 5), ' ');
  // 64-bit values do not overflow.
  draw_fill_gauge(10, 5, 11, 1ull << 62, 1ull << 63, ATTR_WHITE);
  // This is half again, so column 14 must be filled. Multiplying 2^62 by 80 before dividing would
  // not fit in 64 bits.
  EXPECT_EQ(headless_attr(14, 5) & 0x04, 0x04);
  ScreenWatch zero("あ、０で割り算しちゃった～。");
  // A total of zero must bring up the message and return, not divide.
  draw_fill_gauge(10, 5, 11, 1, 0, ATTR_WHITE);
  EXPECT_TRUE(zero.seen);
}

// The source list follows the copy drawing only the lines that changed;
// at every step the screen must be what drawing the whole list gives, and
// the progress box must stay whole.
TEST_F(CopyTest, AQuickCopyShowsItsTimesFromTheStart) {
  write_file("a/src/small.txt", "hello", 1600000000, 5, 0600);
  open_two();
  mark({"SMALL.TXT"});
  static std::string box;
  headless_wait_hook = [] {
    // Only the first wait is kept, since later ones would show times already moved on. The line
    // break stops a text from matching across the two rows.
    if (box.empty()) box = headless_row(17) + "\n" + headless_row(18);
  };
  box.clear();
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 1);
  headless_wait_hook = nullptr;
  EXPECT_NE(box.find("経過時間 0:00:00"), std::string::npos) << box;
  EXPECT_NE(box.find("終了予定 0:00:00"), std::string::npos) << box;
}

TEST_F(CopyTest, TheSourceListDrawnInPartsIsTheWholeList) {
  fs::create_directories(path("a/src"));
  for (int i = 0; i < 60; ++i) write_file("a/src/F" + std::to_string(100 + i) + ".TXT", std::string(i + 1, 'x'));
  open_two();
  set_all_marks(0, 1);
  // The box is drawn over the list before any redraw, so a line drawn too wide would damage it and
  // show in box_before.
  progress_box_draw(8 * 65530);
  // Each cell is packed as character and attribute in one number, so a change of colour alone
  // counts as a difference.
  auto box = [] {
    std::vector<uint32_t> cells;
    for (int y = 14; y <= 19; ++y)
      for (int x = 56; x <= 75; ++x) cells.push_back(headless_char(x, y) << 16 | headless_attr(x, y));
    return cells;
  };
  auto screen = [] {
    std::vector<uint32_t> cells;
    for (int y = 0; y < screen_rows; ++y)
      for (int x = 0; x < 80; ++x) cells.push_back(headless_char(x, y) << 16 | headless_attr(x, y));
    return cells;
  };
  const std::vector<uint32_t> box_before = box();
  // File by file, then with gaps (skipped files), then back up (mark order).
  std::vector<int> steps;
  // The steps are 0 to 29 one by one, then 30, 34 and so on to 58, then back up to 3 and 5, which
  // covers moving on, jumping and scrolling back.
  for (int i = 0; i < 30; ++i) steps.push_back(i);
  for (int i = 30; i < 60; i += 4) steps.push_back(i);
  steps.push_back(3);
  steps.push_back(5);
  source_list_forget();
  for (int index : steps) {
    redraw_source_list(index, 0, 0);
    const std::vector<uint32_t> parts = screen();
    EXPECT_EQ(box(), box_before) << index;
    // After the partial drawing is captured, the remembered state is dropped and the same turn is
    // drawn in full. The two screens must agree cell for cell.
    source_list_forget();
    redraw_source_list(index, 0, 0);
    // Comparing to a bool keeps a failure short; comparing the vectors directly would print long
    // runs of cell numbers.
    EXPECT_EQ(parts == screen(), true) << index;
    set_mark(0, index, 0);  // copied
  }
  // A fast run draws only some turns: the files copied between them are
  // drawn unmarked all the same.
  set_all_marks(0, 1);
  source_list_forget();
  redraw_source_list(0, 0, 0);
  for (int index = 0; index < 60; ++index) {
    set_mark(0, index, 0);
    // Only turns 6, 13, 20 and so on up to 55 are drawn, so seven marks have changed by each
    // drawing. The highest index passed on is 56, within the 60 files.
    if (index % 7 != 6) continue;
    redraw_source_list(index + 1, 0, 0);
    const std::vector<uint32_t> parts = screen();
    EXPECT_EQ(box(), box_before) << index;
    source_list_forget();
    redraw_source_list(index + 1, 0, 0);
    EXPECT_EQ(parts == screen(), true) << "with turns left out, at " << index;
  }
  // The list as draw_file_list left it (the tree copy's table), the box
  // drawn over it: the first turn draws only what changes.
  for (const int focus : {0, 1}) {
    for (const int cursor : {0, 4, 40}) {
      SCOPED_TRACE(std::to_string(focus) + " " + std::to_string(cursor));
      set_all_marks(0, 1);
      state_block->file_focus = static_cast<uint8_t>(focus);
      file_place_cursor(0, cursor, 6);
      draw_file_list();
      progress_box_draw(8 * 65530);
      // Called only after the list and the box are both on the screen: from here on redraws rely
      // on what is already shown.
      source_list_as_drawn();
      // The copy starts at file 0 while the cursor may stand on 40, so this one drawing has to
      // change the scroll position and the highlight as well as single lines.
      redraw_source_list(0, 0, 0);
      const std::vector<uint32_t> parts = screen();
      source_list_forget();
      redraw_source_list(0, 0, 0);
      EXPECT_EQ(parts == screen(), true);
    }
  }
}

TEST_F(CopyTest, TheCKeyCopiesTheFileUnderTheCursor) {
  write_file("a/src/one.txt", "1");
  write_file("a/src/two.txt", "2");
  open_two();
  // RETURN moves the focus from the tree to the file window; the assertion below makes sure that C
  // then acts on a file.
  press(SCAN_RETURN, 0x0D);
  ASSERT_EQ(state_block->file_focus, 1);
  press(SCAN_C, 'c');
  EXPECT_TRUE(exists("b/one.txt"));
  EXPECT_FALSE(exists("b/two.txt"));
  EXPECT_EQ(mark_count[0], 0);
  // The destination list is read again after the copy, so it shows the new file without further
  // keys.
  EXPECT_EQ(file_count[1], 1);
}

// The mask narrows the list, so marking all and copying takes only the
// files it shows.
TEST_F(CopyTest, AMaskedListCopiesOnlyTheListedFiles) {
  write_file("a/src/one.txt", "1");
  write_file("a/src/two.txt", "2");
  write_file("a/src/note.doc", "3");
  open_two();
  ASSERT_EQ(set_pane_mask(0, "*.TXT"), 1);
  read_directory(0, tree_cursor_node(0), READ_FILES);
  ASSERT_EQ(file_count[0], 2);
  press(SCAN_HOME);
  // HOME marks what is listed, so the count is 2 of the 3 files on disk.
  ASSERT_EQ(mark_count[0], 2);
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 1);
  EXPECT_TRUE(exists("b/one.txt"));
  EXPECT_TRUE(exists("b/two.txt"));
  EXPECT_FALSE(exists("b/note.doc"));
}

}  // namespace

// Onto another file system the kernel cannot move the bytes itself: the
// engine's blocks are read and written by hand, every byte of them.
TEST_F(CopyTest, CopyOntoAnotherFileSystemIsWhole) {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X
  // characters.
  char shm[] = "/dev/shm/qvl-copy-XXXXXX";
  struct stat here, there;
  if (stat(root.c_str(), &here) != 0 || !mkdtemp(shm)) GTEST_SKIP() << "no /dev/shm here";
  // Equal device numbers mean one file system, where this test would not exercise the copy it is
  // meant for, so it is skipped.
  if (stat(shm, &there) != 0 || there.st_dev == here.st_dev) {
    rmdir(shm);
    GTEST_SKIP() << "/dev/shm is on the same file system";
  }
  // Removes the directory however the test ends, including an early return from a failed
  // assertion. It lies outside the test's root, where b is only a link to it.
  struct Gone {
    const char* dir;
    ~Gone() { fs::remove_all(dir); }
  } gone{shm};
  fs::create_directories(path("a/src"));
  // The link must be in place before open_two, so that drive B: is opened on the other file
  // system.
  ASSERT_EQ(symlink(shm, path("b").c_str()), 0);
  // 5 x 65530 + 1234 is 328884 bytes, so the file ends in a shorter remainder that must arrive
  // too.
  write_file("a/src/big.bin", pattern(5 * 65530 + 1234));
  write_file("a/src/small.txt", "hello");
  open_two();
  mark({"BIG.BIN", "SMALL.TXT"});
  ScreenWatch done("コピーしちゃった。");
  EXPECT_EQ(copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT), 1);
  EXPECT_TRUE(done.seen);
  for (const char* n : {"big.bin", "small.txt"}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(read_file(std::string("b/") + n), read_file(std::string("a/src/") + n));
  }
}
