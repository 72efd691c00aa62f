// Names and directories: delete, rename, attributes, make/remove/change
// directory, current drive and directory, free space.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_internal.h"
#include "platform/drives.h"

namespace {

// rename(2) that never replaces an entry.
int rename_no_replace(const std::string& from, const std::string& to) {
  // The kernel tests the target and renames in one step, so an entry created at the last moment is
  // not overwritten. The result is 0 or an errno value, which callers translate with
  // dos_error_from_errno.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean that the flag or the call is unsupported. Anything else, EEXIST
  // included, is the final answer and must not reach the plain rename below, which would replace
  // the target.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: check, then rename.
  struct stat st;
  // lstat rather than stat, so that a link whose target is gone still counts as a taken name.
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The entry the path names (a link itself, not its target) with its
// lstat; a root or a missing entry is "file not found".
int resolve_entry(const char* path, Resolved* r, struct stat* lst) {
  int err = dos_resolve(path, 0, r);
  if (err) return err;
  if (!r->exists || r->is_root) return DOS_ERR_FILE_NOT_FOUND;
  if (lstat(r->host.c_str(), lst) != 0) return dos_error_from_errno(errno, r->drive, DOS_ERR_FILE_NOT_FOUND);
  return 0;
}

}  // namespace

// Returns a raw errno value, not a DOS error: dos_get_attr translates it, while dos_close only
// tests it for zero. On failure *attr is left unset.
int dos_get_attr_host(const std::string& host, uint8_t* attr) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return errno;
  size_t slash = host.rfind('/');
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is taken as the
  // name.
  std::string name = host.substr(slash + 1);
  *attr = host_attributes(host.c_str(), name.c_str(), st);
  if (S_ISDIR(st.st_mode)) *attr |= DOS_ATTR_DIRECTORY;
  return 0;
}

