// Command execution over real temporary directories: both forms of a
// command, the run in memory with a child that records its arguments,
// the report, the history, the editor on marked files.
#include <fstream>
#include <set>
#include <iterator>

#include "commands/commands.h"
#include "dispatch/dispatch_fixture.h"
#include "screen/dialog.h"

namespace {

// A file that is missing gives an empty string: the stream fails to open and both iterators are
// equal at once. So a command that never wrote its output fails the comparison instead of stopping
// the test.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets the dispatcher from DispatchTest plus a shell for the commands. The usual path is
// keys to place the cursor, text into command_line, run_command and after_command, then a look at
// the file the child wrote or at the history.
class RunTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    // The tests' templates use POSIX quoting, $( ) and redirection, so the command interpreter has
    // to be sh.
    setenv("COMSPEC", "/bin/sh", 1);
    command_clear_words();
  }
  void TearDown() override {
    unsetenv("COMSPEC");
    DispatchTest::TearDown();
  }
  // Into the file window, the cursor on the file of that index.
  void focus_file(int index) {
    // Return is pressed with the tree window active. A failed ASSERT here leaves only this helper,
    // not the calling test, which runs on but is already marked as failed.
    press(SCAN_RETURN, 0x0D);
    ASSERT_EQ(state_block->file_focus, 1);
    for (int i = 0; i < index; i++) press(SCAN_DOWN);
  }
  // Both forms of a template.
  std::pair<std::string, std::string> forms(const char* text) {
    // On refusal neither buffer is read; the first member becomes "<refused>", which matches no
    // expected text.
    char dos[256], host[HOST_COMMAND_MAX + 1];
    if (!expand_command(text, dos, sizeof dos, host, sizeof host)) return {"<refused>", ""};
    return {dos, host};
  }
};

TEST_F(RunTest, ShiftReturnRunsTheEditorOnTheMarkedFiles) {
  make_dir("a");
  touch("a/one.txt");
  touch("a/two words.txt");
  start({"a", "a"});
  focus_file(0);
  // Space marks a file and steps to the next one, so two presses mark both files.
  press(SCAN_SPACE, ' ');
  press(SCAN_SPACE, ' ');
  ASSERT_EQ(mark_count[0], 2);
  setenv("ARGS_OUT", (root + "/args").c_str(), 1);
  std::string ed = root + "/ed.sh";
  {
    // One bracketed line for each argument: a name split at its space would show up as two lines.
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is run.
    std::ofstream(ed) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$ARGS_OUT\"\n";
  }
  chmod(ed.c_str(), 0700);
  // vz stands for the editor: a stand-in on the PATH records its words.
  std::string bin = root + "/bin";
  fs::create_directories(bin);
  { std::ofstream(bin + "/vz") << "#!/bin/sh\nexec " << ed << " \"$@\"\n"; }
  chmod((bin + "/vz").c_str(), 0700);
  // Copied into a string, because the pointer from getenv need not stay valid after setenv.
  std::string old_path = getenv("PATH");
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  press(SCAN_RETURN, 0x0D, SHIFT_SHIFT);
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(read_file(root + "/args"), "[one.txt]\n[two words.txt]\n");
  EXPECT_EQ(mark_count[0], 0);
  // With the real names: recalled, it opens the same files.
  EXPECT_STREQ(state_block->history[0], "vz one.txt 'two words.txt'");
}

// A template, its DOS text once the cursor marks are taken out, and the position take_cursor_mark
// returns: an offset into that final text, 0 when there is no mark.
struct DosCase {
  const char* text;
  const char* dos;
  int cursor;
};

