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

// The pane's programs, then the terminal closed under them; true once
// none of them runs any more.  `held` (stopped by the test) goes on after
// the hang-up, so that it meets the hang-up where it stood.
inline bool hang_up(Tmux& t, std::vector<Proc>* procs, const Proc& held = Proc{}) {
  const int pane = t.pane_pid();
  *procs = proc_descendants(pane);
  Proc top;
  char state = 0;
  top.pid = pane;
  if (proc_stat(pane, &state, &top.start)) procs->push_back(top);
  t.kill_server();
  if (held.pid) kill(held.pid, SIGCONT);
  return t.wait_until([&] { return proc_left(*procs).empty(); });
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

// ---- a disk that fails with EIO ------------------------------------------------

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/statfs.h>

// A 14 MiB ext2 image held in memory (a sealable memfd), looped and
// mounted on `dir`: a block group of 8 MiB and a smaller second one
// (never the one with the most room, so not given new directories).
// Cutting the image short under the loop where the second group's data
// starts, and sealing it against growing, makes every data block there
// fail with EIO: reads find nothing, and writes may not extend the image
// (a plain file would just grow, and the write succeed).  The group's
// bitmaps and inodes stay, so that blocks are still given out there: a
// write's data only fails when it goes to the disk.  Taken away again
// with the object.
class FaultyDisk {
 public:
  explicit FaultyDisk(const std::string& dir) : dir_(dir), image_(dir + ".img") {
    std::filesystem::create_directories(dir_);
    if (std::system("command -v mke2fs >/dev/null 2>&1") != 0) {
      why_ = "mke2fs is not installed";
      return;
    }
    const std::string mk = "mke2fs -q -F -t ext2 -b 1024 -m 0 -N 4096 '" + image_ + "' 14336 >/dev/null 2>&1";
    if (std::system(mk.c_str()) != 0) {
      why_ = "mke2fs failed";
      return;
    }
    image_fd_ = load_image();
    unlink(image_.c_str());
    if (image_fd_ < 0) {
      why_ = "cannot hold the image in memory (memfd)";
      return;
    }
    const int ctl = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0) {
      why_ = "no loop devices here (/dev/loop-control)";
      return;
    }
    // Another test may take the same free device first: ask again.
    for (int tries = 0; tries < 20 && loop_fd_ < 0; tries++) {
      const int n = ioctl(ctl, LOOP_CTL_GET_FREE);
      if (n < 0) break;
      const std::string dev = "/dev/loop" + std::to_string(n);
      const int fd = open(dev.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) continue;
      loop_config cfg{};
      cfg.fd = (unsigned)image_fd_;
      cfg.info.lo_flags = LO_FLAGS_AUTOCLEAR;
      if (ioctl(fd, LOOP_CONFIGURE, &cfg) == 0) {
        loop_fd_ = fd;
        device_ = dev;
      } else {
        close(fd);
      }
    }
    close(ctl);
    if (loop_fd_ < 0) {
      why_ = "cannot attach a loop device (needs root)";
      return;
    }
    if (!mount_it()) {
      why_ = std::string("cannot mount the image: ") + strerror(errno);
      return;
    }
    // A directory made in the root goes where inodes are freest: the
    // second group's are used up for a while, so that the test's own
    // directories stay in the first group.
    const std::string eater = dir_ + "/.inodes";
    mkdir(eater.c_str(), 0755);
    for (int n = 0; n < 2100; n++) {
      const std::string f = eater + "/" + std::to_string(n);
      const int fd = open(f.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) break;
      struct stat st;
      const bool second = fstat(fd, &st) == 0 && st.st_ino > kInodesPerGroup;
      close(fd);
      if (!second) {
        unlink(f.c_str());
        if (n > 0) break;
      }
    }
  }
  ~FaultyDisk() {
    if (loop_fd_ >= 0) umount2(dir_.c_str(), MNT_DETACH);
    if (loop_fd_ >= 0) {
      // Busy still (a detached mount): the auto-clear frees it with the last user.
      ioctl(loop_fd_, LOOP_CLR_FD, 0);
      close(loop_fd_);
    }
    if (image_fd_ >= 0) close(image_fd_);
  }
  FaultyDisk(const FaultyDisk&) = delete;
  FaultyDisk& operator=(const FaultyDisk&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }

  // A patterned file written where only the second group has room, so
  // that fail_reads_of() can take its data away.  "" when done.
  std::string put_in_second_group(const std::string& rel, int mib, char salt) {
    const std::string err = fill_first_group(0);
    if (!err.empty()) return err;
    write_pattern(dir_ + "/" + rel, mib, salt);
    uint64_t first = 0, last = 0;
    if (!extent_of(dir_ + "/" + rel, &first, &last)) return "no block map for " + rel;
    if (last < cut_at_) return rel + " does not reach where the cut goes";
    return "";
  }

  // From now on reading the data of `rel` (placed by put_in_second_group)
  // fails.  "" when done.
  std::string fail_reads_of(const std::string& rel) {
    sync();
    return cut(dir_ + "/" + rel);
  }

  // From now on a write needing more than about `keep_kib` KiB fails
  // once its data goes to the disk: the first group is filled but for
  // that, the second group's data cut away.
  // Nothing may hold the mount open.  "" when done.
  std::string fail_writes(int keep_kib) {
    std::string err = fill_first_group(keep_kib);
    if (!err.empty()) return err;
    sync();
    // A fresh mount: nothing of the disk is cached or waiting to be written.
    if (umount2(dir_.c_str(), 0) != 0) return std::string("cannot unmount: ") + strerror(errno);
    mounted_ = false;
    ioctl(loop_fd_, BLKFLSBUF, 0);
    if (!mount_it()) return std::string("cannot mount again: ") + strerror(errno);
    return cut("");
  }

 private:
  // The image file copied into a memfd that can be sealed; where the
  // second group's data starts is read from its group descriptor.
  int load_image() {
    const int in = open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    const int fd = memfd_create("qvl-e2e-disk", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    std::vector<char> buf(1 << 20);
    bool whole = fd >= 0;
    ssize_t n;
    while (whole && (n = read(in, buf.data(), buf.size())) > 0) whole = write(fd, buf.data(), (size_t)n) == n;
    close(in);
    // Superblock at 1 KiB: inodes per group at 40, inode size at 88; the
    // second group's descriptor at 2 KiB + 32, its inode table at 8.
    uint32_t per_group = 0, table = 0;
    uint16_t inode_size = 0;
    whole = whole && pread(fd, &per_group, 4, 1024 + 40) == 4 && pread(fd, &inode_size, 2, 1024 + 88) == 2 &&
            pread(fd, &table, 4, 2048 + 32 + 8) == 4;
    if (!whole || table <= kSecondGroup || per_group == 0 || inode_size == 0) {
      if (fd >= 0) close(fd);
      return -1;
    }
    cut_at_ = table + (uint64_t)per_group * inode_size / 1024;
    return fd;
  }
  bool mount_it() {
    mounted_ = mount(device_.c_str(), dir_.c_str(), "ext4", MS_NOSUID | MS_NODEV,
                     "errors=continue,nodelalloc,no_prefetch_block_bitmaps") == 0;
    return mounted_;
  }
  static bool write_file(const std::string& path, const char* p, size_t n) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool whole = write(fd, p, n) == (ssize_t)n;
    close(fd);
    if (!whole) unlink(path.c_str());
    return whole;
  }
  // The first and last 1 KiB block of a file's data.
  static bool extent_of(const std::string& path, uint64_t* first, uint64_t* last) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(fiemap) char buf[sizeof(fiemap) + 64 * sizeof(fiemap_extent)] = {};
    fiemap* fm = reinterpret_cast<fiemap*>(buf);
    fm->fm_length = ~0ull;
    fm->fm_flags = FIEMAP_FLAG_SYNC;
    fm->fm_extent_count = 64;
    const bool got = ioctl(fd, FS_IOC_FIEMAP, fm) == 0 && fm->fm_mapped_extents > 0;
    close(fd);
    if (!got) return false;
    *first = ~0ull;
    *last = 0;
    for (unsigned i = 0; i < fm->fm_mapped_extents; i++) {
      const fiemap_extent& e = fm->fm_extents[i];
      *first = std::min<uint64_t>(*first, e.fe_physical / 1024);
      *last = std::max<uint64_t>(*last, (e.fe_physical + e.fe_length) / 1024 - 1);
    }
    return true;
  }
  static constexpr uint64_t kSecondGroup = 8193;
  static constexpr ino_t kInodesPerGroup = 2048;

  // Fills the first group but for `keep_kib` KiB: files fill the disk,
  // then those with a block in the second group go again.
  std::string fill_first_group(int keep_kib) {
    // The inode eater's directory blocks sit in the first group: freed
    // first, so that the fillers take them too (freed after, they would
    // let a write succeed there).
    std::filesystem::remove_all(dir_ + "/.inodes");
    std::vector<char> pad((size_t)keep_kib * 1024, 'p');
    if (keep_kib > 0 && !write_file(dir_ + "/.pad", pad.data(), pad.size())) return "no room for the pad";
    const std::vector<char> block(64 * 1024, 'f');
    std::vector<std::string> second;
    int n = 0;
    for (size_t size : {block.size(), (size_t)1024}) {
      for (; n < 4000; n++) {
        const std::string f = dir_ + "/lost+found/f" + std::to_string(n);
        if (!write_file(f, block.data(), size)) break;
        uint64_t first = 0, last = 0;
        if (!extent_of(f, &first, &last)) return "no block map for a filler";
        if (last >= kSecondGroup) second.push_back(f);
      }
    }
    for (const std::string& f : second) unlink(f.c_str());
    if (keep_kib > 0) unlink((dir_ + "/.pad").c_str());
    return "";
  }

  // The image ends where the second group's data starts and may not grow
  // again; what was read of it, and of `cached`, is forgotten.
  std::string cut(const std::string& cached) {
    if (ftruncate(image_fd_, (off_t)(cut_at_ * 1024)) != 0) return "cannot cut the image";
    if (fcntl(image_fd_, F_ADD_SEALS, F_SEAL_GROW) != 0) return "cannot seal the image";
    if (!cached.empty()) {
      const int fd = open(cached.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
      }
    }
    ioctl(loop_fd_, BLKFLSBUF, 0);
    return "";
  }

  std::string dir_, image_, device_, why_;
  uint64_t cut_at_ = 0;  // 1 KiB block
  int image_fd_ = -1, loop_fd_ = -1;
  bool mounted_ = false;
};

// The right pane onto drive B: and the focus back on the left one.
inline void right_pane_on_b(Tmux& t) {
  ASSERT_TRUE(t.press("Tab", "┐┏━A:")) << t.why();
  ASSERT_TRUE(t.type("2", "┐┏━B:")) << t.why();
  ASSERT_TRUE(t.press("Tab", "┓┌─B:")) << t.why();
}

// In the file window over the marked files: all `marked` of them copied
// to the other pane and its one namesake overwritten; `then` is how the
// copy must end.
inline void copy_over_namesake(Tmux& t, int marked, const Change& then) {
  ASSERT_TRUE(t.press("Enter", "┏━ mask")) << t.why();
  ASSERT_TRUE(t.press("Home", "mark   " + std::to_string(marked))) << t.why();
  ASSERT_TRUE(t.type("c", "同名ファイル 1個。")) << t.why();
  ASSERT_TRUE(wait_change(t, shows("N  同名はコピーしない。"))) << t.screen();
  ASSERT_TRUE(t.type("u", then)) << t.why();
}
