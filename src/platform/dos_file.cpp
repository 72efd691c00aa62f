// File handles over host file descriptors.  Only regular files are ever
// opened: the open itself does not block (O_NONBLOCK, cleared once the
// descriptor is known to be a regular file), so a FIFO cannot hang us.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_internal.h"
#include "platform/drives.h"

namespace {

constexpr int kFirstHandle = 5;  // 0..4 are DOS's standard devices
constexpr int kHandles = 64;

struct Handle {
  bool used = false;
  int fd = -1;
  int mode = 0;
  int drive = 0;
  bool written = false;
  uint64_t opened = 0;       // open order
  uint8_t set_attr = 0;      // read-only asked for at create
  bool apply_read_only = false;
  std::string host;          // for the attributes at close
  std::string parent;
  CopyOrigin origin;         // what this handle reads (a copy source) ...
  bool carry_stamp = false;  // ... or the stamp this new file may take
  CopyOrigin carried;
};

Handle handles[kHandles];
CopyOrigin explicit_origin;
uint64_t open_clock = 0;

Handle* get(int handle) {
  int i = handle - kFirstHandle;
  if (i < 0 || i >= kHandles || !handles[i].used) return nullptr;
  return &handles[i];
}

int new_handle() {
  for (int i = 0; i < kHandles; i++)
    if (!handles[i].used) return i;
  return -1;
}

// Opens a regular file without blocking; refuses anything else.
int open_regular(const std::string& host, int oflags, int drive, int* fd_out) {
  int fd = open(host.c_str(), oflags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return dos_error_from_errno(errno, drive, DOS_ERR_FILE_NOT_FOUND);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return DOS_ERR_ACCESS_DENIED;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  *fd_out = fd;
  return 0;
}

int write_all(int fd, const uint8_t* p, uint32_t count, uint32_t* done, int drive) {
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = write(fd, p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk is a short count, as DOS reports it; anything else fails.
      if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
      *done = total;
      return dos_error_from_errno(errno, drive, DOS_ERR_ACCESS_DENIED);
    }
    if (n == 0) break;
    total += (uint32_t)n;
  }
  *done = total;
  return 0;
}

}  // namespace

int copy_origin_from_path(const std::string& host, const char* name11, CopyOrigin* o) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return errno;
  size_t slash = host.rfind('/');
  o->set = true;
  o->host_name = host.substr(slash + 1);
  memcpy(o->dos11, name11, 11);
  o->mode = st.st_mode & 07777;
  o->atime = st.st_atim;
  o->mtime = st.st_mtim;
  dos_stamp_from_time(st.st_mtim.tv_sec, &o->date, &o->time);
  return 0;
}

bool copy_origin_take(const char* name11, CopyOrigin* out) {
  if (explicit_origin.set) {
    CopyOrigin o = explicit_origin;
    explicit_origin = CopyOrigin();
    if (memcmp(o.dos11, name11, 11) != 0) return false;
    *out = o;
    return true;
  }
  // A file being read is a copy's source: the most recently opened counts.
  const Handle* best = nullptr;
  for (const Handle& h : handles)
    if (h.used && h.origin.set && memcmp(h.origin.dos11, name11, 11) == 0 && (!best || h.opened > best->opened))
      best = &h;
  if (best) *out = best->origin;
  return best != nullptr;
}

int dos_copy_origin(const char* source_path) {
  explicit_origin = CopyOrigin();
  if (!source_path) return 0;
  Resolved r;
  int err = dos_resolve(source_path, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err);
  if (!r.exists || r.is_root) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  if (copy_origin_from_path(r.host, r.entry.dos11, &explicit_origin) != 0)
    return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  return 0;
}

