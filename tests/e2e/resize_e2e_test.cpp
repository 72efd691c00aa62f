// A terminal resized while qvl runs: the main screen is laid out again for
// the new rows (every position follows them), with the cursor still on its
// directory, and a terminal too small gets a message until it grows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "e2e/qvl_session.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first child of a process, 0 when there is none.
int first_child(int pid) {
  return atoi(read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children").c_str());
}

// QVL.EXE: the pane's shell runs qvl, qvl runs it.
int qvl_exe(Tmux& t) {
  const int pane = t.pane_pid();
  const int qvl = pane > 0 ? first_child(pane) : 0;
  return qvl > 0 ? first_child(qvl) : 0;
}

// The bytes a process has read so far, from any file (-1 when unknown).
long long bytes_read(int pid) {
  const std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : atoll(io.c_str() + at + 7);
}

// Bytes waiting in the terminal's input queue, not yet read by the program.
int waiting_input(const std::string& tty) {
  const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  int n = -1;
  if (ioctl(fd, FIONREAD, &n) != 0) n = -1;
  close(fd);
  return n;
}

// Sends a key that changes nothing on the screen and waits until the
// program has read it: it has read more, and nothing waits for it.  Behind
// the message it draws nothing, so its own output pipe is not read either.
bool taken(Tmux& t, int exe, const std::function<void()>& send) {
  const std::string tty = t.format("#{pane_tty}");
  const long long before = bytes_read(exe);
  if (before < 0) return false;
  send();
  return t.wait_until([&] { return bytes_read(exe) > before && waiting_input(tty) == 0; });
}

void fill(const QvlWorkDir& w) {
  w.mkdirs({"fix/ALPHA", "fix/BETA/INNER", "fix/GAMMA"});
  w.touch("fix/BETA/ONE.TXT");
  w.touch("fix/BETA/TWO.TXT");
}

class ResizeE2E : public ::testing::Test {
 protected:
  QvlWorkDir w{"resize-e2e"};
  void SetUp() override { fill(w); }
};

TEST_F(ResizeE2E, TheScreenFollowsTheTerminalsRows) {
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix"))));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  // The bottom border is the row holding the free-space label.
  ASSERT_TRUE(t.wait_line(23, "free")) << t.screen();
  ASSERT_TRUE(t.press("Down", highlighted("ALPHA"))) << t.why();
  ASSERT_TRUE(t.press("Down", "ONE     .TXT")) << t.why();  // BETA, with its two files

  t.resize(80, 40);
  ASSERT_TRUE(t.wait_line(38, "free")) << t.screen();
  EXPECT_NE(t.line(39).find("Tree"), std::string::npos) << t.screen();
  EXPECT_NE(t.screen().find("ONE     .TXT"), std::string::npos) << "the cursor stays on BETA\n" << t.screen();

  t.resize(70, 30);
  ASSERT_TRUE(t.wait_for("80x20")) << t.screen();
  // Keys typed at the message act on nothing: not the hidden screen.  No
  // key changes the screen there, so each waits until QVL.EXE has read it.
  const int exe = qvl_exe(t);
  ASSERT_GT(exe, 0);
  ASSERT_TRUE(taken(t, exe, [&] { t.text("l"); })) << t.screen();
  ASSERT_TRUE(taken(t, exe, [&] { t.keys("Escape"); })) << t.screen();
  ASSERT_TRUE(taken(t, exe, [&] { t.text("m"); })) << t.screen();

  t.resize(80, 20);
  ASSERT_TRUE(t.wait_line(18, "free")) << t.screen();
  EXPECT_NE(t.screen().find("TWO     .TXT"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("80x20"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("Log Disk"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find("Qvelを終了します"), std::string::npos) << t.screen();
  EXPECT_EQ(t.screen().find(":Make Tree"), std::string::npos) << t.screen();
  quit_with_y(t);
}

// The pieces that ask inside a box their caller drew: resized while one
// waits, the main screen takes the new rows at once under the box, which
// stays and still answers; once it is closed the whole screen is drawn
// afresh for the new rows.
TEST_F(ResizeE2E, AQuestionOrALineBeingEditedFollowsTheTerminalAtOnce) {
  struct Piece {
    const char* what;
    std::function<void(Tmux&)> open;
    std::string box;      // stays on screen after the resize
    std::string close;    // the key that closes it without doing anything
    bool literal;         // typed as text, else a key name
  };
  const Piece pieces[] = {
      {"the exit dialog's choice bar",
       [](Tmux& t) { ASSERT_TRUE(t.press("Escape", exit_dialog())) << t.why(); },
       "Qvelを終了します。", "n", true},
      {"the delete question",
       [](Tmux& t) {
         ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
         ASSERT_TRUE(t.type("f", "x 実行")) << t.why();
         ASSERT_TRUE(t.type("d", "No.だめ")) << t.why();
       },
       "削除しちゃうよ～", "n", true},
      {"the eXecute prompt's line editor",
       [](Tmux& t) { ASSERT_TRUE(t.type("x", "command>")) << t.why(); },
       " eXecute ", "Escape", false},
  };
  for (const Piece& p : pieces) {
    SCOPED_TRACE(p.what);
    QvlWorkDir own{"resize-piece"};  // each from a first start
    fill(own);
    Tmux t;
    ASSERT_TRUE(t.start(own.command("fix", "A=" + own.path("fix"))));
    ASSERT_TRUE(t.wait_line(23, "free")) << t.screen();
    ASSERT_TRUE(t.press("Down", highlighted("ALPHA"))) << t.why();
    ASSERT_TRUE(t.press("Down", "ONE     .TXT")) << t.why();
    p.open(t);
    if (HasFatalFailure()) return;

    // The new bottom border with the box still over the screen.
    auto laid_out = [&](int border) {
      return t.wait_until([&] {
        return t.line(border).find("free") != std::string::npos && t.screen().find(p.box) != std::string::npos;
      });
    };
    t.resize(80, 40);
    ASSERT_TRUE(laid_out(38)) << t.screen();
    EXPECT_EQ(t.line(23).find("free"), std::string::npos) << "no old bottom border\n" << t.screen();
    t.resize(80, 30);
    ASSERT_TRUE(laid_out(28)) << t.screen();

    // Closed, and the list under it drawn again for the new rows: the box
    // goes before the redraw that follows it has reached the list.
    const Change redrawn = all_of({gone(p.box), line_shows(28, "free"), shows("TWO     .TXT")});
    const bool closed = p.literal ? t.type(p.close, redrawn) : t.press(p.close, redrawn);
    ASSERT_TRUE(closed) << t.why();
    const std::string after = t.screen();
    EXPECT_EQ(after.find("Qvelを終了します。"), std::string::npos) << after;
    EXPECT_EQ(after.find("削除しちゃうよ～"), std::string::npos) << after;
    EXPECT_EQ(after.find(" eXecute "), std::string::npos) << after;
    EXPECT_TRUE(std::filesystem::exists(own.path("fix/BETA/ONE.TXT")));
    if (t.screen().find("┏━ mask") != std::string::npos) {
      ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
    }
    quit_with_y(t);
  }
}

}  // namespace
