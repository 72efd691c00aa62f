// Shared by the fault tests: the processes a test's own pane started,
// a small file system that fills up, big patterned files, and the checks
// that nothing of the user's was lost and no temporary file stayed.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/qvl_session.h"

// ---- processes ------------------------------------------------------------------

// A process known by its id and its start time, so that a reused id is
// never taken for it.
struct Proc {
  int pid = 0;
  unsigned long long start = 0;
  std::string exe;
};

// A /proc file ("" once the process is gone: reads then fail).
inline std::string proc_read(const std::string& path) {
  std::string out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(fd);
  return out;
}

// State letter and start time from /proc/PID/stat; false when gone.
inline bool proc_stat(int pid, char* state, unsigned long long* start) {
  const std::string s = proc_read("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = s.rfind(')');
  if (paren == std::string::npos || paren + 2 >= s.size()) return false;
  *state = s[paren + 2];
  // Field 22 (starttime); fields after the name start at 3.
  size_t at = paren + 2;
  for (int field = 3; field < 22 && at != std::string::npos; field++) at = s.find(' ', at + 1);
  if (at == std::string::npos) return false;
  *start = strtoull(s.c_str() + at + 1, nullptr, 10);
  return true;
}

// Still there and not a zombie waiting for its reaper.
inline bool proc_running(const Proc& p) {
  char state = 0;
  unsigned long long start = 0;
  return proc_stat(p.pid, &state, &start) && start == p.start && state != 'Z' && state != 'X';
}

// Every process below `pid` (children of every thread, recursively).
inline std::vector<Proc> proc_descendants(int pid) {
  std::vector<Proc> out;
  std::vector<int> todo = {pid};
  while (!todo.empty()) {
    const int p = todo.back();
    todo.pop_back();
    const std::string tasks = "/proc/" + std::to_string(p) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      const std::string kids = proc_read(tasks + "/" + e->d_name + "/children");
      size_t i = 0;
      while (i < kids.size()) {
        const int kid = atoi(kids.c_str() + i);
        if (kid > 0) {
          Proc c;
          char state = 0;
          c.pid = kid;
          if (proc_stat(kid, &state, &c.start)) {
            char buf[4096];
            const ssize_t n = readlink(("/proc/" + std::to_string(kid) + "/exe").c_str(), buf, sizeof buf - 1);
            if (n > 0) c.exe.assign(buf, (size_t)n);
            out.push_back(c);
            todo.push_back(kid);
          }
        }
        i = kids.find(' ', i);
        if (i == std::string::npos) break;
        i++;
      }
    }
    closedir(d);
  }
  return out;
}

// The first of `procs` running the program `exe` (a path), or none.
inline Proc proc_of(const std::vector<Proc>& procs, const std::string& exe) {
  for (const Proc& p : procs)
    if (p.exe == exe) return p;
  return Proc{};
}

// The descriptors of a process that name a path containing `part`.
inline std::vector<std::string> proc_open_paths(const Proc& p, const std::string& part) {
  std::vector<std::string> out;
  const std::string fds = "/proc/" + std::to_string(p.pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char buf[4096];
    const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), buf, sizeof buf - 1);
    if (n <= 0) continue;
    const std::string target(buf, (size_t)n);
    if (target.find(part) != std::string::npos) out.push_back(target);
  }
  closedir(d);
  return out;
}

// What of `procs` still runs, for a failure message ("" when nothing).
inline std::string proc_left(const std::vector<Proc>& procs) {
  std::string left;
  for (const Proc& p : procs)
    if (proc_running(p)) left += std::to_string(p.pid) + " " + p.exe + "\n";
  return left;
}

inline const std::string kQvlExe = std::string(QVL_BIN_DIR) + "/QVL.EXE";

// The filer's own process, stopped while its copy has the file aside open
// in `dest`; its Proc (pid 0 when the copy was not in flight).
inline Proc stop_mid_copy(Tmux& t, const std::string& dest) {
  const Proc exe = proc_of(proc_descendants(t.pane_pid()), kQvlExe);
  if (!exe.pid) return exe;
  Proc none;
  for (int tries = 0; tries < 3; tries++) {
    kill(exe.pid, SIGSTOP);
    // The stop is in force once the state says so.
    t.wait_until([&] {
      char state = 0;
      unsigned long long start = 0;
      return !proc_stat(exe.pid, &state, &start) || state == 'T' || state == 't';
    });
    for (const std::string& p : proc_open_paths(exe, dest))
      if (p.find("(deleted)") != std::string::npos || p.find("/.qvl-") != std::string::npos) return exe;
    // Between two files: let it take the next one.
    kill(exe.pid, SIGCONT);
    if (!t.wait_until([&] {
          for (const std::string& p : proc_open_paths(exe, dest))
            if (p.find("(deleted)") != std::string::npos || p.find("/.qvl-") != std::string::npos) return true;
          return false;
        }, 5000))
      break;
  }
  kill(exe.pid, SIGCONT);
  return none;
}

// ---- files ------------------------------------------------------------------------

// `mib` MiB of bytes that differ in every page, so that a part or a
// shifted copy never compares equal.
inline void write_pattern(const std::string& path, int mib, char salt = 0) {
  std::vector<char> block(1 << 20);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  for (size_t i = 0; i < block.size(); i++) block[i] = (char)(i * 7 + salt + (i >> 12));
  for (int m = 0; m < mib; m++) {
    // Every 4 KiB page carries its MiB's number.
    for (size_t page = 0; page < block.size(); page += 4096) memcpy(&block[page], &m, sizeof m);
    if (fwrite(block.data(), 1, block.size(), f) != block.size()) abort();
  }
  fclose(f);
}

inline bool same_file(const std::string& a, const std::string& b) {
  return std::system(("cmp -s '" + a + "' '" + b + "'").c_str()) == 0;
}

// Every name below `dir` (relative, directories with a trailing slash).
inline std::vector<std::string> tree_names(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), dir).string();
    if (it->is_directory() && !it->is_symlink()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Names our own writing uses while a file is not complete yet.
inline std::string temporaries(const std::string& dir) {
  std::string found;
  for (const std::string& n : tree_names(dir)) {
    const std::string leaf = n.substr(n.rfind('/', n.size() - 2) + 1);
    if (leaf.rfind(".qvl-", 0) == 0 || leaf.rfind(".qvel-new", 0) == 0) found += n + "\n";
  }
  return found;
}

// ---- a small disk ------------------------------------------------------------------

// A tmpfs of `kib` KiB mounted on a directory of the test's own, taken
// away again with the object.  Needs root and a kernel that lets us
// mount; ok() says whether it is there.
class SmallDisk {
 public:
  SmallDisk(const std::string& dir, int kib) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    const std::string opts = "size=" + std::to_string(kib) + "k,mode=0755";
    mounted_ = mount("qvl-e2e", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opts.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return mounted_; }
  // Fills the rest of the disk with one file; what is left is less than
  // a page.
  void fill(const std::string& name = "filler") const {
    FILE* f = fopen((dir_ + "/" + name).c_str(), "wb");
    if (!f) return;
    std::vector<char> block(4096, 'f');
    while (fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    fclose(f);
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};
