// The copy engine over real temporary directories: drive A: holds the
// source directory, drive B: (or another directory of A:) the destination.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "copy/copy.h"
#include "dispatch/dispatch_fixture.h"
#include "platform/dos.h"

class CopyTest : public DispatchTest {
 protected:
  void TearDown() override {
    dos_read_fault_hook = nullptr;
    dos_aside_force_named(0);
    DispatchTest::TearDown();
  }

  std::string path(const std::string& rel) const { return root + "/" + rel; }

  // A file with the given bytes and modification time (seconds, nanoseconds).
  void write_file(const std::string& rel, const std::string& bytes, time_t sec = 1700000000, long nsec = 123456789,
                  mode_t mode = 0644) {
    const std::string p = path(rel);
    fs::create_directories(fs::path(p).parent_path());
    {
      std::ofstream out(p, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
    chmod(p.c_str(), mode);
    struct timespec ts[2] = {{sec, nsec}, {sec, nsec}};
    utimensat(AT_FDCWD, p.c_str(), ts, 0);
  }
  std::string read_file(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& rel) const {
    struct stat st;
    return lstat(path(rel).c_str(), &st) == 0;
  }
  struct stat stat_of(const std::string& rel) const {
    struct stat st {};
    stat(path(rel).c_str(), &st);
    return st;
  }
  // Host names of a directory, sorted.
  std::vector<std::string> names(const std::string& rel) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path(rel))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::string pattern(size_t n, char seed = 'a') {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + (i * 7 + i / 65530) % 23);
    return s;
  }

  // Both panes opened on A: (pane 0, directory src) and B: (pane 1, root).
  void open_two(const std::string& src = "a/src", const std::string& dst = "b") {
    fs::create_directories(path(src));
    fs::create_directories(path(dst));
    start({src, dst});
    log_drive(1, 1, 1);
    ASSERT_EQ(pane_drive[0], 0);
    ASSERT_EQ(pane_drive[1], 1);
  }
  // Marks the entries of the active pane by DOS name, in the order given.
  static void mark(const std::vector<std::string>& dos_names) {
    const int p = pane_active();
    for (const std::string& n : dos_names) {
      bool found = false;
      for (int i = 0; i < file_count[p]; ++i) {
        char name[16];
        format_entry_name(p, i, name, 0);
        if (n == name) {
          set_mark(p, i, 1);
          found = true;
        }
      }
      EXPECT_TRUE(found) << n;
    }
  }
  static void keys(const std::vector<std::pair<uint16_t, uint16_t>>& ks) {
    for (const auto& k : ks) headless_key(k.first, k.second);
  }
  // The marks copied with ks typed ahead for the namesake question, which
  // must come up for one file; the copy's result.
  static int copy_answering(const std::vector<std::pair<uint16_t, uint16_t>>& ks) {
    keys(ks);
    ScreenWatch q("同名ファイル 1個。");
    const int result = copy_marked_files(COPY_OPERATION_COPY, COPY_REPORT);
    EXPECT_TRUE(q.seen);
    return result;
  }
  // The list read again, as the refresh after the operation does.
  static void reread() {
    for (int p = 0; p < 2; ++p) read_directory(p, tree_cursor_node(p), READ_FILES | READ_KEEP_MARKS);
  }
};

constexpr std::pair<uint16_t, uint16_t> K_RETURN{SCAN_RETURN, 0x0D};
constexpr std::pair<uint16_t, uint16_t> K_ESC{SCAN_ESC, 0x1B};
constexpr std::pair<uint16_t, uint16_t> key_of(char c) {
  switch (c) {
    case 'U': return {SCAN_U, 'u'};
    case 'A': return {SCAN_A, 'a'};
    case 'L': return {SCAN_L, 'l'};
    case 'N': return {SCAN_N, 'n'};
    case 'R': return {SCAN_R, 'r'};
    case 'S': return {SCAN_S, 's'};
    case 'D': return {SCAN_D, 'd'};
    case 'M': return {SCAN_M, 'm'};
    default: return {0, 0};
  }
}
