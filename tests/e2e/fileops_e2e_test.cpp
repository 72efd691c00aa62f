// The file operation menu as a user meets it: three files marked, F, D,
// the confirmation answered yes; the files are gone on disk and the list
// shows the two that are left.  Three files marked, F, P, an archive name:
// the archive is made by our own lha and the distribution's lhasa gives
// the three files back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/qvl_session.h"

namespace fs = std::filesystem;

namespace {

TEST(FileOpsE2e, MarkThreeFilesAndDeleteThemFromTheMenu) {
  QvlWorkDir w{"fileops"};
  w.mkdirs({"fix", "other"});
  for (const char* n : {"A1.TXT", "A2.TXT", "A3.TXT", "A4.TXT", "A5.TXT"}) w.touch(std::string("fix/") + n);
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix") + ";B=" + w.path("other"), "TERM=xterm-256color")));
  ASSERT_TRUE(t.wait_for("file   5")) << t.screen();
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();  // into the file window
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(t.press("Space", "mark   " + std::to_string(i))) << t.why();
  // The menu is drawn whole before it takes a key; its last item shows it.
  ASSERT_TRUE(t.type("f", "x 実行")) << t.why();
  // The question's choices come after the typed-ahead keys are dropped.
  ASSERT_TRUE(t.type("d", "No.だめ")) << t.why();
  ASSERT_TRUE(t.type("y", "file   2")) << t.why();
  for (const char* n : {"A1.TXT", "A2.TXT", "A3.TXT"}) EXPECT_FALSE(fs::exists(w.path(std::string("fix/") + n))) << n;
  for (const char* n : {"A4.TXT", "A5.TXT"}) EXPECT_TRUE(fs::exists(w.path(std::string("fix/") + n))) << n;
  const std::string screen = t.screen();
  EXPECT_EQ(screen.find("A1      TXT"), std::string::npos) << screen;
  EXPECT_NE(screen.find("A4"), std::string::npos) << screen;
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();  // back to the tree
  quit_with_y(t);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Param: the environment (EMS on: the command is handed to the launcher;
// QVEL_EMS_PAGES=0: it runs in memory) and the archive name typed.
struct PackCase {
  const char* env;
  const char* typed;
  const char* archive;  // the host file it makes
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.env << " " << c.typed; }

class PackE2e : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackE2e, MarkThreeFilesPackThemAndLhasaGivesThemBack) {
  const PackCase& c = GetParam();
  QvlWorkDir w{"pack"};
  w.mkdirs({"fix", "out"});
  std::string binary;
  for (int i = 0; i < 4096; i++) binary += static_cast<char>(i * 7 % 256);
  const struct {
    const char* host;       // as made here
    const char* extracted;  // as lhasa writes it: Japanese names in Shift JIS
    std::string data;
  } files[] = {
      {"plain.txt", "plain.txt", "plain text\n"},
      {"two words.txt", "two words.txt", binary},
      {"日本語.txt", "\x93\xfa\x96\x7b\x8c\xea.txt", std::string(3000, 'j') + "end"},
  };
  for (const auto& f : files) w.touch(std::string("fix/") + f.host, f.data);
  // An lha in the current directory, with "." first on PATH: it must never
  // be the one that runs.
  const std::string trap = w.path("trap-ran");
  std::ofstream(w.path("fix/lha")) << "#!/bin/sh\ntouch '" << trap << "'\n";
  fs::permissions(w.path("fix/lha"), fs::perms::owner_all);
  Tmux t;
  ASSERT_TRUE(t.start(w.command("fix", "A=" + w.path("fix") + ";B=" + w.path("out"),
                                std::string("TERM=xterm-256color PATH=.:/usr/local/bin:/usr/bin:/bin ") + c.env)));
  ASSERT_TRUE(t.wait_for("file   4")) << t.screen();
  if (std::string(c.env).find("PAGES=0") != std::string::npos) {
    ASSERT_TRUE(t.wait_for("ＥＭＳ使用しないモード")) << t.screen();
    ASSERT_TRUE(t.press("Enter", gone("ＥＭＳ使用しないモード"))) << t.why();
  }
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();  // into the file window, on LHA
  ASSERT_TRUE(t.press("Down", highlighted("PLAIN"))) << t.why();
  for (int i = 1; i <= 3; i++) ASSERT_TRUE(t.press("Space", "mark   " + std::to_string(i))) << t.why();
  ASSERT_TRUE(t.type("f", "x 実行")) << t.why();
  ASSERT_TRUE(t.type("p", "書庫ファイル名を入力してね。")) << t.why();
  ASSERT_TRUE(t.type(c.typed, c.typed)) << t.why();
  // Back on the main screen with the archive listed and the marks gone.
  ASSERT_TRUE(t.press("Enter", shows("file   5"))) << t.why();
  EXPECT_EQ(t.screen().find("mark"), std::string::npos) << t.screen();
  const std::string archive = w.path(std::string("fix/") + c.archive);
  ASSERT_TRUE(fs::exists(archive)) << t.screen();
  EXPECT_FALSE(fs::exists(trap)) << "the lha of the current directory ran";
  const std::string x = w.path("x");
  fs::create_directories(x);
  const std::string extract = "cd '" + x + "' && /usr/bin/lhasa x '" + archive + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(extract.c_str()), 0);
  for (const auto& f : files) EXPECT_EQ(read_file(x + "/" + f.extracted), f.data) << f.host;
  int members = 0;
  for (const auto& e : fs::directory_iterator(x)) members += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(members, 3);
  ASSERT_TRUE(t.press("Escape", "┌─ mask")) << t.why();
  quit_with_y(t);
}

INSTANTIATE_TEST_SUITE_P(Modes, PackE2e,
                         ::testing::Values(PackCase{"QVEL_EMS_PAGES=64", "書庫.lzh", "書庫.LZH"},
                                           PackCase{"QVEL_EMS_PAGES=0", "box", "BOX.lzh"}),
                         [](const ::testing::TestParamInfo<PackCase>& p) {
                           return std::string(p.index == 0 ? "HandedOver" : "InMemory");
                         });

}  // namespace