// The DOS form on the tree window of B:\ and of B:\SRC, and on files.
TEST_F(RunTest, PlaceholdersGiveTheDosTextOfTheirForms) {
  make_dir("a");
  make_dir("b/SRC");
  make_dir("c");
  touch("b/README");
  touch("b/MAIN.C");
  // The third directory becomes drive C:, and its fd1m: prefix is what lets %D1 give "C:" below.
  start({"a", "b", "fd1m:c"});
  press(0x02, '2');  // pane 0 on B:
  ASSERT_EQ(pane_drive[0], 1);
  // In the root, "%1\*.BAK" must not double the backslash. A placeholder with nothing to stand
  // for, such as %F in the tree window, stays as typed. With two cursor marks the last one counts:
  // "%c x %C" leaves " x " and position 3, not 0.
  const DosCase root_cases[] = {
      {"%1\\*.BAK", "B:\\*.BAK", 0}, {"%1", "B:\\", 0}, {"%1n", "\\", 0},
      {"%D1", "C:", 0}, {"%d2", "%d2", 0}, {"%F", "%F", 0}, {"%FN", "%FN", 0},
      {"100%%", "100%", 0}, {"%%%%", "", 0}, {"ab%Ccd", "abcd", 2}, {"%c x %C", " x ", 3},
      {"50%", "50%", 0}, {"%x%", "%x%", 0},
  };
  for (const DosCase& c : root_cases) {
    SCOPED_TRACE(c.text);
    char text[256];
    // Expansion works in place, so the template needs a writable buffer with room to grow. Copying
    // through "%s" keeps its percent signs from being read as a format.
    snprintf(text, sizeof text, "%s", c.text);
    ASSERT_TRUE(expand_placeholders(text));
    int pos = take_cursor_mark(text);
    EXPECT_STREQ(text, c.dos);
    EXPECT_EQ(pos, c.cursor);
  }
  press(SCAN_DOWN);
  ASSERT_EQ(node_path(0, cursor(0)), "B:\\SRC");
  EXPECT_EQ(forms("%1").first, "B:\\SRC");
  EXPECT_EQ(forms("%1\\*.BAK").first, "B:\\SRC\\*.BAK");
  EXPECT_EQ(forms("%1N").first, "SRC");
  EXPECT_EQ(forms("%2 %2n").first, "A:\\ \\");
  press(SCAN_UP);
  focus_file(0);  // MAIN.C, then README
  EXPECT_EQ(forms("%F|%FN|%FE").first, "MAIN.C|MAIN|C");
  press(SCAN_DOWN);
  // A name without an extension gives an empty %FE, so the text ends with the bar.
  EXPECT_EQ(forms("%F|%FN|%FE").first, "README|README|");
}

TEST_F(RunTest, WithoutAOneMegabyteFloppyD1StaysInTheText) {
  make_dir("a");
  start({"a"});
  EXPECT_EQ(forms("%D1").first, "%D1");
  EXPECT_EQ(forms("%D1").second, "%D1");
}

TEST_F(RunTest, AnExpansionLongerThanTheLimitIsRefusedNotCut) {
  make_dir("a");
  start({"a"});
  // One character over the limit and no placeholder in it, so length is the only possible reason
  // for the refusal.
  std::string longer(COMMAND_MAX + 1, 'x');
  char text[256];
  snprintf(text, sizeof text, "%s", longer.c_str());
  EXPECT_EQ(expand_placeholders(text), 0);
  EXPECT_EQ(std::string(text), longer) << "the text stays as it was";
  // Through run_command: a notice, and nothing runs.
  snprintf(command_line, sizeof command_line, "touch %s/ran %s", root.c_str(), longer.c_str());
  // Set up before the run so that it sees the notice appear. The command starts with touch, so
  // even a shortened version would create the file "ran".
  ScreenWatch watch("コマンドが長すぎます");
  run_command();
  EXPECT_TRUE(watch.seen);
  EXPECT_FALSE(fs::exists(root + "/ran"));
  EXPECT_EQ(state_block->history[0][0], 0);
}

