// File handles over host file descriptors.  Only regular files are ever
// opened: the open itself does not block (O_NONBLOCK), so a FIFO cannot
// hang us.  A regular file ignores the flag, so it stays set; a file
// system that answers EAGAIN all the same has it cleared there and then.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <span>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/arena.h"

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
  // dos_create_aside: the file gets its name `final_host` at the commit.
  bool aside = false;
  bool replace = false;
  // The copy's mode, put on at the commit (the umask and a private
  // temporary name may have made it another); -1: the file's own.
  int aside_mode = -1;
  int pending = -1;          // slot of its temporary name, when it has one
  int pair_dest = -1;        // transfer pairing: the handle reads go to
  // While paired, the position and size are kept here rather than asked
  // of the kernel at every read; the descriptor's own position is set
  // again before anything else uses it.
  bool paired_pos = false;
  uint64_t pos = 0;
  uint64_t size = 0;
  // Just opened for reading, nothing done with it yet: its position is 0
  // and the open's own fstat is its state (fresh until the first read,
  // write or seek; info_fresh for one dos_file_info).
  bool fresh = false;
  bool info_fresh = false;
  struct stat opened_st {};
};

// The records are built one by one as slots are first taken (always the
// lowest free one), not by a static initialiser that would write the
// whole 31 KB table in every program linking this file: a start that
// opens a file or two touches one page of it.
union HandleSlot {
  constexpr HandleSlot() {}
  ~HandleSlot() {}
  Handle h;
};
constinit HandleSlot handle_slots[kHandles];
int handles_built = 0;  // slots below it hold a record

// Slot i's record, built (with those below it) when it never was.
Handle& handle_at(int i) {
  while (handles_built <= i) new (&handle_slots[handles_built++].h) Handle();
  return handle_slots[i].h;
}
CopyOrigin explicit_origin;
uint64_t open_clock = 0;

// ---- temporary names in flight (for the fatal-signal handlers) -----------
constexpr int kPending = 8;
char pending_names[kPending][PATH_MAX];
volatile sig_atomic_t pending_used[kPending];
uint64_t temp_counter = 0;
bool force_named = false;

int pending_add(const std::string& name) {
  for (int i = 0; i < kPending; i++) {
    if (pending_used[i]) continue;
    snprintf(pending_names[i], PATH_MAX, "%s", name.c_str());
    pending_used[i] = 1;
    return i;
  }
  return -1;
}

void pending_drop(int i) {
  if (i >= 0 && i < kPending) pending_used[i] = 0;
}

std::string leaf_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string temp_name(const std::string& parent) {
  char leaf[64];
  snprintf(leaf, sizeof leaf, ".qvl-%ld-%llu.tmp", (long)getpid(), (unsigned long long)++temp_counter);
  return host_join(parent, leaf);
}

// ---- transfer pairing: reads waiting for their write ---------------------
struct Deferred {
  bool used = false;
  uint8_t* buffer = nullptr;
  uint32_t length = 0;
  int source = -1;  // handle
  uint64_t offset = 0;
  // Moved already together with an earlier buffer of the same run: what
  // its own write call reports.
  bool moved = false;
  uint32_t moved_done = 0;
  int moved_error = 0;
};
constexpr int kDeferred = 64;
Deferred deferred[kDeferred];
// The records at and past this index are unused: the loops over the
// records stop there, since a small file's turn uses one or two.
int deferred_top = 0;
std::span<Deferred> live_deferred() { return {deferred, (size_t)deferred_top}; }
// The one handle paired by dos_transfer_pair (its index), or -1.
int pair_source = -1;

Handle* get(int handle) {
  int i = handle - kFirstHandle;
  if (i < 0 || i >= handles_built || !handle_slots[i].h.used) return nullptr;
  return &handle_slots[i].h;
}

int new_handle() {
  for (int i = 0; i < kHandles; i++)
    if (i >= handles_built || !handle_slots[i].h.used) return i;
  return -1;
}

bool in_arena(const void* p, uint32_t n) {
  const uint8_t* base = arena_base();
  const uint8_t* b = (const uint8_t*)p;
  return base && b + n > base && b < base + ARENA_BYTES;
}

void drop_deferred_of(int handle) {
  for (Deferred& d : live_deferred())
    if (d.used && d.source == handle) d = Deferred();
}

