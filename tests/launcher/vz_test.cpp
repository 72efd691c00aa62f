// vz, the editor Qvel opens on files: every word it gets is a file for
// the editor, never an option or a command of the editor's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(VzTest, FileNamesNeverReachTheEditorAsOptionsOrCommands) {
  char dir_template[] = "/tmp/qvl-vz-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string editor = dir + "/ed", out = dir + "/args";
  { std::ofstream(editor) << "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > '" << out << "'\n"; }
  chmod(editor.c_str(), 0700);
  const std::string cmd = "cd '" + dir + "' && VISUAL='" + editor + "' sh " QVL_SOURCE_DIR
                          "/src/launcher/vz plain -rf '+!touch x' + -12";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::ifstream in(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            "[+12]\n[plain]\n[./-rf]\n[./+!touch x]\n[./+]\n");
  std::string rm = "rm -rf '" + dir + "'";
  EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace
