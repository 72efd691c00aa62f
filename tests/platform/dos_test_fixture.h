// A temporary directory holding drives A: and B: and the program's
// directory, the drive map pointing at them, and a fresh emulated DOS
// memory.  Removed again after each test.
#pragma once
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/arena.h"
#include "platform/dos.h"
#include "platform/drives.h"

// Gives each test its own host tree and drive setup. SetUp builds the directories, points the
// environment at them and only then loads the drive map; tests reach host files through the static
// helpers and at(), and TearDown clears the hooks and variables before deleting the tree.
class DosTemp : public ::testing::Test {
 protected:
  std::string top, a, b, home;

  void SetUp() override {
    char tmpl[] = "/tmp/qvel-dos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char real[4096];
    // Resolved so that paths built from top hold no symlink and compare equal as strings to
    // resolved host paths.
    ASSERT_NE(realpath(tmpl, real), nullptr);
    top = real;
    a = top + "/a";
    b = top + "/b";
    home = top + "/home";
    mkdir(a.c_str(), 0755);
    mkdir(b.c_str(), 0755);
    setenv("QVEL_DRIVES", ("A=" + a + ";B=" + b).c_str(), 1);
    setenv("QVEL_HOME", home.c_str(), 1);
    ASSERT_EQ(drive_map_load(a.c_str()), 1) << drive_map_error();
    ASSERT_EQ(arena_create(), 1);
    dos_reset_directories();
    dos_set_drive(0);
    dos_critical_hook = nullptr;
  }

  void TearDown() override {
    dos_copy_origin(nullptr);
    dos_critical_hook = nullptr;
    unsetenv("QVEL_DRIVES");
    unsetenv("QVEL_HOME");
    // FTW_DEPTH hands over contents before their directory, so rmdir finds it empty; FTW_PHYS
    // keeps the walk from following links that tests plant.
    nftw(top.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
  }

  static int remove_one(const char* path, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_DP) return rmdir(path);
    (void)st;
    return unlink(path);
  }

  // Host path under drive A:.
  std::string at(const std::string& rel) const { return a + "/" + rel; }

  // Rewrites an existing file in place, keeping its inode; a test that needs a new one writes
  // elsewhere and renames.
  static void write_file(const std::string& path, const std::string& text) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
  }

  static std::string read_host(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    // Tells an absent file from an empty one, which gives "".
    if (fd < 0) return "<missing>";
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(fd);
    return out;
  }

  static bool exists(const std::string& path) {
    struct stat st;
    // lstat judges a link itself, so a dangling one still exists.
    return lstat(path.c_str(), &st) == 0;
  }
};