// Clears O_NONBLOCK of a descriptor that has it (after EAGAIN): 1 when the
// call is worth trying again.
bool clear_nonblock(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  return fl >= 0 && (fl & O_NONBLOCK) && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

// A read that was put off is done now, into its buffer.
int materialize(Deferred& d) {
  Handle* h = get(d.source);
  Deferred mine = d;
  d = Deferred();
  if (!h) return DOS_ERR_INVALID_HANDLE;
  uint32_t total = 0;
  while (total < mine.length) {
    ssize_t n = pread(h->fd, mine.buffer + total, mine.length - total, (off_t)(mine.offset + total));
    if (n < 0) {
      if (errno == EINTR || (errno == EAGAIN && clear_nonblock(h->fd))) continue;
      return dos_error_from_errno(errno, h->drive, DOS_ERR_ACCESS_DENIED);
    }
    if (n == 0) return DOS_ERR_GENERAL_FAILURE;  // the source shrank under us
    total += (uint32_t)n;
  }
  return 0;
}

// Every put-off read whose buffer overlaps [p, p + n) is done now.
int materialize_overlapping(const uint8_t* p, uint32_t n) {
  for (Deferred& d : live_deferred())
    if (d.used && d.buffer < p + n && p < d.buffer + d.length) {
      int err = materialize(d);
      if (err) return err;
    }
  return 0;
}

void forget_overlapping(const uint8_t* p, uint32_t n) {
  for (Deferred& d : live_deferred())
    if (d.used && d.buffer < p + n && p < d.buffer + d.length) d = Deferred();
}

// Opens a regular file without blocking; refuses anything else.  With
// O_NOFOLLOW and `link`, a final link is said there (*link set) instead.
int open_regular(const std::string& host, int oflags, int drive, int* fd_out, struct stat* st_out = nullptr,
                 bool* link = nullptr) {
  int fd = open(host.c_str(), oflags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0 && link && errno == ELOOP) {
    *link = true;
    return DOS_ERR_ACCESS_DENIED;
  }
  if (fd < 0) return dos_error_from_errno(errno, drive, DOS_ERR_FILE_NOT_FOUND);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return DOS_ERR_ACCESS_DENIED;
  }
  if (st_out) *st_out = st;
  *fd_out = fd;
  return 0;
}