// The host form: every placeholder one word, however odd the host name.
TEST_F(RunTest, OddHostNamesReachTheCommandAsOneArgumentEach) {
  const char* names[] = {"a b;$(touch x)'&.txt", "back`touch y`.txt", "50%%.txt", "50%C.txt",
                         "\xe8\xa1\xa8.txt" /* 表 */, "\xe3\x82\xbd.txt" /* ソ */,
                         "\xef\xbd\x9e.txt" /* ～ */, "-dash.txt", "plain.txt"};
  make_dir("a/odd dir $x");
  for (const char* n : names) touch(std::string("a/odd dir $x/") + n);
  start({"a"});
  press(SCAN_DOWN);
  ASSERT_EQ(file_count[0], (int)(sizeof names / sizeof names[0]));
  std::string out = root + "/argv";
  std::set<std::string> got;
  focus_file(0);
  for (int i = 0; i < file_count[0]; i++) {
    snprintf(command_line, sizeof command_line, "printf '[%%s]\\n' %%F %%1N %%1\\ > '%s'", out.c_str());
    state_block->exec_flags = 0;
    run_command();
    after_command();
    std::string argv = read_file(out);
    std::string dir = "[" + root + "/a/odd dir $x/]\n";
    ASSERT_GE(argv.size(), dir.size()) << argv;
    EXPECT_EQ(argv.substr(argv.size() - dir.size()), dir) << argv;
    // The two known lines are cut off from the end, which leaves the file name whatever characters
    // it has.
    argv.resize(argv.size() - dir.size());
    std::string tail = "[odd dir $x]\n";
    ASSERT_GE(argv.size(), tail.size());
    EXPECT_EQ(argv.substr(argv.size() - tail.size()), tail);
    // The 3 stands for "[" and "]\n" around the name. For plain.txt the rest is 25 bytes and the
    // tail 13, so 25 - 13 - 3 = 9 characters are taken.
    got.insert(argv.substr(1, argv.size() - tail.size() - 3));
    press(SCAN_DOWN);
  }
  // Compared as sets because the list need not show the files in the order of the array; a name
  // that arrived altered or twice would still make the sets differ.
  std::set<std::string> want(std::begin(names), std::end(names));
  want.erase("-dash.txt");
  want.insert("./-dash.txt");  // never an option
  EXPECT_EQ(got, want);
  // Commands run in the directory under the cursor, so a $(touch x) or `touch y` carried out by
  // the shell would leave its file here.
  EXPECT_FALSE(fs::exists(root + "/a/odd dir $x/x"));
  EXPECT_FALSE(fs::exists(root + "/a/odd dir $x/y"));
}

// A template that quotes its placeholders itself ("%F", '%F', "$(… %F)")
// still gets each name as the one literal word it is.
TEST_F(RunTest, PlaceholdersInsideTheUsersOwnQuotesStayLiteral) {
  const char* name = "a b;$(touch x)'`touch y`\"\\.txt";
  make_dir("a");
  touch(std::string("a/") + name);
  start({"a"});
  press(SCAN_DOWN);
  focus_file(0);
  const std::string out = root + "/argv";
  // The inner printf is written with four percent signs: snprintf leaves %%s, and the placeholder
  // expansion then leaves %s. In the last template a byte-wise reading would take the trail byte
  // as escaping the closing quote, and %F would seem to be inside quotes.
  const char* templates[] = {
      "printf '[%%s]\\n' \"%%F\" > '%s'",
      "printf '[%%s]\\n' '%%F' > '%s'",
      "printf '[%%s]\\n' \"$(printf '%%%%s' %%F)\" > '%s'",
      "printf '[%%s]\\n' \"`printf '%%%%s' %%F`\" > '%s'",
      "printf '[%%s]\\n' \"`printf '%%%%s' '%%F'`\" > '%s'",
      "printf '[%%s]\\n' \"\x95\\\" %%F > '%s'",  // 表: its trail byte is a backslash
  };
  for (const char* t : templates) {
    SCOPED_TRACE(t);
    // Without this, a template whose command failed could pass on the output of the one before.
    fs::remove(out);
    snprintf(command_line, sizeof command_line, t, out.c_str());
    state_block->exec_flags = 0;
    run_command();
    after_command();
    std::string want = std::string("[") + name + "]\n";
    if (t == templates[5]) want = "[\xe8\xa1\xa8]\n" + want;
    EXPECT_EQ(read_file(out), want);
  }
  EXPECT_FALSE(fs::exists(root + "/a/x"));
  EXPECT_FALSE(fs::exists(root + "/a/y"));
}

// A name that begins a word never reads as an option: "./" goes before a
// leading '-' or '+' (vi runs a "+command"); inside a word it stays.
TEST_F(RunTest, NamesStartingWithADashOrPlusAreNotOptions) {
  make_dir("a");
  touch("a/-n.txt");
  touch("a/+q.txt");
  start({"a"});
  press(SCAN_DOWN);
  focus_file(0);  // -N.TXT, then _Q~1.TXT
  const std::string out = root + "/argv";
  // Four positions of a name: bare, in quotes, after an x, and at the start of a longer word. Only
  // the third goes without "./", as the x already begins the word.
  const char* templ = "printf '[%%s]\\n' %%F \"%%F\" x%%FN %%FN.bak > '%s'";
  for (const char* want : {"[./-n.txt]\n[./-n.txt]\n[x-n]\n[./-n.bak]\n",
                           "[./+q.txt]\n[./+q.txt]\n[x+q]\n[./+q.bak]\n"}) {
    snprintf(command_line, sizeof command_line, templ, out.c_str());
    state_block->exec_flags = 0;
    run_command();
    after_command();
    EXPECT_EQ(read_file(out), want);
    press(SCAN_DOWN);
  }
  // The editor on the marked files: the same for its words.
  press(SCAN_HOME);
  press(SCAN_SPACE, ' ');
  press(SCAN_SPACE, ' ');
  ASSERT_EQ(mark_count[0], 2);
  std::string bin = root + "/bin";
  fs::create_directories(bin);
  { std::ofstream(bin + "/vz") << "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > '" << out << "'\n"; }
  chmod((bin + "/vz").c_str(), 0700);
  std::string old_path = getenv("PATH");
  setenv("PATH", (bin + ":" + old_path).c_str(), 1);
  press(SCAN_RETURN, 0x0D, SHIFT_SHIFT);
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_EQ(read_file(out), "[./-n.txt]\n[./+q.txt]\n");
}

