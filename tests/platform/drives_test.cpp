// The drive map: defaults, $QVEL_DRIVES, device codes, the program's
// drive, and handing the map to another process.
#include <sys/stat.h>

#include "platform/dos_test_fixture.h"

namespace {

// HOME is process-wide and the tests overwrite it, so it is saved before each test and put back
// after it.
class Drives : public DosTemp {
 protected:
  std::string saved_home;
  void SetUp() override {
    DosTemp::SetUp();
    // getenv returns null for an unset variable, and a std::string must not be built from null, so
    // that case is stored as an empty string.
    const char* h = getenv("HOME");
    saved_home = h ? h : "";
  }
  void TearDown() override {
    setenv("HOME", saved_home.c_str(), 1);
    DosTemp::TearDown();
  }
};

}  // namespace

TEST_F(Drives, DefaultsAndTheProgramsDrive) {
  // Both variables must be absent, or a setting from the shell running the tests would replace the
  // defaults checked here.
  unsetenv("QVEL_DRIVES");
  unsetenv("QVEL_HOME");
  std::string user = top + "/user";
  mkdir(user.c_str(), 0755);
  setenv("HOME", user.c_str(), 1);
  ASSERT_EQ(drive_map_load(a.c_str()), 1) << drive_map_error();
  EXPECT_EQ(drive_map_count(), 3);
  EXPECT_STREQ(drive_host_root(0), a.c_str());
  EXPECT_STREQ(drive_host_root(1), user.c_str());
  EXPECT_EQ(drive_program_drive(), 2);
  std::string own = user + "/.config/qvel";
  EXPECT_STREQ(drive_host_root(2), own.c_str());
  struct stat st;
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds, leaving only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(drive_host_root(3), nullptr);
  // An existing directory is left as it is.
  chmod(own.c_str(), 0750);
  ASSERT_EQ(drive_map_load(a.c_str()), 1);
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
}

// Units are counted per device type, not per letter: the plain path A takes 0x80, so the hd drive
// F becomes 0x81, just as B and G share the fd1m range as 0x90 and 0x91. The list names seven
// drives; the eighth, 0x82, is added by the load itself and counts on as a hard disk.
TEST_F(Drives, TypesGiveDeviceCodes) {
  setenv("QVEL_DRIVES", "A=/srv;B=fd1m:/media/usb;C=fd640:/f;D=ram:/dev/shm;E=scsi:/s;F=hd:/h;G=fd1m:/g", 1);
  ASSERT_EQ(drive_map_load("/"), 1) << drive_map_error();
  const uint8_t want[] = {0x80, 0x90, 0x70, 0xE0, 0xA0, 0x81, 0x91, 0x82};
  ASSERT_EQ(drive_map_count(), 8);
  for (int d = 0; d < 8; d++) EXPECT_EQ(drive_daua_code(d), want[d]) << d;
  EXPECT_EQ(drive_type(1), DRIVE_FD1M);
  EXPECT_EQ(drive_daua_code(8), 0);
  // A missing root (no medium) is kept as given.
  EXPECT_STREQ(drive_host_root(1), "/media/usb");
}

TEST_F(Drives, BadDriveListsAreRefused) {
  // Among these are a gap in the letters, a path that is not absolute, an unknown type, a list not
  // starting at A and an entry without '='.
  const char* bad[] = {"A=/x;C=/y", "A=relative", "A=floppy:/x", "B=/x", "A/x", "A=/x;;B", ";"};
  for (const char* map : bad) {
    setenv("QVEL_DRIVES", map, 1);
    EXPECT_EQ(drive_map_load("/"), 0) << map;
    EXPECT_NE(drive_map_error()[0], 0) << map;
  }
}

TEST_F(Drives, SerializedMapIsExact) {
  // The number before each path is its length in bytes, so a path may itself hold newlines,
  // spaces, ';' or '='. The second one, with its newline and space, counts 7.
  const char text[] = "QVD1\nhd 5 /a;=b\nfd1m 7 /x\ny z/\nhd 4 /own\n";
  ASSERT_EQ(drive_map_parse(text), 1);
  EXPECT_EQ(drive_map_count(), 3);
  EXPECT_STREQ(drive_host_root(1), "/x\ny z/");
  char out[256];
  size_t n = drive_map_serialize(out, sizeof out);
  EXPECT_EQ(std::string(out, n), text);
  // A buffer that is too small yields 0 rather than a cut text.
  EXPECT_EQ(drive_map_serialize(out, 10), 0u);
  // The length 9 runs past the end of its text, and a map of a single drive is refused even though
  // its entry is well formed.
  const char* broken[] = {"", "QVD1\nhd 9 /a\n", "QVD1\nzz 2 /a\nhd 2 /b\n", "QVD1\nhd 2 /a\n", "QVD2\n"};
  for (const char* t : broken) EXPECT_EQ(drive_map_parse(t), 0) << t;
  EXPECT_EQ(drive_map_count(), 3);  // a refused text leaves the map alone
}

TEST_F(Drives, DeepestMappingWins) {
  std::string inner = a + "/inner";
  mkdir(inner.c_str(), 0755);
  setenv("QVEL_DRIVES", ("A=" + a + ";B=" + inner).c_str(), 1);
  ASSERT_EQ(drive_map_load(a.c_str()), 1);
  const char* rest = nullptr;
  // The second path shares the characters of B's root but not a whole component, so it must fall
  // to A with "innerx" as the rest.
  const std::string deep = inner + "/x/y", beside = a + "/innerx";
  EXPECT_EQ(drive_of_host_path(deep.c_str(), &rest), 1);
  EXPECT_STREQ(rest, "x/y");
  EXPECT_EQ(drive_of_host_path(beside.c_str(), &rest), 0);
  EXPECT_STREQ(rest, "innerx");
  EXPECT_EQ(drive_of_host_path("/elsewhere", &rest), -1);
}

// Roots are the real directories, however the map spells the way there:
// a directory found real for one drive never hides a link for the next.
TEST_F(Drives, RootsAreRealWhateverTheWayThere) {
  // The expected roots are spelled from top, so the comparison relies on top itself containing no
  // links.
  const std::string real = top + "/real";
  mkdir(real.c_str(), 0755);
  mkdir((real + "/sub").c_str(), 0755);
  ASSERT_EQ(symlink(real.c_str(), (top + "/link").c_str()), 0);
  write_file(top + "/file", "x");
  struct Row {
    std::string given, root;
  };
  // Row i becomes drive letter 'A' + i. Links, "..", "." and extra slashes are resolved where the
  // directory exists; a way through a missing directory or a regular file cannot be resolved and
  // stays as given.
  const Row rows[] = {
      {real + "/sub", real + "/sub"},
      {top + "/link/sub", real + "/sub"},
      {real + "/../link/./sub/", real + "/sub"},
      {real + "/sub//", real + "/sub"},
      {top + "/missing/x", top + "/missing/x"},
      {top + "/file/x", top + "/file/x"},
      {"/", "/"},
  };
  std::string map;
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
    map += std::string(1, (char)('A' + i)) + "=" + rows[i].given + ";";
  setenv("QVEL_DRIVES", map.c_str(), 1);
  ASSERT_EQ(drive_map_load("/"), 1) << drive_map_error();
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
    EXPECT_EQ(drive_host_root((int)i), rows[i].root) << rows[i].given;
}