int write_all(int fd, const uint8_t* p, uint32_t count, uint32_t* done, int drive) {
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = write(fd, p + total, count - total);
    if (n < 0) {
      if (errno == EINTR || (errno == EAGAIN && clear_nonblock(fd))) continue;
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

// Reads until count bytes or the end of the file: at offset, or at the
// file position where offset is negative.  *done is what was read, also
// when it fails.
int read_all(int fd, uint8_t* p, uint32_t count, int64_t offset, uint32_t* done, int drive) {
  uint32_t total = 0;
  while (total < count) {
    ssize_t n = offset < 0 ? read(fd, p + total, count - total)
                           : pread(fd, p + total, count - total, (off_t)(offset + total));
    if (n < 0) {
      if (errno == EINTR || (errno == EAGAIN && clear_nonblock(fd))) continue;
      *done = total;
      return dos_error_from_errno(errno, drive, DOS_ERR_ACCESS_DENIED);
    }
    if (n == 0) break;
    total += (uint32_t)n;
  }
  *done = total;
  return 0;
}

// The write of a put-off read: in the kernel where it can, else through the
// buffer.  A full disk is a short count, as for write_all.
constexpr int kNeedBuffer = -1000;  // the kernel cannot move these bytes
int write_one(Deferred& d, Handle* dst, uint32_t* done, bool fallback);

// Moving in the kernel costs per call: in calls of half a megabyte a copy
// takes about a third longer than in one.  So the first write of a read
// phase into a file aside moves up to this much of the source at once, and
// the later reads and writes of those bytes only account for them.
constexpr uint64_t kAheadWindow = 32u << 20;
enum : uint8_t { AHEAD_OPEN = 0, AHEAD_FULL = 1, AHEAD_ERROR = 2, AHEAD_NEED_BUFFER = 3 };
struct Ahead {
  bool on = false;
  int source = -1, dest = -1;  // handles
  uint64_t from = 0, to = 0;   // source offsets moved beyond the writes so far
  uint8_t end = AHEAD_OPEN;    // what stopped the move at `to`
  int error = 0;
};
Ahead ahead;
bool ahead_off = false;  // for the rest of this pairing

int handle_of(const Handle* h) {
  return (int)(reinterpret_cast<const HandleSlot*>(h) - handle_slots) + kFirstHandle;
}

// The bytes moved ahead are taken back off the end of the file aside
// (anything but the expected writes came), and no more are moved ahead for
// this pairing.
void ahead_cancel() {
  if (!ahead.on) return;
  Handle* dst = get(ahead.dest);
  const uint64_t extra = ahead.to - ahead.from;
  if (dst && dst->fd >= 0 && extra > 0) {
    off_t cur = lseek(dst->fd, 0, SEEK_CUR);
    if (cur >= (off_t)extra && ftruncate(dst->fd, cur - (off_t)extra) == 0) lseek(dst->fd, cur - (off_t)extra, SEEK_SET);
    ahead_off = true;
  }
  ahead = Ahead();
}

void ahead_cancel_for(int handle) {
  if (ahead.on && (ahead.source == handle || ahead.dest == handle)) ahead_cancel();
}

// Anything that looks at the file aside's size or position, or writes it
// otherwise, sees it without the bytes moved ahead.
void ahead_cancel_dest(int handle) {
  if (ahead.on && ahead.dest == handle) ahead_cancel();
}

int write_deferred(Deferred& d, Handle* dst, uint32_t* done);

// A write of bytes moved ahead already: its share, and what stopped the
// move when it stopped inside this buffer.
int take_ahead(Deferred& d, Handle* dst, uint32_t* done) {
  const uint64_t avail = ahead.to - ahead.from;
  if (avail >= d.length) {
    *done = d.length;
    ahead.from += d.length;
    d = Deferred();
    if (ahead.from == ahead.to && ahead.end == AHEAD_OPEN) ahead = Ahead();
    return 0;
  }
  const uint32_t part = (uint32_t)avail;
  const Ahead was = ahead;
  ahead = Ahead();
  if (was.end == AHEAD_FULL || was.end == AHEAD_ERROR) {
    *done = part;
    d = Deferred();
    return was.end == AHEAD_ERROR ? was.error : 0;
  }
  if (was.end == AHEAD_NEED_BUFFER) ahead_off = true;
  Deferred rest = d;
  d = Deferred();
  rest.buffer += part;
  rest.offset += part;
  rest.length -= part;
  uint32_t more = 0;
  const int err = write_deferred(rest, dst, &more);
  *done = part + more;
  return err;
}

// The buffers read one after another from the same source are moved in one
// call when the first of them is written; each later write then reports
// its own part of the result.  Whatever is moved early goes to a file that
// is still aside, so a run stopped before those writes loses nothing.
int write_deferred(Deferred& d, Handle* dst, uint32_t* done) {
  if (d.moved) {
    *done = d.moved_done;
    int err = d.moved_error;
    d = Deferred();
    return err;
  }
  if (ahead.on) {
    if (ahead.source == d.source && ahead.dest == handle_of(dst) && d.offset == ahead.from)
      return take_ahead(d, dst, done);
    ahead_cancel();
  }
  Deferred* chain[kDeferred];
  int n = 0;
  chain[n++] = &d;
  uint64_t end = d.offset + d.length;
  for (bool grown = true; grown && n < kDeferred;) {
    grown = false;
    for (Deferred& o : live_deferred())
      if (o.used && !o.moved && &o != &d && o.source == d.source && o.offset == end && o.length > 0) {
        chain[n++] = &o;
        end += o.length;
        grown = true;
        break;
      }
  }
  uint64_t target = end;
  const Handle* src = get(d.source);
  if (dst->aside && !ahead_off && src && src->paired_pos)
    target = std::max(end, std::min(src->size, d.offset + kAheadWindow));
  if (!dst->aside || (n == 1 && target == end)) return write_one(d, dst, done, true);
  Deferred all = d;
  const uint32_t asked = (uint32_t)(target - d.offset);
  all.length = asked;
  uint32_t total = 0;
  int err = write_one(all, dst, &total, false);  // clears `all`
  const uint64_t start = d.offset;
  if (target > end && total > end - start) {
    ahead.on = true;
    ahead.source = d.source;
    ahead.dest = handle_of(dst);
    ahead.from = end;
    ahead.to = start + total;
    ahead.end = total == asked ? AHEAD_OPEN
                : err == kNeedBuffer ? AHEAD_NEED_BUFFER
                : err                ? AHEAD_ERROR
                                     : AHEAD_FULL;
    ahead.error = err == kNeedBuffer ? 0 : err;
    if (ahead.end == AHEAD_OPEN && ahead.from == ahead.to) ahead = Ahead();
    err = 0;  // every buffer of the chain was moved whole
  }
  for (int i = 0; i < n; i++) {
    Deferred& c = *chain[i];
    const uint64_t from = c.offset - start;
    uint32_t part = total > from ? (uint32_t)std::min<uint64_t>(total - from, c.length) : 0;
    int e = part < c.length ? err : 0;
    if (e == kNeedBuffer) {
      // No move in the kernel here: the rest of this buffer through itself;
      // the later buffers stay put off and go one by one.
      Deferred rest = c;
      rest.buffer = c.buffer + part;
      rest.offset = c.offset + part;
      rest.length = c.length - part;
      uint32_t more = 0;
      e = write_one(rest, dst, &more, true);
      part += more;
      for (int k = i + 1; k < n; k++) chain[k]->moved = false;
      n = i + 1;
    }
    if (i == 0) {
      *done = part;
      d = Deferred();
      if (part < c.length || e) {
        for (int k = 1; k < n; k++) *chain[k] = Deferred();
        return e;
      }
      continue;
    }
    c.moved = true;
    c.moved_done = part;
    c.moved_error = e;
    if (part < c.length || e) {
      for (int k = i + 1; k < n; k++) {
        chain[k]->moved = true;
        chain[k]->moved_done = 0;
        chain[k]->moved_error = e;
      }
      break;
    }
  }
  return 0;
}

int write_one(Deferred& d, Handle* dst, uint32_t* done, bool fallback) {
  Handle* src = get(d.source);
  Deferred mine = d;
  d = Deferred();
  uint32_t total = 0;
  loff_t off = (loff_t)mine.offset;
  while (total < mine.length) {
    ssize_t n = copy_file_range(src->fd, &off, dst->fd, nullptr, mine.length - total, 0);
    if (n > 0) {
      total += (uint32_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // Both sides cleared, whichever of them had the flag.
      const bool src_cleared = clear_nonblock(src->fd);
      const bool dst_cleared = clear_nonblock(dst->fd);
      if (src_cleared || dst_cleared) continue;
    }
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
      *done = total;
      return 0;
    }
    if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP &&
        errno != EBADF && errno != EPERM) {
      *done = total;
      return dos_error_from_errno(errno, dst->drive, DOS_ERR_ACCESS_DENIED);
    }
    // Not possible here (or the source ended early): the rest through the buffer.
    if (!fallback) {
      *done = total;
      return kNeedBuffer;
    }
    Deferred rest = mine;
    rest.used = true;
    rest.buffer = mine.buffer + total;
    rest.length = mine.length - total;
    rest.offset = mine.offset + total;
    // materialize() clears the record it is given: the buffer and length
    // are taken first.
    uint8_t* const buffer = rest.buffer;
    const uint32_t length = rest.length;
    int err = materialize(rest);
    if (err) {
      *done = total;
      return err;
    }
    uint32_t written = 0;
    err = write_all(dst->fd, buffer, length, &written, dst->drive);
    *done = total + written;
    return err;
  }
  *done = total;
  return 0;
}

void sync_position(Handle& h) {
  if (!h.paired_pos) return;
  lseek(h.fd, (off_t)h.pos, SEEK_SET);
  h.paired_pos = false;
}

// The descriptor's position is set again only when something uses it
// (a plain read or write, a seek), not for the close that usually follows.
void unpair(Handle& h) { h.pair_dest = -1; }

// Pairs of this handle end; its put-off reads are dropped.
void end_pairing_of(int handle) {
  ahead_cancel_for(handle);
  if (pair_source >= 0 && (handle_slots[pair_source].h.pair_dest == handle || pair_source + kFirstHandle == handle)) {
    unpair(handle_slots[pair_source].h);
    pair_source = -1;
  }
  if (Handle* h = get(handle)) unpair(*h);
  drop_deferred_of(handle);
}

}  // namespace

