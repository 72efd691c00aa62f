// Text typed through the terminal reaches the line editor as Shift JIS and
// leaves it as a real UTF-8 host name: a directory made with M and a
// Japanese name, typed the way an input method delivers it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string kQvl = std::string(QVL_BIN_DIR) + "/qvl";

class JapaneseInputTest : public ::testing::Test {
 protected:
  std::string work;
  void SetUp() override {
    char templ[] = "/tmp/qvl-jinput-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    work = templ;
    for (const char* d : {"fix/DOCS", "home", "qh"}) fs::create_directories(work + "/" + d);
    mkdir((work + "/rt").c_str(), 0700);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  std::string command() const {
    return "cd '" + work + "/fix' && HOME='" + work + "/home' QVEL_HOME='" + work +
           "/qh' QVEL_RUNTIME='" + work + "/rt' QVEL_DRIVES='A=" + work +
           "/fix' TERM=xterm-256color '" + kQvl + "'; echo \"rc=$?\"; sleep 30";
  }
};

TEST_F(JapaneseInputTest, MakeDirectoryWithAJapaneseName) {
  Tmux t;
  ASSERT_TRUE(t.start(command()));
  ASSERT_TRUE(t.wait_for("Qvelですぅ")) << t.screen();
  t.text("m");
  ASSERT_TRUE(t.wait_for(":Make Tree")) << t.screen();
  t.text("日本語");
  // the field shows what was typed, as double-width characters
  ASSERT_TRUE(t.wait_for("日本語")) << t.screen();
  t.keys("BSpace");  // one character, not one byte
  t.text("x");
  t.keys("Enter");
  ASSERT_TRUE(t.wait_for("日本X")) << t.screen();
  EXPECT_TRUE(fs::is_directory(work + "/fix/日本X")) << t.screen();

  t.keys("Escape");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(t.wait_for("Qvelを終了します。")) << t.screen();
  t.text("y");
  ASSERT_TRUE(t.wait_for("rc=0")) << t.screen();
}

}  // namespace