TEST_F(RunTest, PlainHostWordsAreNotQuoted) {
  char out[64];
  // The apostrophe closes the quotes, is escaped, and opens them again. "x=y" and "~user" need
  // quotes because the shell could read them as an assignment and a home directory. An empty word
  // stays empty and does not become ''.
  const char* rows[][2] = {{"/srv/data/a.txt", "/srv/data/a.txt"}, {"a b", "'a b'"},
                           {"it's", "'it'\\''s'"}, {"x=y", "'x=y'"}, {"~user", "'~user'"},
                           {"", ""}, {"\xe8\xa1\xa8", "\xe8\xa1\xa8"}};
  for (auto& r : rows) {
    host_quote(r[0], out, sizeof out);
    EXPECT_STREQ(out, r[1]) << r[0];
  }
}

struct ReportCase {
  int32_t seconds;
  int back;
  const char* starts;
};

TEST_F(RunTest, TheRunReportChangesItsFormStrictlyAboveEachUnit) {
  // A unit comes in only once its own length is exceeded: 60 is still "60 秒" and 61 is 1 minute 1
  // second; 3600 is 60 minutes and 3601 is 1 hour 0 minutes 1 second.
  const ReportCase rows[] = {
      {0, 0, "\n 0 秒実行しました。 何かキーを押してほし～なぁ～。"},
      {59, 0, "\n59 秒"},
      {60, 0, "\n60 秒"},
      {61, 0, "\n 1分  1 秒"},
      {3599, 0, "\n59分 59 秒"},
      {3600, 0, "\n60分  0 秒"},
      {3601, 0, "\n 1時間  0分  1 秒"},
      {86400, 0, "\n24時間  0分  0 秒"},
      {86401, 0, "\n 1日  0時間  0分  1 秒"},
      {-5, 1, "\n\x1b[4;31m 警告！"},
  };
  for (const ReportCase& r : rows) {
    SCOPED_TRACE(r.seconds);
    char text[512];
    run_time_text(r.seconds, r.back, text, sizeof text);
    // rfind with position 0 tests only the start of the string. The report is in Shift JIS, so it
    // is converted before it is compared.
    EXPECT_EQ(utf8_from_sjis(text).rfind(r.starts, 0), 0u) << utf8_from_sjis(text);
  }
  char text[512];
  run_time_text(-5, 1, text, sizeof text);
  EXPECT_NE(utf8_from_sjis(text).find("\n -5 秒実行しました。"), std::string::npos);
}

TEST_F(RunTest, CommandsRunInMemoryGoToTheHistoryMostRecentFirst) {
  make_dir("a");
  start({"a"});
  // The repeated "true 1" moves to the front and is not entered twice, which is why the third
  // entry stays empty.
  for (const char* c : {"true 1", "true 2", "true 1"}) {
    snprintf(command_line, sizeof command_line, "%s", c);
    state_block->exec_flags = EXEC_M;
    run_command();
    after_command();
  }
  EXPECT_STREQ(state_block->history[0], "true 1");
  EXPECT_STREQ(state_block->history[1], "true 2");
  EXPECT_EQ(state_block->history[2][0], 0);
  // Twelve new commands, 100 to 111, pass through ten entries: 111 ends up first and 102 last,
  // while 100, 101 and the earlier two are gone.
  for (int i = 0; i < 12; i++) {
    snprintf(command_line, sizeof command_line, "true %d", 100 + i);
    run_command();
    after_command();
  }
  EXPECT_STREQ(state_block->history[0], "true 111");
  EXPECT_STREQ(state_block->history[9], "true 102") << "the tenth falls off";
}

