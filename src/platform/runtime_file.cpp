// Files of the private runtime directory.
#include "platform/runtime_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ems.h"

namespace {

// O_EXCL makes an existing name, even a dangling link, fail with EEXIST, which runtime_file_write
// relies on to spot a leftover.
int open_new(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

int runtime_file_write(const char* name, const void* data, size_t size, char* dir_out, size_t dir_size) {
  if (!name || !*name || strchr(name, '/')) return EINVAL;
  const std::string dir = ems_runtime_dir();
  if (dir.empty()) return EACCES;
  const std::string slashed = dir.back() == '/' ? dir : dir + "/";
  // The extra byte is the terminating NUL: "/run/a/" has 7 characters and needs dir_size 8.
  // Checked before the open, so a short buffer leaves no file behind.
  if (slashed.size() + 1 > dir_size) return ENAMETOOLONG;
  const std::string path = slashed + name;
  int fd = open_new(path);
  // Retried once only; if the name is taken again in between, EEXIST goes to the caller.
  if (fd < 0 && errno == EEXIST) {
    unlink(path.c_str());  // a link is removed, never followed
    fd = open_new(path);
  }
  if (fd < 0) return errno;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  int err = 0;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would loop forever, so it counts as a full disk.
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    p += n;
    left -= (size_t)n;
  }
  // close can report a late write error; an earlier one takes precedence.
  if (close(fd) != 0 && !err) err = errno;
  if (err) {
    unlink(path.c_str());
    return err;
  }
  std::snprintf(dir_out, dir_size, "%s", slashed.c_str());
  return 0;
}

int runtime_file_remove(const char* dir, const char* name) {
  if (!dir || !*dir || !name || !*name || strchr(name, '/')) return 0;
  const std::string own = ems_runtime_dir();
  if (own.empty()) return EACCES;
  const std::string slashed = own.back() == '/' ? own : own + "/";
  // An exact string match: dir must end in '/', as runtime_file_write returned it.
  if (slashed != dir) return EPERM;
  if (unlink((slashed + name).c_str()) != 0 && errno != ENOENT) return errno;
  return 0;
}
