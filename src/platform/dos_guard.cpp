// The no-follow mode of the calls that remove or change entries: while a
// walk deletes a whole tree, every directory on the way is opened from the
// drive's root one component at a time without following a symbolic link,
// and the entry is removed relative to that handle.  A link put in place
// of a directory meanwhile makes the call fail instead of reaching through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_internal.h"

namespace {
int no_follow = 0;
}  // namespace

void dos_set_no_follow(int on) { no_follow = on ? 1 : 0; }
int dos_no_follow() { return no_follow; }

int guard_open_dir(const std::string& root, const std::string& dir) {
  if (!host_inside(dir, root)) return -EXDEV;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  size_t pos = root.size();
  while (pos < dir.size()) {
    while (pos < dir.size() && dir[pos] == '/') pos++;
    size_t end = dir.find('/', pos);
    if (end == std::string::npos) end = dir.size();
    if (end == pos) break;
    const std::string comp = dir.substr(pos, end - pos);
    const int next = openat(fd, comp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    close(fd);
    if (next < 0) return -err;
    fd = next;
    pos = end;
  }
  return fd;
}

int guard_remove(const std::string& root, const std::string& parent, const std::string& leaf, int drive,
                 bool directory, const DosFileId* id) {
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find('/') != std::string::npos)
    return DOS_ERR_FILE_NOT_FOUND;
  const int fd = guard_open_dir(root, parent);
  if (fd < 0) return DOS_ERR_PATH_NOT_FOUND;
  struct stat lst;
  int result = 0;
  if (fstatat(fd, leaf.c_str(), &lst, AT_SYMLINK_NOFOLLOW) != 0) {
    result = dos_error_from_errno(errno, drive, directory ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_FILE_NOT_FOUND);
  } else if (id && !dos_same_file(DosFileId{(uint64_t)lst.st_dev, (uint64_t)lst.st_ino,
                                            (int64_t)lst.st_ctim.tv_sec * 1000000000 + lst.st_ctim.tv_nsec},
                                  *id)) {
    result = DOS_ERR_FILE_NOT_FOUND;
  } else if (directory ? !S_ISDIR(lst.st_mode) : S_ISDIR(lst.st_mode)) {
    result = directory ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_ACCESS_DENIED;
  } else if (!S_ISLNK(lst.st_mode) && is_read_only_mode(lst.st_mode)) {
    result = DOS_ERR_ACCESS_DENIED;
  } else if (unlinkat(fd, leaf.c_str(), directory ? AT_REMOVEDIR : 0) != 0) {
    result = dos_error_from_errno(errno, drive, directory ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_FILE_NOT_FOUND);
  }
  close(fd);
  return result;
}

int guard_is_plain(const std::string& root, const std::string& parent, const std::string& leaf) {
  const int fd = guard_open_dir(root, parent);
  if (fd < 0) return 0;
  struct stat lst;
  const bool plain = fstatat(fd, leaf.c_str(), &lst, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(lst.st_mode);
  close(fd);
  return plain ? 1 : 0;
}

int dos_check_no_links(const char* dos_path) {
  Resolved r;
  int err = dos_resolve(dos_path, 0, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  const int fd = guard_open_dir(r.root, r.host);
  if (fd < 0) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  close(fd);
  return dos_fail(0);
}
