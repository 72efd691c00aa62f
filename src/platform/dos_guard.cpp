// The no-follow mode of the calls that remove or change entries: while a
// walk deletes a whole tree, every directory on the way is opened from the
// drive's root one component at a time without following a symbolic link,
// and the entry is removed relative to that handle.  A link put in place
// of a directory meanwhile makes the call fail instead of reaching through.
// The directory being emptied is opened so once and its handle kept for
// the files that follow: each of them then costs one stat and the removal,
// or the removal alone when the walk's listing has just vouched for it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/inotify.h>

#include <cerrno>

#include "platform/dos_internal.h"

namespace {
int no_follow = 0;

// The directory a walk empties, as reached without links when its first
// file went: the handle stays on that directory whatever its path comes
// to name, so nothing outside it is reached by the files that follow.
struct KeptDir {
  int fd = -1;
  std::string dos;   // the DOS path it was asked by, as given
  std::string host;  // its host path then
  int drive = 0;
  bool changed = false;  // its cached names dropped since the first removal
};
KeptDir kept;

void kept_release() {
  if (kept.fd >= 0) close(kept.fd);
  // Names read meanwhile are checked by their stamps and watch; dropped
  // anyway, as after every removal outside a walk.
  if (kept.changed) listing_forget(kept.host);
  kept = KeptDir();
}

// Removes leaf of the directory open as dir_fd (a link itself, never what
// it names) with the refusals of dos_delete / dos_rmdir and, with id, only
// while it is that entry.  A DOS error code.
int remove_at(int dir_fd, const char* leaf, int drive, bool directory, const DosFileId* id) {
  struct stat lst;
  const int missing = directory ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_FILE_NOT_FOUND;
  if (fstatat(dir_fd, leaf, &lst, AT_SYMLINK_NOFOLLOW) != 0) return dos_error_from_errno(errno, drive, missing);
  if (id && !dos_same_file(DosFileId{(uint64_t)lst.st_dev, (uint64_t)lst.st_ino,
                                     (int64_t)lst.st_ctim.tv_sec * 1000000000 + lst.st_ctim.tv_nsec},
                           *id))
    return DOS_ERR_FILE_NOT_FOUND;
  if (directory ? !S_ISDIR(lst.st_mode) : S_ISDIR(lst.st_mode))
    return directory ? DOS_ERR_PATH_NOT_FOUND : DOS_ERR_ACCESS_DENIED;
  if (!S_ISLNK(lst.st_mode) && is_read_only_mode(lst.st_mode)) return DOS_ERR_ACCESS_DENIED;
  if (unlinkat(dir_fd, leaf, directory ? AT_REMOVEDIR : 0) != 0) return dos_error_from_errno(errno, drive, missing);
  return 0;
}

bool plain_leaf(const std::string& leaf) {
  return !leaf.empty() && leaf != "." && leaf != ".." && leaf.find('/') == std::string::npos;
}

}  // namespace

void dos_set_no_follow(int on) {
  kept_release();
  no_follow = on ? 1 : 0;
}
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
  if (!plain_leaf(leaf)) return DOS_ERR_FILE_NOT_FOUND;
  const int fd = guard_open_dir(root, parent);
  if (fd < 0) return DOS_ERR_PATH_NOT_FOUND;
  const int result = remove_at(fd, leaf.c_str(), drive, directory, id);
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
  // What follows is checked afresh: no handle outlives the check.
  kept_release();
  Resolved r;
  int err = dos_resolve(dos_path, 0, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  const int fd = guard_open_dir(r.root, r.host);
  if (fd < 0) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  close(fd);
  return dos_fail(0);
}

void dos_walk_release() { kept_release(); }

namespace {

// The kept handle on dos_dir, opened now when it holds another (or none).
// A DOS error code.
int kept_dir(const char* dos_dir) {
  if (kept.fd >= 0 && kept.dos == dos_dir) return DOS_OK;
  kept_release();
  Resolved r;
  const int err = dos_resolve(dos_dir, 0, &r);
  if (err) return err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err;
  if (!r.exists) return DOS_ERR_PATH_NOT_FOUND;
  const int fd = guard_open_dir(r.root, r.host);
  if (fd < 0) return DOS_ERR_PATH_NOT_FOUND;
  kept.fd = fd;
  kept.dos = dos_dir;
  kept.host = r.host;
  kept.drive = r.drive;
  return DOS_OK;
}

// After a removal from the kept directory: its cached names go once.
void kept_removed(int err) {
  if (err != DOS_OK || kept.changed) return;
  listing_forget(kept.host);
  kept.changed = true;
}

}  // namespace

int dos_delete_in_walk(const char* dos_dir, const char* host_name, const DosFileId* id) {
  if (!no_follow) return dos_delete_listed(dos_dir, host_name, id);
  if (!host_name || !plain_leaf(host_name)) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  int err = kept_dir(dos_dir);
  if (err) return dos_fail(err);
  err = remove_at(kept.fd, host_name, kept.drive, false, id);
  kept_removed(err);
  return dos_fail(err);
}

int dos_walk_enter(const char* dos_dir) {
  if (!no_follow) return dos_check_no_links(dos_dir);
  kept_release();
  return dos_fail(kept_dir(dos_dir));
}

int dos_unlink_in_walk(const char* dos_dir, const char* host_name, const DosFileId* id) {
  if (!no_follow) return dos_delete_listed(dos_dir, host_name, id);
  if (!host_name || !plain_leaf(host_name)) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  int err = kept_dir(dos_dir);
  if (err) return dos_fail(err);
  // Without AT_REMOVEDIR the call removes a link itself and refuses a
  // directory (EISDIR), so nothing but the listed file can go.
  err = unlinkat(kept.fd, host_name, 0) == 0 ? DOS_OK : dos_error_from_errno(errno, kept.drive, DOS_ERR_FILE_NOT_FOUND);
  kept_removed(err);
  return dos_fail(err);
}

int dos_rmdir_in_walk(const char* path) {
  if (!no_follow) return dos_rmdir(path);
  Resolved r;
  int err = dos_resolve(path, 0, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  if (r.is_root || !plain_leaf(r.leaf)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  // Not the current directory of its drive (nor above it), as DOS.
  Resolved c;
  const std::string cwd = std::string(1, (char)('A' + r.drive)) + ":.";
  if (dos_resolve(cwd.c_str(), RESOLVE_FOLLOW, &c) == 0 && host_inside(c.host, r.host))
    return dos_fail(DOS_ERR_CURRENT_DIRECTORY);
  const int fd = guard_open_dir(r.root, r.parent);
  if (fd < 0) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  // The parent's names follow the removal: its siblings, removed next,
  // are found without reading it again.
  NameChange nc;
  names_change_begin(r.parent, &nc);
  err = remove_at(fd, r.leaf.c_str(), r.drive, true, nullptr);
  close(fd);
  if (err == DOS_OK) names_removed(nc, r.leaf, IN_DELETE);
  names_change_end(nc);
  if (err == DOS_OK) listing_forget(r.host);
  return dos_fail(err);
}