int dos_create(const char* path, uint8_t attr, int* handle) {
  Resolved r;
  int err = dos_resolve(path, 0, &r);
  if (err) return dos_fail(err);
  if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  char name11[11];
  if (r.exists) memcpy(name11, r.entry.dos11, 11);
  else if (!name11_from_component(r.leaf_dos.data(), r.leaf_dos.size(), name11))
    memset(name11, 0, 11);
  CopyOrigin origin;
  bool carry = copy_origin_take(name11, &origin);
  std::string host = r.host;
  if (carry && origin.host_name != r.leaf) {
    // The copy takes the source's host name.  When that name is already
    // here under another DOS name, nobody was asked about overwriting it:
    // refuse.
    std::string other = host_join(r.parent, origin.host_name);
    struct stat st;
    if (lstat(other.c_str(), &st) == 0) return dos_fail(DOS_ERR_ACCESS_DENIED);
    host = other;
  }
  struct stat st;
  if (lstat(host.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);  // dirs, links, FIFOs...
    if (is_read_only_mode(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  }
  int i = new_handle();
  if (i < 0) return dos_fail(DOS_ERR_TOO_MANY_OPEN);
  int fd;
  err = open_regular(host, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, r.drive, &fd);
  if (err) return dos_fail(err);
  if (carry) fchmod(fd, origin.mode & ~(mode_t)(S_ISUID | S_ISGID));
  listing_forget(r.parent);
  Handle& h = handles[i];
  h = Handle();
  h.used = true;
  h.fd = fd;
  h.mode = DOS_OPEN_READ_WRITE;
  h.drive = r.drive;
  h.written = true;
  h.host = host;
  h.parent = r.parent;
  h.apply_read_only = (attr & DOS_ATTR_READ_ONLY) != 0;
  h.set_attr = attr;
  if (carry) {
    h.carry_stamp = true;
    h.carried = origin;
  }
  *handle = i + kFirstHandle;
  return dos_fail(0);
}

int dos_open(const char* path, int mode, int* handle) {
  mode &= 7;
  if (mode > DOS_OPEN_READ_WRITE) return dos_fail(DOS_ERR_INVALID_ACCESS);
  Resolved r;
  int err = dos_resolve(path, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err);
  if (!r.exists) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  if (!S_ISREG(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (mode != DOS_OPEN_READ) {
    struct stat lst;
    // Never write through a link, nor to a read-only file, whoever we are.
    if (lstat(r.host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
    if (is_read_only_mode(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  }
  int i = new_handle();
  if (i < 0) return dos_fail(DOS_ERR_TOO_MANY_OPEN);
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  int fd;
  err = open_regular(r.host, kFlags[mode] | (mode ? O_NOFOLLOW : 0), r.drive, &fd);
  if (err) return dos_fail(err);
  Handle& h = handles[i];
  h = Handle();
  h.used = true;
  h.fd = fd;
  h.mode = mode;
  h.drive = r.drive;
  h.host = r.host;
  h.parent = r.parent;
  h.opened = ++open_clock;
  if (mode == DOS_OPEN_READ) copy_origin_from_path(r.host, r.entry.dos11, &h.origin);
  *handle = i + kFirstHandle;
  return dos_fail(0);
}

int dos_close(int handle) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  int err = 0;
  if (h->apply_read_only) {
    struct stat st;
    if (fstat(h->fd, &st) == 0) fchmod(h->fd, st.st_mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  if (close(h->fd) != 0 && errno == EIO) err = dos_error_from_errno(EIO, h->drive, 0);
  if (h->written) {
    // DOS sets the archive bit of a written file; only an attribute that
    // says otherwise needs changing.
    uint8_t attr;
    if (dos_get_attr_host(h->host, &attr) == 0 && !(attr & DOS_ATTR_ARCHIVE))
      host_set_dos_attrib(h->host.c_str(), attr | DOS_ATTR_ARCHIVE);
    listing_forget(h->parent);
  }
  *h = Handle();
  return dos_fail(err);
}

int dos_read(int handle, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  if (h->mode == DOS_OPEN_WRITE) return dos_fail(DOS_ERR_ACCESS_DENIED);
  uint8_t* p = (uint8_t*)buffer;
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = read(h->fd, p + total, count - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      *done = total;
      return dos_fail(dos_error_from_errno(errno, h->drive, DOS_ERR_ACCESS_DENIED));
    }
    if (n == 0) break;
    total += (uint32_t)n;
  }
  *done = total;
  return dos_fail(0);
}

int dos_read_at(int handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  if (h->mode == DOS_OPEN_WRITE) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (offset > (uint64_t)INT64_MAX - count) return dos_fail(DOS_ERR_FUNCTION);
  uint8_t* p = (uint8_t*)buffer;
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = pread(h->fd, p + total, count - total, (off_t)(offset + total));
    if (n < 0) {
      if (errno == EINTR) continue;
      *done = total;
      return dos_fail(dos_error_from_errno(errno, h->drive, DOS_ERR_ACCESS_DENIED));
    }
    if (n == 0) break;
    total += (uint32_t)n;
  }
  *done = total;
  return dos_fail(0);
}

int dos_write(int handle, const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  if (h->mode == DOS_OPEN_READ) return dos_fail(DOS_ERR_ACCESS_DENIED);
  h->written = true;
  if (count == 0) {
    off_t pos = lseek(h->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(h->fd, pos) != 0)
      return dos_fail(dos_error_from_errno(errno, h->drive, DOS_ERR_ACCESS_DENIED));
    return dos_fail(0);
  }
  return dos_fail(write_all(h->fd, (const uint8_t*)buffer, count, done, h->drive));
}

int dos_seek(int handle, int64_t offset, int whence, uint64_t* position) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return dos_fail(DOS_ERR_FUNCTION);
  off_t pos = lseek(h->fd, (off_t)offset, kWhence[whence]);
  if (pos < 0) return dos_fail(errno == EINVAL ? DOS_ERR_FUNCTION : dos_error_from_errno(errno, h->drive, 0));
  if (position) *position = (uint64_t)pos;
  return dos_fail(0);
}

int dos_file_length(int handle, uint64_t* length) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  struct stat st;
  if (fstat(h->fd, &st) != 0) return dos_fail(dos_error_from_errno(errno, h->drive, 0));
  *length = (uint64_t)st.st_size;
  return dos_fail(0);
}

int dos_get_file_time(int handle, uint16_t* date, uint16_t* time) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  struct stat st;
  if (fstat(h->fd, &st) != 0) return dos_fail(dos_error_from_errno(errno, h->drive, 0));
  dos_stamp_from_time(st.st_mtim.tv_sec, date, time);
  return dos_fail(0);
}

int dos_set_file_time(int handle, uint16_t date, uint16_t time) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  struct timespec ts[2];
  if (h->carry_stamp && h->carried.date == date && h->carried.time == time) {
    // The source's own stamp: keep its full precision, as cp -p does.
    ts[0] = h->carried.atime;
    ts[1] = h->carried.mtime;
  } else {
    int64_t seconds;
    if (!dos_stamp_to_time(date, time, &seconds)) return dos_fail(DOS_ERR_INVALID_DATA);
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = (time_t)seconds;
    ts[1].tv_nsec = 0;
  }
  if (futimens(h->fd, ts) != 0) return dos_fail(dos_error_from_errno(errno, h->drive, 0));
  listing_forget(h->parent);
  return dos_fail(0);
}
