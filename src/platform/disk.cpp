// The disk BIOS sense over host directories, and whole-file replacement.
#include "platform/disk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos_internal.h"
#include "platform/drives.h"

uint8_t disk_sense(uint8_t device_code) {
  int count = drive_map_count();
  for (int d = 0; d < count && d < 16; d++) {
    if (drive_daua_code(d) != device_code) continue;
    const char* root = drive_host_root(d);
    struct stat st;
    if (!root || stat(root, &st) != 0 || !S_ISDIR(st.st_mode)) return DISK_NOT_READY;
    struct statvfs vfs;
    if ((statvfs(root, &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) || access(root, W_OK) != 0)
      return DISK_WRITE_PROTECTED;
    return DISK_READY;
  }
  return DISK_NOT_READY;
}

namespace {

int write_all(int fd, const void* data, size_t length) {
  const char* p = (const char*)data;
  while (length > 0) {
    ssize_t done = write(fd, p, length);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return 0;
    p += done;
    length -= (size_t)done;
  }
  return 1;
}

// A new file under a hidden name of its own, held for the signal
// handlers before it exists.  0 or an errno.
int fd_open_named(const std::string& parent, mode_t mode, int* fd, std::string* temp, int* slot) {
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string name = pending_temp_name(parent, ".qvel-new.");
    int held = pending_name_hold(name);
    if (held < 0) return EMFILE;
    int made = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (made >= 0) {
      *fd = made;
      *temp = name;
      *slot = held;
      return 0;
    }
    int err = errno;
    pending_name_release(held);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// The unnamed file linked under a hidden name of its own (held likewise),
// for the rename.  1 done, 0 failed.
int link_named(int fd, const std::string& parent, std::string* temp, int* slot) {
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string name = pending_temp_name(parent, ".qvel-new.");
    int held = pending_name_hold(name);
    if (held < 0) return 0;
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
        linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      *temp = name;
      *slot = held;
      return 1;
    }
    int err = errno;
    pending_name_release(held);
    if (err != EEXIST) return 0;
  }
  return 0;
}

}  // namespace

int disk_replace_file(const char* dos_path, const void* data, size_t length, int create) {
  const char* sep = strrchr(dos_path, '\\');
  if (!sep || sep[1] == 0) return create ? DISK_CREATE_FAILED : DISK_ABSENT;
  // The entry the DOS name stands for, as every other DOS call finds it; a
  // final link is not followed.
  Resolved r;
  if (dos_resolve(dos_path, 0, &r) != DOS_OK || r.is_root) return create ? DISK_CREATE_FAILED : DISK_ABSENT;
  const char* host = r.host.c_str();
  struct stat old;
  int exists = lstat(host, &old) == 0;
  int regular = exists && S_ISREG(old.st_mode);
  if (!create && !regular) return DISK_ABSENT;
  if (exists && S_ISDIR(old.st_mode)) return DISK_CREATE_FAILED;
  // A read-only file is one the user wants kept, as DOS would refuse it
  // (root included).
  if (regular && (is_read_only_mode(old.st_mode) || access(host, W_OK) != 0)) return DISK_CREATE_FAILED;

  mode_t mode = 0666;
  if (regular) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  // The new file goes beside the old one, so that the rename stays on one
  // file system: unnamed while it is written, so that nothing is left of
  // it however the program ends; then under a hidden name held in the
  // table the signal handlers clear, for the moment until the rename.
  int fd = aside_named_forced() ? -1 : open(r.parent.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  const bool unnamed = fd >= 0;
  std::string temp;
  int slot = -1;
  if (!unnamed) {
    if (fd_open_named(r.parent, mode, &fd, &temp, &slot) != 0) return DISK_CREATE_FAILED;
  }
  fchmod(fd, mode);
  int ok = write_all(fd, data, length);
  // On the disk before it replaces the old one: a write the disk fails
  // later would leave neither.
  if (ok && fdatasync(fd) != 0 && errno != EINVAL) ok = 0;
  if (ok && unnamed) ok = link_named(fd, r.parent, &temp, &slot);
  if (close(fd) != 0) ok = 0;
  if (ok && rename(temp.c_str(), host) != 0) ok = 0;
  if (!ok && !temp.empty()) unlink(temp.c_str());
  pending_name_release(slot);
  if (!ok) return DISK_WRITE_FAILED;
  return DISK_REPLACED;
}
