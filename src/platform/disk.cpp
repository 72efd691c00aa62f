// The disk BIOS sense over host directories, and whole-file replacement.
#include "platform/disk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos.h"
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

// The host entry a DOS leaf names in a host directory, without following
// a link: an 8.3 leaf stands for a host name equal to it but for case.
void host_leaf(const char* dir, const char* leaf, char* out, size_t size) {
  snprintf(out, size, "%s/%s", dir, leaf);
  DIR* d = opendir(dir);
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, leaf) == 0 && strlen(dir) + strlen(e->d_name) + 2 <= size) {
      snprintf(out, size, "%s/%.12s", dir, e->d_name);
      break;
    }
  }
  closedir(d);
}

}  // namespace

int disk_replace_file(const char* dos_path, const void* data, size_t length, int create) {
  const char* sep = strrchr(dos_path, '\\');
  if (!sep || sep[1] == 0) return create ? DISK_CREATE_FAILED : DISK_ABSENT;
  char dir_dos[DOS_PATH_MAX];
  snprintf(dir_dos, sizeof dir_dos, "%.*s", (int)(sep - dos_path + 1), dos_path);
  char dir[DRIVE_ROOT_MAX + DOS_PATH_MAX * 4];
  if (dos_host_path(dir_dos, dir, sizeof dir) != DOS_OK)
    return create ? DISK_CREATE_FAILED : DISK_ABSENT;
  char host[sizeof dir + 16];
  host_leaf(dir, sep + 1, host, sizeof host);
  struct stat old;
  int exists = lstat(host, &old) == 0;
  int regular = exists && S_ISREG(old.st_mode);
  if (!create && !regular) return DISK_ABSENT;
  if (exists && S_ISDIR(old.st_mode)) return DISK_CREATE_FAILED;
  // A read-only file is one the user wants kept, as DOS would refuse it.
  if (regular && access(host, W_OK) != 0) return DISK_CREATE_FAILED;

  // The new file goes beside the old one, so that the rename stays on one
  // file system; a leading dot keeps it out of the listings meanwhile.
  char temp[sizeof dir + 24];
  snprintf(temp, sizeof temp, "%s/.qvel-new.XXXXXX", dir);
  int fd = mkostemp(temp, O_CLOEXEC);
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
  if (ok && rename(temp, host) != 0) ok = 0;
  if (!ok) {
    unlink(temp);
    return DISK_WRITE_FAILED;
  }
  return DISK_REPLACED;
}