int dos_delete(const char* path) {
  Resolved r;
  struct stat lst;
  int err = resolve_entry(path, &r, &lst);
  if (err) return dos_fail(err);
  // Directories go through dos_rmdir, which has further checks, such as the one on the current
  // directory.
  if (S_ISDIR(lst.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  // A link goes, its target stays; a read-only file stays for everyone.
  if (!S_ISLNK(lst.st_mode) && is_read_only_mode(lst.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (dos_no_follow()) {
    // The null last argument means there is no identity to match, unlike in dos_delete_listed. The
    // result is already a DOS error, so it goes to dos_fail without translation.
    err = guard_remove(r.root, r.parent, r.leaf, r.drive, false, nullptr);
    if (err == DOS_OK) listing_forget(r.parent);
    return dos_fail(err);
  }
  NameChange nc;
  names_change_begin(r.parent, &nc);
  const bool gone = unlink(r.host.c_str()) == 0;
  // Saved at once, because the names_* calls before the translation may overwrite errno. The
  // change begun above is ended on failure too, but a removal is reported only when unlink
  // succeeded.
  const int e = errno;
  if (gone) names_removed(nc, r.leaf, IN_DELETE);
  names_change_end(nc);
  if (!gone) return dos_fail(dos_error_from_errno(e, r.drive, DOS_ERR_FILE_NOT_FOUND));
  return dos_fail(0);
}

int dos_rename(const char* old_path, const char* new_path) {
  Resolved from, to;
  int err = dos_resolve(old_path, 0, &from);
  if (err) return dos_fail(err);
  if (!from.exists || from.is_root) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  err = dos_resolve(new_path, 0, &to);
  // For the new name, "file not found" from the walk is reported as "path not found", so a caller
  // can tell it from a missing source.
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (from.drive != to.drive) return dos_fail(DOS_ERR_NOT_SAME_DEVICE);
  if (to.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (to.exists) {
    // Only the entry itself may be "renamed" onto its own name.
    if (to.host != from.host) return dos_fail(DOS_ERR_ACCESS_DENIED);
    // Its name spelt otherwise (another case) becomes its host name; its
    // DOS name as DOS gives it keeps the host name.
    char dotted[13];
    // Eight characters, a dot, three more and the terminator fill the 13 bytes. With host name
    // readme.txt and DOS name README.TXT, asking for README.TXT or readme.txt changes nothing,
    // while Readme.txt becomes the new host name.
    dotted_from11(from.entry.dos11, dotted);
    std::string spelt = utf8_from_sjis(to.leaf_dos);
    if (to.leaf_dos == dotted || spelt == from.leaf) return dos_fail(0);
    // Measured after the conversion, since UTF-8 can be longer than Shift-JIS: a half-width
    // katakana grows from one byte to three.
    if (spelt.size() > NAME_MAX) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
    err = rename_no_replace(from.host, host_join(from.parent, spelt));
    if (err) return dos_fail(dos_error_from_errno(err, from.drive, DOS_ERR_FILE_NOT_FOUND));
    listing_forget(from.parent);
    return dos_fail(0);
  }
  std::string target = to.host;
  char name11[11];
  // If the new name packs to the same 11 bytes as the old one, only the directory changes:
  // readme.txt moved as README.TXT stays readme.txt. name11 has no terminator, hence memcmp over
  // exactly 11 bytes.
  if (name11_from_component(to.leaf_dos.data(), to.leaf_dos.size(), name11) &&
      memcmp(name11, from.entry.dos11, 11) == 0)
    target = host_join(to.parent, from.leaf);  // a move keeps the host name
  // Must be asked before the rename, since afterwards from.host no longer names the file.
  bool attrib = to.parent != from.parent && host_has_dos_attrib(from.host.c_str());
  const bool two = to.parent != from.parent;
  NameChange in_from, in_to;
  // Both directories' changes are opened before the rename and closed after it, whatever its
  // result. Within one directory a single record takes both the removal and the addition, so it is
  // not begun twice.
  names_change_begin(from.parent, &in_from);
  if (two) names_change_begin(to.parent, &in_to);
  err = rename_no_replace(from.host, target);
  if (!err) {
    names_removed(in_from, from.leaf, IN_MOVED_FROM);
    names_added(two ? in_to : in_from, target.substr(target.rfind('/') + 1), from.entry.dtype, IN_MOVED_TO);
    if (attrib) host_note_dos_attrib(to.parent);  // so that its listings read it
  }
  names_change_end(in_from);
  if (two) names_change_end(in_to);
  if (err) return dos_fail(dos_error_from_errno(err, from.drive, DOS_ERR_FILE_NOT_FOUND));
  return dos_fail(0);
}

int dos_get_attr(const char* path, uint8_t* attr) {
  Resolved r;
  int err = dos_resolve(path, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err);
  if (!r.exists) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);  // as DOS: the root has no entry
  err = dos_get_attr_host(r.host, attr);
  if (err) return dos_fail(dos_error_from_errno(err, r.drive, DOS_ERR_FILE_NOT_FOUND));
  return dos_fail(0);
}

int dos_set_attr(const char* path, uint8_t attr) {
  Resolved r;
  int err = dos_resolve(path, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err);
  if (!r.exists) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  // dos_get_attr reports the directory bit for a directory, so a value read there must have that
  // bit cleared before it is passed back here.
  if (r.is_root || (attr & (DOS_ATTR_VOLUME | DOS_ATTR_DIRECTORY))) return dos_fail(DOS_ERR_ACCESS_DENIED);
  // What a link names may lie outside the tree being walked.
  if (dos_no_follow() && !guard_is_plain(r.root, r.parent, r.leaf)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  // A dot file is system by its name; the bit cannot be taken from it.
  if (r.leaf[0] == '.') attr |= DOS_ATTR_SYSTEM;
  // The stored bits come first: if they cannot be written, the function returns with the file's
  // mode untouched.
  err = host_set_dos_attrib(r.host.c_str(), attr);
  if (err && err != ENOTSUP) return dos_fail(dos_error_from_errno(err, r.drive, DOS_ERR_FILE_NOT_FOUND));
  if (err == ENOTSUP) return dos_fail(DOS_ERR_ACCESS_DENIED);  // the bits cannot be kept here
  // Setting read-only turns 0664 into 0444. Clearing it adds only the owner's write bit, so 0444
  // becomes 0644 and the group's write permission does not come back.
  mode_t mode = st.st_mode & 07777;
  mode_t want = (attr & DOS_ATTR_READ_ONLY) ? mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)
                                            : (is_read_only_mode(mode) ? mode | S_IWUSR : mode);
  // Attributes are not names: the directory's listing stays.
  if (want != mode && chmod(r.host.c_str(), want) != 0)
    return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  return dos_fail(0);
}

int dos_mkdir(const char* path) {
  Resolved r;
  int err = dos_resolve(path, 0, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  char name11[11];
  bool named = name11_from_component(r.leaf_dos.data(), r.leaf_dos.size(), name11);
  CopyOrigin origin;
  // Taken before the existence test on purpose of order: an origin set by dos_copy_origin is used
  // up by this call even when it is then refused, so it cannot attach itself to a later create.
  bool carry = named && copy_origin_take(name11, &origin);
  if (r.exists || r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  std::string host = r.host;
  mode_t mode = 0777;
  if (carry) {
    // The copy gets the source's host name instead of the one typed. If that name already exists
    // under another DOS name, mkdir fails with EEXIST and nothing is replaced.
    host = host_join(r.parent, origin.host_name);
    mode = origin.mode & 07777;
  }
  NameChange nc;
  names_change_begin(r.parent, &nc);
  const bool made = mkdir(host.c_str(), mode) == 0;
  const int e = errno;
  if (made) names_added(nc, host.substr(host.rfind('/') + 1), DT_DIR, IN_CREATE);
  names_change_end(nc);
  if (!made) return dos_fail(dos_error_from_errno(e, r.drive, DOS_ERR_PATH_NOT_FOUND));
  // With umask 022 a source mode of 0775 was created as 0755; this restores 0775. The set-id bits
  // are not carried over, and a failing chmod does not fail the call.
  if (carry) chmod(host.c_str(), mode & ~(mode_t)(S_ISUID | S_ISGID));  // mkdir applied the umask
  return dos_fail(0);
}

int dos_rmdir(const char* path) {
  Resolved r;
  int err = dos_resolve(path, 0, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  struct stat lst;
  if (lstat(r.host.c_str(), &lst) != 0) return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_PATH_NOT_FOUND));
  // Never through a link; not a read-only directory either.
  if (!S_ISDIR(lst.st_mode)) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  if (is_read_only_mode(lst.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  // Not the current directory of its drive (nor above it), as DOS.
  Resolved c;
  // Drive 2 gives "C:.", which resolves to that drive's current directory. With C:\A\B current,
  // removing either C:\A\B or C:\A is refused; if the current directory no longer resolves, the
  // test is skipped.
  std::string cwd = std::string(1, (char)('A' + r.drive)) + ":.";
  if (dos_resolve(cwd.c_str(), RESOLVE_FOLLOW, &c) == 0 && host_inside(c.host, r.host))
    return dos_fail(DOS_ERR_CURRENT_DIRECTORY);
  if (dos_no_follow()) {
    err = guard_remove(r.root, r.parent, r.leaf, r.drive, true, nullptr);
    if (err == DOS_OK) {
      // Two listings are dropped: the parent's, which held the name, and the removed directory's
      // own.
      listing_forget(r.parent);
      listing_forget(r.host);
    }
    return dos_fail(err);
  }
  NameChange nc;
  names_change_begin(r.parent, &nc);
  const bool gone = rmdir(r.host.c_str()) == 0;
  const int e = errno;
  if (gone) names_removed(nc, r.leaf, IN_DELETE);
  names_change_end(nc);
  if (!gone) return dos_fail(dos_error_from_errno(e, r.drive, DOS_ERR_PATH_NOT_FOUND));
  listing_forget(r.host);
  return dos_fail(0);
}

// Changes only the stored path of the drive that the path names. The current drive stays as it is,
// and the host process's working directory is not touched.
int dos_chdir(const char* path) {
  Resolved r;
  int err = dos_resolve(path, RESOLVE_FOLLOW | RESOLVE_DOS_PATH, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  // The field is 67 bytes: at most 66 of path and a terminator. Clearing all of it first leaves no
  // tail of a longer old path and supplies that terminator.
  if (r.dos_path.size() > 66) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  char* c = cds_path(r.drive);
  memset(c, 0, 67);
  memcpy(c, r.dos_path.c_str(), r.dos_path.size());
  return dos_fail(0);
}

int dos_getcwd(int drive, char* buffer) {
  buffer[0] = 0;
  if (drive < 0 || drive >= drive_map_count()) return dos_fail(DOS_ERR_INVALID_DRIVE);
  const char* c = cds_path(drive);
  // Skips the drive, colon and backslash: C:\WORK gives WORK, and a root gives an empty string.
  // The caller's buffer must hold DOS_CWD_MAX bytes.
  snprintf(buffer, DOS_CWD_MAX, "%s", c + 3);
  return dos_fail(0);
}

int dos_get_drive() { return *current_drive_byte(); }

// Drives count from 0 for A. An out-of-range number changes nothing, yet the return value is the
// drive count either way, so a caller must use dos_get_drive to see whether the switch happened.
int dos_set_drive(int drive) {
  if (drive >= 0 && drive < drive_map_count()) *current_drive_byte() = (uint8_t)drive;
  return drive_map_count();
}

int dos_disk_free(int drive, uint32_t* cluster_bytes, uint64_t* free_clusters, uint64_t* total_clusters) {
  if (drive < 0 || drive >= drive_map_count()) return dos_fail(DOS_ERR_INVALID_DRIVE);
  if (!drive_ready(drive)) return dos_fail(DOS_ERR_NOT_READY);
  struct statvfs sv;
  if (statvfs(drive_host_root(drive), &sv) != 0) return dos_fail(dos_error_from_errno(errno, drive, DOS_ERR_INVALID_DRIVE));
  // statvfs counts its blocks in f_frsize units, so that is the cluster size; f_bsize serves only
  // when it is zero. With 4096-byte units, 1000 free clusters mean 4,096,000 bytes.
  uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
  if (unit == 0 || unit > 0xFFFFFFFFu) return dos_fail(DOS_ERR_GENERAL_FAILURE);
  if (cluster_bytes) *cluster_bytes = (uint32_t)unit;
  // f_bavail is what ordinary users may still take, which can be less than all free blocks. Each
  // of the three outputs may be null.
  if (free_clusters) *free_clusters = sv.f_bavail;
  if (total_clusters) *total_clusters = sv.f_blocks;
  return dos_fail(0);
}

int dos_identity(const char* path, DosFileId* id) {
  Resolved r;
  struct stat lst;
  int err = resolve_entry(path, &r, &lst);
  if (err) return dos_fail(err);
  id->dev = (uint64_t)lst.st_dev;
  id->ino = (uint64_t)lst.st_ino;
  // Change time in nanoseconds: 5 s and 7 ns give 5000000007, hence the widening before the
  // multiplication. A chmod or a new time stamp moves it too. dos_delete_listed builds its value
  // the same way, and the two must stay alike.
  id->change_ns = (int64_t)lst.st_ctim.tv_sec * 1000000000 + lst.st_ctim.tv_nsec;
  return dos_fail(0);
}

int dos_set_path_time(const char* path, uint16_t date, uint16_t time) {
  Resolved r;
  int err = dos_resolve(path, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err);
  if (!r.exists) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  int64_t seconds;
  // Date and time are converted before the file is touched, so an invalid stamp changes nothing.
  if (!dos_stamp_to_time(date, time, &seconds)) return dos_fail(DOS_ERR_INVALID_DATA);
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  if (!S_ISREG(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  // Leaves the access time as it is; tv_sec is ignored with this value.
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1].tv_sec = (time_t)seconds;
  ts[1].tv_nsec = 0;
  // By name: nothing is opened, so a FIFO put there meanwhile cannot block.
  if (utimensat(AT_FDCWD, r.host.c_str(), ts, 0) != 0)
    return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  return dos_fail(0);
}

// Deletes by host name inside a DOS directory, so the entry's DOS name is never looked up. The
// directory may be reached through a link; the entry itself is not followed.
int dos_delete_listed(const char* dos_dir, const char* host_name, const DosFileId* id) {
  Resolved r;
  int err = dos_resolve(dos_dir, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  const std::string name = host_name ? host_name : "";
  // The name must be a single component, or the join below could lead out of the directory. A null
  // name became empty above and is refused here.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  const std::string host = host_join(r.host, name);
  struct stat lst;
  if (lstat(host.c_str(), &lst) != 0) return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  if (id) {
    const DosFileId now{(uint64_t)lst.st_dev, (uint64_t)lst.st_ino,
                        (int64_t)lst.st_ctim.tv_sec * 1000000000 + lst.st_ctim.tv_nsec};
    // If another file has taken the name since the id was read, the listed one counts as gone and
    // the newcomer stays. A null id skips this comparison.
    if (!dos_same_file(now, *id)) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  }
  if (S_ISDIR(lst.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (!S_ISLNK(lst.st_mode) && is_read_only_mode(lst.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (dos_no_follow()) {
    err = guard_remove(r.root, r.host, name, r.drive, false, id);
    if (err == DOS_OK) listing_forget(r.host);
    return dos_fail(err);
  }
  NameChange nc;
  names_change_begin(r.host, &nc);
  const bool gone = unlink(host.c_str()) == 0;
  const int e = errno;
  if (gone) names_removed(nc, name, IN_DELETE);
  names_change_end(nc);
  if (!gone) return dos_fail(dos_error_from_errno(e, r.drive, DOS_ERR_FILE_NOT_FOUND));
  return dos_fail(0);
}