long (*dos_read_fault_hook)(int handle, uint32_t count) = nullptr;

namespace {
void copy_origin_from_stat(const std::string& host, const char* name11, const struct stat& st, CopyOrigin* o) {
  size_t slash = host.rfind('/');
  o->set = true;
  o->host_name = host.substr(slash + 1);
  memcpy(o->dos11, name11, 11);
  o->mode = st.st_mode & 07777;
  o->atime = st.st_atim;
  o->mtime = st.st_mtim;
  dos_stamp_from_time(st.st_mtim.tv_sec, &o->date, &o->time);
}
}  // namespace

int copy_origin_from_path(const std::string& host, const char* name11, CopyOrigin* o) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return errno;
  copy_origin_from_stat(host, name11, st, o);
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
  for (int i = 0; i < handles_built; i++)
    if (const Handle& h = handle_slots[i].h; h.used && h.origin.set && memcmp(h.origin.dos11, name11, 11) == 0 && (!best || h.opened > best->opened))
      best = &h;
  if (best) *out = best->origin;
  return best != nullptr;
}

// The copy origin for the file about to be made at r, by its DOS name:
// the existing entry's, else the one the path gives (none: zeros).
static bool origin_for_new_entry(const Resolved& r, CopyOrigin* out) {
  char name11[11];
  if (r.exists) memcpy(name11, r.entry.dos11, 11);
  else if (!name11_from_component(r.leaf_dos.data(), r.leaf_dos.size(), name11))
    memset(name11, 0, 11);
  return copy_origin_take(name11, out);
}