// A command recalled from the history runs on the files it ran on, not on
// the DOS names it showed, and what the user typed stays as typed.
TEST_F(RunTest, ARecalledCommandRunsAsItRanFirst) {
  const struct { const char* name; const char* entry; } cases[] = {
      {"two words.txt", "printf '[%s]\\n' 'two words.txt' >../out"},
      {"a b;$(touch x)'&.txt", "printf '[%s]\\n' 'a b;$(touch x)'\\''&.txt' >../out"},
      {"\xe8\xa1\xa8 long name.txt" /* 表 */, "printf '[%s]\\n' '\x95\x5c long name.txt' >../out"},
      {"-dash.txt", "printf '[%s]\\n' ./-dash.txt >../out"},
      // A '%' would be read as a placeholder: the text as typed instead.
      {"50%C.txt", "printf '[%s]\\n' %F >../out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh directory and history. The order keeps the calls balanced with the
    // framework's own SetUp before the loop and TearDown after it.
    TearDown();
    SetUp();
    make_dir("a/d");
    std::ofstream(root + "/a/d/" + c.name) << "x";
    start({"a"});
    press(SCAN_DOWN);
    focus_file(0);
    const std::string out = root + "/a/out";
    const std::string want = std::string("[") + (c.name[0] == '-' ? "./" : "") + c.name + "]\n";
    // The command runs in a/d, so ../out lands in a, outside the directory whose files are listed.
    std::snprintf(command_line, sizeof command_line, "printf '[%%s]\\n' %%F >../out");
    state_block->exec_flags = 0;
    run_command();
    after_command();
    ASSERT_EQ(read_file(out), want);
    EXPECT_EQ(std::string(state_block->history[0]), c.entry);
    // Removed so that the second run has to write it again.
    fs::remove(out);
    std::snprintf(command_line, sizeof command_line, "%s", state_block->history[0]);
    run_command();
    after_command();
    EXPECT_EQ(read_file(out), want) << "recalled";
    EXPECT_FALSE(fs::exists(root + "/a/d/x"));
  }
}

TEST_F(RunTest, ACommandThatNeverStartedIsSaidSoInsteadOfATime) {
  make_dir("a");
  start({"a"});
  // Both ways to a shell are closed: no interpreter is named, and the search path leads nowhere.
  unsetenv("COMSPEC");
  std::string old_path = getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  snprintf(command_line, sizeof command_line, "true");
  state_block->exec_flags = EXEC_W;
  run_command();
  after_command();
  setenv("PATH", old_path.c_str(), 1);
  std::string log = headless_console_log();
  EXPECT_NE(log.find("コマンドを起動できませんでした。"), std::string::npos) << log;
  EXPECT_EQ(log.find("秒実行しました"), std::string::npos) << log;
}

TEST_F(RunTest, TheEchoShowsControlBytesInCaretForm) {
  make_dir("a");
  start({"a"});
  // Sent raw, ESC [2J would clear the screen. Caret form adds 0x40 to the byte: 0x1B becomes ^[
  // and 0x07 becomes ^G.
  snprintf(command_line, sizeof command_line, "true \x1b[2J\x07");
  run_command();
  after_command();
  std::string log = headless_console_log();
  EXPECT_NE(log.find("true ^[[2J^G"), std::string::npos) << log;
}

TEST_F(RunTest, TheIdleCommandRunsAfterItsMinutesAndNotAgainAtOnce) {
  make_dir("a");
  start({"a"});
  idle_minutes = 1;
  snprintf(idle_command, sizeof idle_command, "echo x >> '%s/idle'", root.c_str());
  idle_flags = 0;
  note_activity();
  run_idle_command();
  EXPECT_FALSE(fs::exists(root + "/idle"));
  // Moves the last activity 61 seconds back, just past the one-minute limit, so the test need not
  // wait.
  activity_ms = clock_ms() - 61000;
  run_idle_command();
  EXPECT_EQ(read_file(root + "/idle"), "x\n");
  // The command appends, so a second run would leave two lines in the file.
  run_idle_command();
  EXPECT_EQ(read_file(root + "/idle"), "x\n");
  // The setting is global and would otherwise carry over into later tests.
  idle_minutes = 0;
}

}  // namespace
