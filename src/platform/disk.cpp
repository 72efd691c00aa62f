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

  // The new file goes beside the old one, so that the rename stays on one
  // file system; a leading dot keeps it out of the listings meanwhile.
  std::string temp = host_join(r.parent, ".qvel-new.XXXXXX");
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return DISK_CREATE_FAILED;
  mode_t mode = 0666;
  if (regular) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }
  fchmod(fd, mode);
  int ok = write_all(fd, data, length);
  if (close(fd) != 0) ok = 0;
  if (ok && rename(temp.c_str(), host) != 0) ok = 0;
  if (!ok) {
    unlink(temp.c_str());
    return DISK_WRITE_FAILED;
  }
  return DISK_REPLACED;
}