// A handle on a file being made, open read/write at fd; it may take the
// copy origin's stamp.
static void handle_take_new(Handle& h, int fd, const Resolved& r, const std::string& host,
                            bool carry, const CopyOrigin& origin) {
  h.used = true;
  h.fd = fd;
  h.mode = DOS_OPEN_READ_WRITE;
  h.drive = r.drive;
  h.written = true;
  h.host = host;
  h.parent = r.parent;
  if (carry) {
    h.carry_stamp = true;
    h.carried = origin;
  }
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
  CopyOrigin origin;
  bool carry = origin_for_new_entry(r, &origin);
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
  const bool existed = lstat(host.c_str(), &st) == 0;
  if (existed) {
    if (!S_ISREG(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);  // dirs, links, FIFOs...
    if (is_read_only_mode(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  }
  int i = new_handle();
  if (i < 0) return dos_fail(DOS_ERR_TOO_MANY_OPEN);
  int fd;
  NameChange nc;
  names_change_begin(r.parent, &nc);
  err = open_regular(host, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, r.drive, &fd);
  if (!err && !existed) names_added(nc, leaf_of(host), DT_REG, IN_CREATE);
  names_change_end(nc);
  if (err) return dos_fail(err);
  if (carry) fchmod(fd, origin.mode & ~(mode_t)(S_ISUID | S_ISGID));
  Handle& h = handle_at(i);
  h = Handle();
  handle_take_new(h, fd, r, host, carry, origin);
  h.apply_read_only = (attr & DOS_ATTR_READ_ONLY) != 0;
  h.set_attr = attr;
  *handle = i + kFirstHandle;
  return dos_fail(0);
}

int dos_open(const char* path, int mode, int* handle) {
  mode &= 7;
  if (mode > DOS_OPEN_READ_WRITE) return dos_fail(DOS_ERR_INVALID_ACCESS);
  Resolved r;
  // For reading, a file readdir calls regular is opened without following
  // a link (the open's fstat is its stat); one that has become a link
  // meanwhile is walked to again as any link.
  bool trusted = mode == DOS_OPEN_READ;
  int err = dos_resolve(path, RESOLVE_FOLLOW | (trusted ? RESOLVE_TRUST_REGULAR : 0), &r);
  if (err) return dos_fail(err);
  if (!r.exists) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  trusted = trusted && !r.have_st && r.entry.dtype == DT_REG;
  // The walk's lstat of a final entry that is no link is its stat.
  struct stat st;
  if (r.have_st) st = r.st;
  else if (!trusted && stat(r.host.c_str(), &st) != 0)
    return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  if (!trusted && !S_ISREG(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (mode != DOS_OPEN_READ) {
    struct stat lst;
    // Never write through a link, nor to a read-only file, whoever we are.
    if (!r.have_st && lstat(r.host.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
    if (is_read_only_mode(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  }
  int i = new_handle();
  if (i < 0) return dos_fail(DOS_ERR_TOO_MANY_OPEN);
  static const int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  int fd;
  struct stat opened;
  bool link = false;
  err = open_regular(r.host, kFlags[mode] | (mode || trusted ? O_NOFOLLOW : 0), r.drive, &fd, &opened,
                     trusted ? &link : nullptr);
  if (link) {
    // Replaced by a link since the names were read: its target, if allowed.
    err = dos_resolve(path, RESOLVE_FOLLOW, &r);
    if (err) return dos_fail(err);
    if (!r.exists) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
    if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
    err = open_regular(r.host, O_RDONLY, r.drive, &fd, &opened);
  }
  if (err) return dos_fail(err);
  Handle& h = handle_at(i);
  h = Handle();
  h.used = true;
  h.fd = fd;
  h.mode = mode;
  h.drive = r.drive;
  h.host = r.host;
  h.parent = r.parent;
  h.opened = ++open_clock;
  if (mode == DOS_OPEN_READ) copy_origin_from_stat(r.host, r.entry.dos11, opened, &h.origin);
  h.fresh = h.info_fresh = true;
  h.opened_st = opened;
  *handle = i + kFirstHandle;
  return dos_fail(0);
}

int dos_close(int handle) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  if (h->aside) return dos_discard(handle);
  end_pairing_of(handle);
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
  }
  *h = Handle();
  return dos_fail(err);
}

int dos_read(int handle, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  ahead_cancel_dest(handle);
  if (h->mode == DOS_OPEN_WRITE) return dos_fail(DOS_ERR_ACCESS_DENIED);
  const bool fresh = h->fresh;
  h->fresh = h->info_fresh = false;
  uint8_t* p = (uint8_t*)buffer;
  if (dos_read_fault_hook) {
    long allowed = dos_read_fault_hook(handle, count);
    if (allowed < 0) return dos_fail(dos_error_from_errno((int)-allowed, h->drive, DOS_ERR_ACCESS_DENIED));
    if ((uint64_t)allowed < count) count = (uint32_t)allowed;
  }
  forget_overlapping(p, count);
  if (h->pair_dest >= 0 && count > 0 && !in_arena(p, count)) {
    // Paired: the bytes are moved when the buffer is written.
    struct stat st;
    if (!h->paired_pos) {
      // Right after the open its position and size are known already.
      off_t pos = fresh ? 0 : lseek(h->fd, 0, SEEK_CUR);
      if (fresh) st = h->opened_st;
      if (pos >= 0 && (fresh || fstat(h->fd, &st) == 0)) {
        h->paired_pos = true;
        h->pos = (uint64_t)pos;
        h->size = (uint64_t)st.st_size;
        // Read-ahead pays only beyond one buffer.
        if (h->size - std::min(h->size, h->pos) > count) posix_fadvise(h->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
      }
    } else if (h->size < h->pos + count && fstat(h->fd, &st) == 0) {
      h->size = (uint64_t)st.st_size;  // near the end: it may have grown
    }
    if (h->paired_pos && h->size > 0) {
      uint64_t left = h->size > h->pos ? h->size - h->pos : 0;
      uint32_t n = left < count ? (uint32_t)left : count;
      for (Deferred& d : deferred) {
        if (d.used) continue;
        deferred_top = std::max(deferred_top, (int)(&d - deferred) + 1);
        d.used = n > 0;
        d.buffer = p;
        d.length = n;
        d.source = handle;
        d.offset = h->pos;
        h->pos += n;
        *done = n;
        return dos_fail(0);
      }
    }
  }
  sync_position(*h);
  return dos_fail(read_all(h->fd, p, count, -1, done, h->drive));
}

int dos_read_at(int handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  ahead_cancel_dest(handle);
  if (h->mode == DOS_OPEN_WRITE) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (offset > (uint64_t)INT64_MAX - count) return dos_fail(DOS_ERR_FUNCTION);
  uint8_t* p = (uint8_t*)buffer;
  return dos_fail(read_all(h->fd, p, count, (int64_t)offset, done, h->drive));
}

int dos_write(int handle, const void* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  if (h->mode == DOS_OPEN_READ) return dos_fail(DOS_ERR_ACCESS_DENIED);
  h->written = true;
  h->fresh = h->info_fresh = false;
  sync_position(*h);
  if (count == 0) {
    ahead_cancel_dest(handle);
    off_t pos = lseek(h->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(h->fd, pos) != 0)
      return dos_fail(dos_error_from_errno(errno, h->drive, DOS_ERR_ACCESS_DENIED));
    return dos_fail(0);
  }
  const uint8_t* p = (const uint8_t*)buffer;
  for (Deferred& d : live_deferred()) {
    if (!d.used || d.buffer != p || d.length != count) continue;
    Handle* src = get(d.source);
    if (!src || src->pair_dest != handle) continue;
    return dos_fail(write_deferred(d, h, done));
  }
  ahead_cancel_dest(handle);
  int err = materialize_overlapping(p, count);
  if (err) return dos_fail(err);
  return dos_fail(write_all(h->fd, p, count, done, h->drive));
}

int dos_seek(int handle, int64_t offset, int whence, uint64_t* position) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  ahead_cancel_for(handle);
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (whence < 0 || whence > 2) return dos_fail(DOS_ERR_FUNCTION);
  h->fresh = h->info_fresh = false;
  sync_position(*h);
  off_t pos = lseek(h->fd, (off_t)offset, kWhence[whence]);
  if (pos < 0) return dos_fail(errno == EINVAL ? DOS_ERR_FUNCTION : dos_error_from_errno(errno, h->drive, 0));
  if (position) *position = (uint64_t)pos;
  return dos_fail(0);
}

int dos_file_length(int handle, uint64_t* length) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  ahead_cancel_dest(handle);
  struct stat st;
  if (fstat(h->fd, &st) != 0) return dos_fail(dos_error_from_errno(errno, h->drive, 0));
  *length = (uint64_t)st.st_size;
  return dos_fail(0);
}

int dos_get_file_time(int handle, uint16_t* date, uint16_t* time) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  ahead_cancel_dest(handle);
  struct stat st;
  if (fstat(h->fd, &st) != 0) return dos_fail(dos_error_from_errno(errno, h->drive, 0));
  dos_stamp_from_time(st.st_mtim.tv_sec, date, time);
  return dos_fail(0);
}

int dos_set_file_time(int handle, uint16_t date, uint16_t time) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  ahead_cancel_dest(handle);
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
  // A file's stamps are not its directory's names: the listing stays.
  if (futimens(h->fd, ts) != 0) return dos_fail(dos_error_from_errno(errno, h->drive, 0));
  return dos_fail(0);
}

// ---- files written aside -------------------------------------------------------

namespace {

// The new file as an unnamed one in its directory, where the file system
// has them; else under a hidden temporary name that the signal handlers
// remove.
int open_aside(Handle& h, const std::string& parent, mode_t mode, mode_t named_mode, int* fd_out, NameChange* nc) {
  if (!force_named) {
    int fd = open(parent.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) {
      *fd_out = fd;
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return errno;
  }
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string tmp = temp_name(parent);
    int slot = pending_add(tmp);
    if (slot < 0) return EMFILE;
    if (nc->dir.empty()) names_change_begin(parent, nc);
    int fd = open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, named_mode);
    if (fd >= 0) {
      names_added(*nc, leaf_of(tmp), DT_REG, IN_CREATE);
      h.pending = slot;
      *fd_out = fd;
      return 0;
    }
    pending_drop(slot);
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// An unnamed file linked under path: by its descriptor, or through /proc
// where linking by descriptor needs a right we lack (ENOENT, then kept in
// mind).  0 or -1 with errno.
bool link_by_fd_refused = false;
int link_fd(int fd, const char* path) {
  if (!link_by_fd_refused) {
    if (linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return -1;
    link_by_fd_refused = true;
  }
  char proc[64];
  snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  return linkat(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}

// Linked under a temporary name (an unnamed file), so that the rename can
// put it in place in one step.
int name_aside(Handle& h, int fd, NameChange& nc) {
  if (h.pending >= 0) return 0;
  for (int attempt = 0; attempt < 16; attempt++) {
    std::string tmp = temp_name(h.parent);
    int slot = pending_add(tmp);
    if (slot < 0) return EMFILE;
    if (link_fd(fd, tmp.c_str()) == 0) {
      names_added(nc, leaf_of(tmp), DT_REG, IN_CREATE);
      h.pending = slot;
      return 0;
    }
    int err = errno;
    pending_drop(slot);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

// The whole unnamed file under its own name; closed after, and taken away
// again when the close fails.  -1 when the name is taken.
int link_new(Handle& h, const struct stat& st, NameChange& nc) {
  int err = link_fd(h.fd, h.host.c_str()) == 0 ? 0 : errno;
  const std::string leaf = leaf_of(h.host);
  if (!err) names_added(nc, leaf, DT_REG, IN_CREATE);
  if (close(h.fd) != 0 && errno != EINTR && !err) {
    err = errno;
    struct stat now;
    if (lstat(h.host.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        unlink(h.host.c_str()) == 0)
      names_removed(nc, leaf, IN_DELETE);
  }
  h.fd = -1;
  return err == EEXIST ? -1 : err;
}

void unlink_pending(Handle& h, NameChange& nc) {
  if (h.pending < 0) return;
  if (unlink(pending_names[h.pending]) == 0) names_removed(nc, leaf_of(pending_names[h.pending]), IN_DELETE);
  pending_drop(h.pending);
  h.pending = -1;
}

}  // namespace

int dos_create_aside(const char* path, int replace, int* handle) {
  Resolved r;
  int err = dos_resolve(path, 0, &r);
  if (err) return dos_fail(err);
  if (r.is_root) return dos_fail(DOS_ERR_ACCESS_DENIED);
  if (r.exists && !replace) return dos_fail(DOS_ERR_FILE_EXISTS);
  CopyOrigin origin;
  bool carry = origin_for_new_entry(r, &origin);
  std::string host = r.host;
  struct stat st;
  if (r.exists) {
    // What is replaced is the entry of that DOS name, under its own host
    // name; never a directory, a link or a read-only file.
    if (lstat(host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
    if (!S_ISREG(st.st_mode) || is_read_only_mode(st.st_mode)) return dos_fail(DOS_ERR_ACCESS_DENIED);
  } else {
    const std::string& leaf = carry ? origin.host_name : r.leaf;
    if (carry && origin.host_name != r.leaf) host = host_join(r.parent, origin.host_name);
    // A host entry of that name under another DOS name: nobody was asked.
    // The names the walk has just validated tell; the link at the commit
    // never replaces one made meanwhile.
    if (!(r.listing && listing_lacks_host(*r.listing, leaf)) && lstat(host.c_str(), &st) == 0)
      return dos_fail(DOS_ERR_ACCESS_DENIED);
  }
  int i = new_handle();
  if (i < 0) return dos_fail(DOS_ERR_TOO_MANY_OPEN);
  Handle& h = handle_at(i);
  h = Handle();
  mode_t mode = carry ? (origin.mode & 07777 & ~(mode_t)(S_ISUID | S_ISGID)) : 0666;
  int fd = -1;
  NameChange nc;  // begun only when the file gets a name now
  // An unnamed file may have the copy's mode from the start; one under a
  // temporary name stays private until the commit.
  err = open_aside(h, r.parent, mode, carry ? 0600 : mode, &fd, &nc);
  if (!nc.dir.empty()) names_change_end(nc);
  if (err) {
    h = Handle();
    return dos_fail(dos_error_from_errno(err, r.drive, DOS_ERR_PATH_NOT_FOUND));
  }
  handle_take_new(h, fd, r, host, carry, origin);
  if (carry) h.aside_mode = (int)mode;
  h.aside = true;
  h.replace = r.exists;
  *handle = i + kFirstHandle;
  return dos_fail(0);
}

int dos_commit(int handle, uint8_t attr) {
  Handle* h = get(handle);
  if (!h || !h->aside) return dos_fail(DOS_ERR_INVALID_HANDLE);
  end_pairing_of(handle);
  int err = 0;
  struct stat st;
  if (fstat(h->fd, &st) != 0) err = errno;
  if (!err) {
    const mode_t has = st.st_mode & 07777;
    const mode_t mode = h->aside_mode >= 0 ? (mode_t)h->aside_mode : has;
    mode_t want = (attr & DOS_ATTR_READ_ONLY) ? mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH)
                                              : (is_read_only_mode(mode) ? mode | S_IWUSR : mode);
    if (want != has && fchmod(h->fd, want) != 0) err = errno;
  }
  NameChange nc;
  names_change_begin(h->parent, &nc);
  if (!err && !h->replace && h->pending < 0 && (attr & (DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE)) == DOS_ATTR_ARCHIVE) {
    // A new unnamed file with nothing more to store: linked straight under
    // its name, which a link never replaces.
    err = link_new(*h, st, nc);
    int drive = h->drive;
    *h = Handle();
    names_change_end(nc);
    if (err == -1) return dos_fail(DOS_ERR_FILE_EXISTS);
    return dos_fail(err ? dos_error_from_errno(err, drive, DOS_ERR_PATH_NOT_FOUND) : 0);
  }
  if (!err) err = name_aside(*h, h->fd, nc);
  if (close(h->fd) != 0 && !err) err = errno == EINTR ? 0 : errno;
  h->fd = -1;
  const char* tmp = h->pending >= 0 ? pending_names[h->pending] : nullptr;
  // System and archive; a file system without extended attributes keeps
  // the defaults, and so does a new file (it has no attribute yet).
  if (!err && (attr & (DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE)) != DOS_ATTR_ARCHIVE) {
    int e = host_set_dos_attrib(tmp, attr);
    if (e && e != ENOTSUP) err = e;
  }
  const std::string final_leaf = leaf_of(h->host);
  if (!err && h->replace) {
    // Looked at again: it may have changed while the copy ran.
    if (lstat(h->host.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || is_read_only_mode(st.st_mode)))
      err = EACCES;
    else if (rename(tmp, h->host.c_str()) != 0)
      err = errno;
    if (!err) {
      names_removed(nc, leaf_of(tmp), IN_MOVED_FROM);
      names_added(nc, final_leaf, DT_REG, IN_MOVED_TO);
    }
  } else if (!err) {
    if (renameat2(AT_FDCWD, tmp, AT_FDCWD, h->host.c_str(), RENAME_NOREPLACE) == 0) {
      names_removed(nc, leaf_of(tmp), IN_MOVED_FROM);
      names_added(nc, final_leaf, DT_REG, IN_MOVED_TO);
    } else {
      err = errno;
      if (err == EINVAL || err == ENOSYS) {
        // No such flag here: link never replaces either.
        err = link(tmp, h->host.c_str()) == 0 ? 0 : errno;
        if (!err) {
          names_added(nc, final_leaf, DT_REG, IN_CREATE);
          if (unlink(tmp) == 0) names_removed(nc, leaf_of(tmp), IN_DELETE);
        }
      }
    }
    if (err == EEXIST) err = -1;  // taken meanwhile
  }
  if (!err) {
    pending_drop(h->pending);
    h->pending = -1;
  }
  unlink_pending(*h, nc);
  names_change_end(nc);
  int drive = h->drive;
  *h = Handle();
  if (err == -1) return dos_fail(DOS_ERR_FILE_EXISTS);
  return dos_fail(err ? dos_error_from_errno(err, drive, DOS_ERR_PATH_NOT_FOUND) : 0);
}

int dos_flush(int handle) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  int err = 0;
  while (fdatasync(h->fd) != 0) {
    if (errno == EINTR) continue;
    // Nothing to flush there (a pipe, a special file): nothing failed.
    if (errno != EINVAL && errno != EROFS) err = errno;
    break;
  }
  return dos_fail(err ? dos_error_from_errno(err, h->drive, DOS_ERR_ACCESS_DENIED) : 0);
}

int dos_discard(int handle) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  end_pairing_of(handle);
  if (h->fd >= 0) close(h->fd);
  if (h->pending >= 0) {
    // An unnamed file goes with its descriptor; a named one by its name.
    NameChange nc;
    names_change_begin(h->parent, &nc);
    unlink_pending(*h, nc);
    names_change_end(nc);
  }
  *h = Handle();
  return dos_fail(0);
}

void dos_discard_pending_files() {
  for (int i = 0; i < kPending; i++)
    if (pending_used[i]) {
      unlink(pending_names[i]);
      pending_used[i] = 0;
    }
}

void dos_aside_force_named(int on) { force_named = on != 0; }

int pending_name_hold(const std::string& path) { return pending_add(path); }
void pending_name_release(int slot) { pending_drop(slot); }
bool aside_named_forced() { return force_named; }
std::string pending_temp_name(const std::string& parent, const char* prefix) {
  char leaf[80];
  snprintf(leaf, sizeof leaf, "%s%ld-%llu.tmp", prefix, (long)getpid(), (unsigned long long)++temp_counter);
  return host_join(parent, leaf);
}

namespace {
void info_from_stat(const struct stat& st, DosFileInfo* info) {
  info->size = (uint64_t)st.st_size;
  info->mtime_ns = (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
  info->device = (uint64_t)st.st_dev;
  info->inode = (uint64_t)st.st_ino;
  info->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
}
}  // namespace

int dos_file_info(int handle, DosFileInfo* info) {
  Handle* h = get(handle);
  if (!h) return dos_fail(DOS_ERR_INVALID_HANDLE);
  ahead_cancel_dest(handle);
  if (h->info_fresh) {
    // Asked right after the open: the open's own fstat.
    h->info_fresh = false;
    info_from_stat(h->opened_st, info);
    return dos_fail(0);
  }
  struct stat st;
  if (fstat(h->fd, &st) != 0) return dos_fail(dos_error_from_errno(errno, h->drive, 0));
  info_from_stat(st, info);
  return dos_fail(0);
}

int dos_path_info(const char* path, DosFileInfo* info) {
  Resolved r;
  int err = dos_resolve(path, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err);
  if (!r.exists && !r.is_root) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  // The walk's lstat of a final entry that is no link is its stat.
  struct stat st;
  if (r.have_st) st = r.st;
  else if (stat(r.host.c_str(), &st) != 0) return dos_fail(dos_error_from_errno(errno, r.drive, DOS_ERR_FILE_NOT_FOUND));
  info_from_stat(st, info);
  return dos_fail(0);
}

void dos_transfer_pair(int source, int dest) {
  ahead_cancel();
  ahead_off = false;
  if (pair_source >= 0) unpair(handle_slots[pair_source].h);
  pair_source = -1;
  for (Deferred& d : live_deferred()) d = Deferred();
  deferred_top = 0;
  Handle* s = get(source);
  if (!s || !get(dest) || source == dest) return;
  // A pairing starts from the descriptor's real position and size.
  sync_position(*s);
  s->pair_dest = dest;
  pair_source = source - kFirstHandle;
}
