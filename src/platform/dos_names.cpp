// How host names appear in DOS form.
//
// Each host name is first put in Shift JIS: valid UTF-8 is converted
// (a character without a CP932 form becomes '_'), a name that is not
// UTF-8 but is valid Shift JIS is taken byte for byte (files from old
// PC-98 disks), anything else keeps its ASCII and gets '_' for the rest.
// A name that is then a valid 8.3 name once upper-cased, with no byte DOS
// or the tree file cannot carry, keeps that form.  When several host names
// have the same upper-cased form, one keeps it: the one already in upper
// case, else the smallest host name in byte order.  Every other name gets
// NAME~N.EXT: the cleaned name cut to fit, and the lowest N not taken,
// handed out in byte order of the host names.  So the DOS names are a pure
// function of the set of host names: the same in every listing, process
// and run.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/dos_internal.h"
#include "platform/sjis.h"
#include "platform/workers.h"

namespace {

constexpr char kForbidden[] = "\\/,+=|;:*?<>\"[]";
constexpr char kAttribXattr[] = "user.DOSATTRIB";
constexpr char kDirMarkXattr[] = "user.qvel.attrs";

constexpr bool single_ok(uint8_t b) { return b < 0x80 || (b >= 0xA1 && b <= 0xDF); }

// A byte DOS names never carry: controls, blank, '%' (a command
// placeholder), the forbidden set (which holds the tree-file marks ':',
// '+', '=') and bytes that are not a Shift JIS character.
constexpr bool bad_single_rule(uint8_t b) {
  if (b < 0x21 || b == 0x7F || b == '%' || !single_ok(b)) return true;
  for (const char* f = kForbidden; *f; f++)
    if ((uint8_t)*f == b) return true;
  return false;
}
// By byte: every name of every listing goes through this.
struct BadSingleTable {
  bool bad[256];
};
constexpr BadSingleTable kBadSingle = [] {
  BadSingleTable t{};
  for (int b = 0; b < 256; b++) t.bad[b] = bad_single_rule((uint8_t)b);
  return t;
}();
bool bad_single(uint8_t b) { return kBadSingle.bad[b]; }

bool all_ascii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Shift JIS form of a host name; *exact false when something was replaced.
void host_to_sjis(const std::string& host, std::string* out, bool* exact) {
  *exact = true;
  if (all_ascii(host)) {
    *out = host;
    return;
  }
  out->clear();
  if (is_valid_utf8(host)) {
    const char* p = host.data();
    size_t n = host.size(), i = 0;
    while (i < n) {
      uint8_t b = (uint8_t)p[i];
      if (b < 0x80) { *out += (char)b; i++; continue; }
      size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
      bool ok = true;
      std::string c = sjis_from_utf8(p + i, len, &ok);
      if (ok && !c.empty()) {
        *out += c;
      } else {
        *out += '_';
        *exact = false;
      }
      i += len;
    }
    return;
  }
  if (is_valid_sjis(host)) {
    *out = host;
    return;
  }
  for (unsigned char c : host) *out += c < 0x80 ? (char)c : '_';
  *exact = false;
}

uint8_t upper(uint8_t b) { return b >= 'a' && b <= 'z' ? (uint8_t)(b - 32) : b; }

// The 8+3 form of s when s is a valid plain name; *changed when upper-
// casing changed a byte.
bool plain_form(const std::string& s, char* name11, bool* changed) {
  memset(name11, ' ', 11);
  *changed = false;
  const uint8_t* p = (const uint8_t*)s.data();
  size_t n = s.size();
  int base = 0, ext = -1;
  for (size_t i = 0; i < n; i++) {
    uint8_t b = p[i];
    if (b == '.') {
      if (ext >= 0 || base == 0) return false;
      ext = 0;
      continue;
    }
    int width = 1;
    if (is_sjis_lead(b)) {
      if (i + 1 >= n || !is_sjis_trail(p[i + 1])) return false;
      width = 2;
    } else if (bad_single(b)) {
      return false;
    }
    int* count = ext >= 0 ? &ext : &base;
    int limit = ext >= 0 ? 3 : 8;
    if (*count + width > limit) return false;
    char* dst = name11 + (ext >= 0 ? 8 : 0) + *count;
    if (width == 2) {
      dst[0] = (char)b;
      dst[1] = (char)p[++i];
    } else {
      uint8_t u = upper(b);
      if (u != b) *changed = true;
      dst[0] = (char)u;
    }
    *count += width;
  }
  return base > 0 && ext != 0;
}

// Upper-cased, blanks and dots dropped, other bad bytes turned into '_'.
std::string clean_part(const std::string& s, size_t from, size_t to) {
  std::string out;
  const uint8_t* p = (const uint8_t*)s.data();
  for (size_t i = from; i < to; i++) {
    uint8_t b = p[i];
    if (is_sjis_lead(b) && i + 1 < to && is_sjis_trail(p[i + 1])) {
      out += (char)b;
      out += (char)p[++i];
    } else if (b == ' ' || b == '.') {
      continue;
    } else if (is_sjis_lead(b) || bad_single(b)) {
      out += '_';
    } else {
      out += (char)upper(b);
    }
  }
  return out;
}

// The first bytes of s, at most n, on a character boundary.
std::string cut(const std::string& s, size_t n) {
  size_t i = 0;
  while (i < s.size()) {
    size_t w = is_sjis_lead((uint8_t)s[i]) && i + 1 < s.size() ? 2 : 1;
    if (i + w > n) break;
    i += w;
  }
  return s.substr(0, i);
}

struct Alias {
  std::string stem;  // cleaned base
  std::string ext;   // cleaned extension, at most 3 bytes
};

Alias alias_parts(const std::string& sj) {
  size_t dot = std::string::npos;
  for (size_t i = 0; i < sj.size(); i++) {
    uint8_t b = (uint8_t)sj[i];
    if (is_sjis_lead(b) && i + 1 < sj.size()) { i++; continue; }
    if (b == '.') dot = i;
  }
  Alias a;
  bool has_ext = dot != std::string::npos && dot > 0 && dot + 1 < sj.size();
  a.stem = clean_part(sj, 0, has_ext ? dot : sj.size());
  if (has_ext) a.ext = cut(clean_part(sj, dot + 1, sj.size()), 3);
  if (a.stem.empty()) a.stem = "_";
  return a;
}

void set11(char* name11, const std::string& base, const std::string& ext) {
  memset(name11, ' ', 11);
  memcpy(name11, base.data(), std::min<size_t>(base.size(), 8));
  memcpy(name11 + 8, ext.data(), std::min<size_t>(ext.size(), 3));
}

bool less11(const char* a, const char* b) { return memcmp(a, b, 11) < 0; }

bool names_inexact = false;  // of the last compute_names

// An 8+3 form as two integers that order as its bytes do, for sorting
// many of them without a byte-wise compare each time; lo's last byte is
// free for a tie-breaking rank.
struct FormKey {
  uint64_t hi;  // bytes 0..7
  uint32_t lo;  // bytes 8..10, then the rank
  uint32_t index;
};

FormKey form_key(const char* name11, uint8_t rank, size_t index) {
  const uint8_t* p = (const uint8_t*)name11;
  uint64_t hi = 0;
  for (int k = 0; k < 8; k++) hi = hi << 8 | p[k];
  uint32_t lo = (uint32_t)p[8] << 24 | (uint32_t)p[9] << 16 | (uint32_t)p[10] << 8 | rank;
  return {hi, lo, (uint32_t)index};
}

// Compared by the form alone (the rank left out).
int form_cmp(const FormKey& a, const FormKey& b) {
  if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
  if ((a.lo >> 8) != (b.lo >> 8)) return (a.lo >> 8) < (b.lo >> 8) ? -1 : 1;
  return 0;
}

// The DOS names of es; with order, also the entry indexes in the byte
// order of those names (ties, which cannot be, by index).
void compute_names(std::vector<HostEntry>& es, std::vector<uint32_t>* order = nullptr) {
  names_inexact = false;
  size_t n = es.size();
  std::vector<FormKey> forms;
  forms.reserve(n);
  std::vector<size_t> aliased;
  for (size_t i = 0; i < n; i++) {
    bool exact;
    host_to_sjis(es[i].host, &es[i].sjis, &exact);
    if (!exact) names_inexact = true;
    bool changed = false;
    char form[11];
    if (exact && plain_form(es[i].sjis, form, &changed)) forms.push_back(form_key(form, changed ? 1 : 0, i));
    else aliased.push_back(i);
  }
  // Plain candidates grouped by their form; the first of each group keeps
  // it: the one already in upper case (rank 0), else the smallest host name.
  std::sort(forms.begin(), forms.end(), [&](const FormKey& a, const FormKey& b) {
    if (a.hi != b.hi) return a.hi < b.hi;
    if (a.lo != b.lo) return a.lo < b.lo;
    return es[a.index].host < es[b.index].host;
  });
  std::vector<FormKey> kept;  // by form, each form once
  kept.reserve(forms.size());
  for (size_t k = 0; k < forms.size(); k++) {
    const FormKey& f = forms[k];
    if (!kept.empty() && form_cmp(kept.back(), f) == 0) {
      aliased.push_back(f.index);
      continue;
    }
    char* d = es[f.index].dos11;
    for (int b = 0; b < 8; b++) d[b] = (char)(f.hi >> (56 - 8 * b));
    d[8] = (char)(f.lo >> 24), d[9] = (char)(f.lo >> 16), d[10] = (char)(f.lo >> 8);
    kept.push_back(f);
  }
  if (aliased.empty()) {
    if (order) {
      order->resize(n);
      for (size_t k = 0; k < n; k++) (*order)[k] = kept[k].index;
    }
    return;
  }
  std::sort(aliased.begin(), aliased.end(), [&](size_t a, size_t b) { return es[a].host < es[b].host; });
  std::unordered_set<std::string> taken_alias;
  std::unordered_map<std::string, unsigned> next_number;
  auto taken = [&](const std::string& k) {
    FormKey f = form_key(k.data(), 0, 0);
    auto it = std::lower_bound(kept.begin(), kept.end(), f,
                               [](const FormKey& a, const FormKey& b) { return form_cmp(a, b) < 0; });
    return (it != kept.end() && form_cmp(*it, f) == 0) || taken_alias.count(k);
  };
  for (size_t i : aliased) {
    Alias a = alias_parts(es[i].sjis);
    std::string key = cut(a.stem, 6) + '.' + a.ext;
    unsigned& next = next_number[key];
    if (next == 0) next = 1;
    for (unsigned number = next;; number++) {
      std::string tail = "~" + std::to_string(number);
      if (tail.size() > 8) break;  // cannot happen before 9999999 namesakes
      std::string base = cut(a.stem, 8 - tail.size()) + tail;
      char name11[11];
      set11(name11, base, a.ext);
      std::string k(name11, 11);
      if (!taken(k)) {
        taken_alias.insert(k);
        memcpy(es[i].dos11, name11, 11);
        next = number + 1;
        break;
      }
    }
  }
  if (!order) return;
  // The kept forms and the aliases, each in name order, merged.
  std::vector<FormKey> given;
  given.reserve(aliased.size());
  for (size_t i : aliased) given.push_back(form_key(es[i].dos11, 0, i));
  auto by_name = [](const FormKey& a, const FormKey& b) {
    int c = form_cmp(a, b);
    return c ? c < 0 : a.index < b.index;
  };
  std::sort(given.begin(), given.end(), by_name);
  order->clear();
  order->reserve(n);
  size_t x = 0, y = 0;
  while (x < kept.size() || y < given.size()) {
    bool take_kept = y == given.size() || (x < kept.size() && by_name(kept[x], given[y]));
    order->push_back(take_kept ? kept[x++].index : given[y++].index);
  }
}

// ---- the cache of name listings ---------------------------------------------
// As many directories as a tree holds, so that a walk after a scan of the
// same tree finds them all still read; past 64 of them only while their
// names together stay few (some megabytes), lest a few huge directories
// hold hundreds of megabytes.
constexpr size_t kCacheSize = 500;
constexpr size_t kCacheSmall = 64;
constexpr size_t kCacheEntries = 65536;
std::vector<ListingPtr> cache;  // most recent last
uint64_t cache_leaves = 0;      // counts listings leaving the cache
// The entries of all cached listings, kept as listings come in, counted
// again when some left or changed elsewhere (cache_leaves moved on).
size_t cache_entries = 0;
uint64_t cache_entries_at = ~0ull;

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
int64_t ns_of(const timespec& t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }
// A directory's stamp cannot show a second change within this time of the
// first (one clock tick; FAT keeps 2-second stamps).
constexpr int64_t kStampTrustNs = 2000000000LL;

// Watching the cached directories: on a local file system the kernel
// reports every change of a directory's names as it is made, so a listing
// whose directory reported nothing since the watch was set (before the
// names were read) is still right, however recent the directory's stamp.
// Elsewhere (network and user-space file systems, where changes by other
// machines are not reported) only the stamps and their age count.
int watch_fd = -2;                              // -2: not yet opened
std::unordered_map<int, uint64_t> watch_changes;  // wd -> changes seen
uint64_t watch_epoch = 0;                       // bumped on a lost event

// 1 or 0; -1 when the file system could not be asked.
int watchable_fs(const std::string& dir) {
  struct statfs f;
  if (statfs(dir.c_str(), &f) != 0) return -1;
  switch ((unsigned long)f.f_type) {
    case 0xEF53:      // ext2/3/4
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0xF2F52010:  // f2fs
    case 0x4D44:      // FAT
    case 0x2011BAB0:  // exFAT
      return 1;
    default:
      return 0;
  }
}

// Directory events our own changes make while a NameChange is open: they
// are taken off here instead of counting as changes.
struct Expected {
  uint64_t id;
  int wd;
  uint32_t mask;
  std::string name;
};
std::vector<Expected> expected;
uint64_t expect_clock = 0;

bool take_expected(const struct inotify_event* ev) {
  if (expected.empty() || ev->len == 0) return false;
  for (size_t k = 0; k < expected.size(); k++) {
    const Expected& x = expected[k];
    if (x.wd == ev->wd && (ev->mask & x.mask) && x.name == ev->name) {
      expected.erase(expected.begin() + (ptrdiff_t)k);
      return true;
    }
  }
  return false;
}

void drain_watch() {
  if (watch_fd < 0) return;
  alignas(struct inotify_event) char buf[4096];
  for (;;) {
    ssize_t n = read(watch_fd, buf, sizeof buf);
    if (n <= 0) return;
    // Room left for another event: the queue was empty after these (what
    // comes later is seen by the next look).
    const bool all = (size_t)n + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
      if (ev->mask & IN_Q_OVERFLOW) watch_epoch++;
      else if (!take_expected(ev)) watch_changes[ev->wd]++;
      at += (ssize_t)(sizeof *ev + ev->len);
    }
    if (all) return;
  }
}

// The file-system kind is the device's: asked once per device, not once
// per directory watched.
std::unordered_map<dev_t, bool> watchable_devs;

bool watchable_dev(const Listing& l) {
  auto it = watchable_devs.find(l.dev);
  if (it != watchable_devs.end()) return it->second;
  int ok = watchable_fs(l.dir);
  if (ok < 0) return false;
  watchable_devs[l.dev] = ok == 1;
  return ok == 1;
}

// Watches ever held by two listings at once (never emptied: a watch found
// here only costs a look through the cache).
std::unordered_set<int> shared_wds;

void watch_listing(Listing* l) {
  if (watch_fd == -2) watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd < 0 || !watchable_dev(*l)) return;
  drain_watch();
  int wd = inotify_add_watch(watch_fd, l->dir.c_str(),
                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR);
  if (wd < 0) return;
  // The same watch for another listing: another path to this directory.
  for (const ListingPtr& c : cache)
    if (c.get() != l && c->wd == wd) shared_wds.insert(wd);
  l->wd = wd;
  l->wd_changes = watch_changes[wd];
  l->wd_epoch = watch_epoch;
}

bool watch_counts_unchanged(const Listing& l) {
  if (l.wd < 0) return false;
  auto it = watch_changes.find(l.wd);
  return l.wd_epoch == watch_epoch && it != watch_changes.end() && it->second == l.wd_changes;
}

bool watch_unchanged(const Listing& l) {
  if (l.wd < 0) return false;
  drain_watch();
  return watch_counts_unchanged(l);
}

void unwatch(const ListingPtr& gone) {
  if (gone->wd < 0 || watch_fd < 0) return;
  for (const ListingPtr& l : cache)
    if (l != gone && l->wd == gone->wd) return;
  inotify_rm_watch(watch_fd, gone->wd);
}

void name_entries(std::vector<HostEntry>& es);

uint64_t names_read = 0;
uint64_t serial_clock = 0;
// The directory just read stays open for the search that follows, which
// stats its entries through it (no second open): which listing it read.
int read_fd = -1;
uint64_t read_fd_serial = 0;
// See names_epoch.
uint64_t walk_epoch = 1;

int read_names(const std::string& dir, const struct stat& st, ListingPtr* out) {
  names_read++;
  auto l = std::make_shared<Listing>();
  l->serial = ++serial_clock;
  l->dir = dir;
  l->dir_hash = std::hash<std::string>()(dir);
  l->dev = st.st_dev;
  l->ino = st.st_ino;
  l->mtime = st.st_mtim;
  l->ctime = st.st_ctim;
  // The stamps alone keep a listing of a directory unchanged for more than
  // two seconds right; only a recent one needs the watch (and its statfs).
  l->read_ns = now_ns();
  if (l->read_ns - std::max(ns_of(st.st_mtim), ns_of(st.st_ctim)) <= kStampTrustNs) watch_listing(l.get());
  // getdents64 straight into one buffer: opendir would stat the
  // directory once more only to size its buffer.
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  // A big directory's size tells roughly how many names it holds (some
  // 16 bytes or more each on disk): room made once, not grown step by step.
  if (st.st_size >= 65536) l->entries.reserve(std::min<size_t>((size_t)st.st_size / 16, 1u << 20));
  alignas(struct dirent64) char buf[32768];
  int err = 0;
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) err = errno;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      HostEntry h;
      h.host = name;
      h.dtype = e->d_type;
      l->entries.push_back(std::move(h));
    }
  }
  if (err) {
    close(fd);
    return err;
  }
  if (read_fd >= 0) close(read_fd);
  read_fd = fd;
  read_fd_serial = l->serial;
  name_entries(l->entries);
  l->inexact = names_inexact;
  *out = l;
  return 0;
}

// The DOS names of a set of host entries, the entries in their order.
void name_entries(std::vector<HostEntry>& es) {
  // Put in order through an index: moving the entries (two strings each)
  // about costs more than comparing them.
  std::vector<uint32_t> order;
  compute_names(es, &order);
  // In place, cycle by cycle: entry k goes where order says, and no second
  // array of entries is made (fresh pages cost more than the moves).
  const size_t n = es.size();
  for (size_t k = 0; k < n; k++) {
    if (order[k] == k) continue;
    HostEntry held = std::move(es[k]);
    size_t j = k;
    for (;;) {
      size_t from = order[j];
      order[j] = (uint32_t)j;
      if (from == k) {
        es[j] = std::move(held);
        break;
      }
      es[j] = std::move(es[from]);
      j = from;
    }
  }
}

}  // namespace

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return ns_of(t);
}

int listing_names(const std::string& dir, ListingPtr* out, const struct stat* known) {
  struct stat st;
  if (known) st = *known;
  else if (stat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  size_t hash = std::hash<std::string>()(dir);
  for (size_t i = cache.size(); i-- > 0;) {
    ListingPtr& l = cache[i];
    if (l->dir_hash != hash || l->dir != dir) continue;
    // A listing read within two seconds of the directory's last change may
    // have missed a change made in the same clock tick: not trusted.
    bool valid = l->dev == st.st_dev && l->ino == st.st_ino && same_time(l->mtime, st.st_mtim) &&
                 same_time(l->ctime, st.st_ctim) &&
                 (l->read_ns - std::max(ns_of(st.st_mtim), ns_of(st.st_ctim)) > kStampTrustNs ||
                  watch_unchanged(*l));
    // Changed by us since its stamps were taken: the watch alone vouches
    // for it, and these are its stamps now.
    if (!valid && l->stamps_stale && l->dev == st.st_dev && l->ino == st.st_ino && watch_unchanged(*l)) {
      l->mtime = st.st_mtim;
      l->ctime = st.st_ctim;
      l->stamps_stale = false;
      valid = true;
    }
    if (valid) {
      *out = l;
      std::rotate(cache.begin() + i, cache.begin() + i + 1, cache.end());
      return 0;
    }
    ListingPtr stale = l;
    cache.erase(cache.begin() + i);
    cache_leaves++;
    unwatch(stale);
    break;
  }
  int err = read_names(dir, st, out);
  if (err) return err;
  if (cache_entries_at != cache_leaves) {
    cache_entries = 0;
    for (const ListingPtr& l : cache) cache_entries += l->entries.size();
  }
  size_t entries = cache_entries + (*out)->entries.size();
  while (!cache.empty() &&
         (cache.size() >= kCacheSize || (cache.size() >= kCacheSmall && entries > kCacheEntries))) {
    ListingPtr oldest = cache.front();
    entries -= oldest->entries.size();
    cache.erase(cache.begin());
    cache_leaves++;
    unwatch(oldest);
  }
  cache.push_back(*out);
  cache_entries = entries;
  cache_entries_at = cache_leaves;
  return 0;
}

void listing_forget(const std::string& dir) {
  for (size_t i = 0; i < cache.size(); i++)
    if (cache[i]->dir == dir) {
      ListingPtr gone = cache[i];
      cache.erase(cache.begin() + i);
      cache_leaves++;
      unwatch(gone);
      return;
    }
}

void listing_forget_all() {
  std::vector<ListingPtr> gone;
  gone.swap(cache);
  cache_leaves++;
  for (const ListingPtr& l : gone) unwatch(l);
}

// ---- our own changes --------------------------------------------------------
namespace {

// Most recent first: the one asked for has mostly just been used.
ListingPtr* cached(const std::string& dir) {
  for (size_t i = cache.size(); i-- > 0;)
    if (cache[i]->dir == dir) return &cache[i];
  return nullptr;
}

void drop_expected(uint64_t id, bool* left) {
  for (size_t k = expected.size(); k-- > 0;)
    if (expected[k].id == id) {
      expected.erase(expected.begin() + (ptrdiff_t)k);
      *left = true;
    }
}

// One name more, when it keeps its plain form and nobody holds that form:
// then no other name changes (aliases always hold a '~' and none held it).
bool add_plain(std::vector<HostEntry>& es, const std::string& host, uint8_t dtype) {
  HostEntry h;
  h.host = host;
  h.dtype = dtype;
  bool exact, changed;
  host_to_sjis(host, &h.sjis, &exact);
  if (!exact || !plain_form(h.sjis, h.dos11, &changed)) return false;
  auto at = std::lower_bound(es.begin(), es.end(), h.dos11,
                             [](const HostEntry& e, const char* k) { return less11(e.dos11, k); });
  if (at != es.end() && memcmp(at->dos11, h.dos11, 11) == 0) return false;
  es.insert(at, std::move(h));
  return true;
}

// One name less, when it held a plain form without '~' (no alias can be
// it) and no other name of the same form was waiting for it.
bool remove_plain(std::vector<HostEntry>& es, size_t i) {
  const HostEntry& gone = es[i];
  if (memchr(gone.dos11, '~', 11)) return false;
  for (size_t k = 0; k < es.size(); k++) {
    const HostEntry& e = es[k];
    if (k == i || e.sjis.size() != gone.sjis.size() || !memchr(e.dos11, '~', 11)) continue;
    char form[11];
    bool changed;
    std::string sj;
    bool exact;
    host_to_sjis(e.host, &sj, &exact);
    if (exact && plain_form(sj, form, &changed) && memcmp(form, gone.dos11, 11) == 0) return false;
  }
  es.erase(es.begin() + (ptrdiff_t)i);
  return true;
}

int find_host_linear(const Listing& l, const std::string& host) {
  // A plain ASCII name whose form no entry holds is none of them.
  if (!l.inexact && all_ascii(host) && !listing_may_hold_sjis(l, host)) return -1;
  for (size_t i = 0; i < l.entries.size(); i++)
    if (l.entries[i].host == host) return (int)i;
  return -1;
}

// The steps' net effect on the names; aliases as a fresh listing gives them.
void apply_steps(Listing& l, const std::vector<NameChange::Step>& steps) {
  l.by_host.clear();
  struct Net {
    const std::string* name;
    bool before, after;
    uint8_t dtype;
  };
  std::vector<Net> net;
  for (const NameChange::Step& s : steps) {
    Net* n = nullptr;
    for (Net& x : net)
      if (*x.name == s.name) n = &x;
    if (!n) {
      bool before = find_host_linear(l, s.name) >= 0;
      net.push_back({&s.name, before, before, 0});
      n = &net.back();
    }
    n->after = s.add;
    if (s.add) n->dtype = s.dtype;
  }
  std::vector<HostEntry>& es = l.entries;
  int adds = 0, removes = 0;
  for (const Net& n : net) {
    adds += !n.before && n.after;
    removes += n.before && !n.after;
    if (n.before && n.after) es[(size_t)find_host_linear(l, *n.name)].dtype = n.dtype;
  }
  if (adds + removes == 0) return;
  if (adds + removes == 1) {
    for (const Net& n : net) {
      if (!n.before && n.after && add_plain(es, *n.name, n.dtype)) return;
      if (n.before && !n.after && remove_plain(es, (size_t)find_host_linear(l, *n.name))) return;
    }
  }
  std::vector<HostEntry> fresh;
  fresh.reserve(es.size() + (size_t)adds);
  for (HostEntry& e : es) {
    bool drop = false;
    for (const Net& n : net)
      if (n.before && !n.after && *n.name == e.host) drop = true;
    if (drop) continue;
    HostEntry h;
    h.host = std::move(e.host);
    h.dtype = e.dtype;
    fresh.push_back(std::move(h));
  }
  for (const Net& n : net)
    if (!n.before && n.after) {
      HostEntry h;
      h.host = *n.name;
      h.dtype = n.dtype;
      fresh.push_back(std::move(h));
    }
  name_entries(fresh);
  l.inexact = names_inexact;
  es.swap(fresh);
}

}  // namespace

uint64_t listing_reads() { return names_read; }

void names_change_begin(const std::string& dir, NameChange* c) {
  c->dir = dir;
  c->listing = nullptr;
  c->steps.clear();
  ListingPtr* p = cached(dir);
  if (!p) return;
  Listing& l = **p;
  if (l.wd >= 0) {
    // The watch has vouched for it up to its last look; whatever came since
    // is counted when the end drains it, and drops the listing then.
    if (!watch_counts_unchanged(l)) return;
  } else {
    // The stamps vouch for it up to now, the watch set now from now on.
    if (l.read_ns - std::max(ns_of(l.mtime), ns_of(l.ctime)) <= kStampTrustNs) return;
    watch_listing(&l);
    if (l.wd < 0) return;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || st.st_dev != l.dev || st.st_ino != l.ino || !same_time(st.st_mtim, l.mtime) ||
        !same_time(st.st_ctim, l.ctime))
      return;
  }
  c->listing = *p;
  c->expect_id = ++expect_clock;
}

void names_added(NameChange& c, const std::string& name, uint8_t dtype, uint32_t event) {
  if (!c.listing) return;
  c.steps.push_back({true, dtype, name});
  expected.push_back({c.expect_id, c.listing->wd, event, name});
}

void names_removed(NameChange& c, const std::string& name, uint32_t event) {
  if (!c.listing) return;
  c.steps.push_back({false, 0, name});
  expected.push_back({c.expect_id, c.listing->wd, event, name});
}

void names_change_end(NameChange& c) {
  ListingPtr l = c.listing;
  c.listing = nullptr;
  if (!l) {
    listing_forget(c.dir);
    return;
  }
  // The events up to now: a change by someone else shows as an event not
  // ours, now or at a later look.  The watch (there is one: begin set it)
  // vouches for the names; the stamps are taken up at the next stat of the
  // directory, which also checks that the path still leads to it.
  drain_watch();
  bool left = false;
  drop_expected(c.expect_id, &left);
  ListingPtr* p = cached(c.dir);
  bool ok = l->wd >= 0 && !left && p && *p == l && watch_counts_unchanged(*l);
  // Other listings of this directory (another path to it) missed our events.
  if (shared_wds.count(l->wd))
    for (size_t i = cache.size(); i-- > 0;)
      if (cache[i] != l && cache[i]->wd == l->wd) {
        ListingPtr gone = cache[i];
        cache.erase(cache.begin() + (ptrdiff_t)i);
        cache_leaves++;
        unwatch(gone);
      }
  if (!ok) {
    listing_forget(c.dir);
    return;
  }
  p = cached(c.dir);
  // Searches and the seen names keep the listing they had.
  if (l.use_count() > 2) {
    *p = std::make_shared<Listing>(*l);
    cache_leaves++;
    l = *p;
  }
  apply_steps(*l, c.steps);
  cache_entries_at = ~0ull;
  l->serial = ++serial_clock;
  c.steps.clear();
  l->stamps_stale = true;
  // Exact from now on by the watch alone: its stamp is no older than this.
  l->read_ns = now_ns();
}

// ---- vouching by the watch alone ------------------------------------------------
namespace {

// The mount table: poll reports a change once (POLLPRI) after it happened.
int mounts_fd = -2;

// The stamps still those the names were read with (or last changed by us
// to): with the watch set before this look, nothing was missed.
bool stamps_still(const Listing& l) {
  struct stat st;
  return stat(l.dir.c_str(), &st) == 0 && st.st_dev == l.dev && st.st_ino == l.ino && same_time(st.st_mtim, l.mtime) &&
         same_time(st.st_ctim, l.ctime);
}

}  // namespace

// See dos_walk_look_once.
bool look_held = false, looked = false;

void names_poll() {
  if (look_held && looked) return;
  looked = true;
  if (mounts_fd == -2) mounts_fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  struct pollfd p[2] = {{watch_fd, POLLIN, 0}, {mounts_fd, POLLPRI, 0}};
  // Without the mount table nothing can vouch for a walk: a mount on the
  // way is no event of any watch.
  if (mounts_fd < 0) {
    walk_epoch++;
    drain_watch();
    return;
  }
  if (poll(p, 2, 0) <= 0) return;
  if (p[0].revents & POLLIN) drain_watch();
  if (p[1].revents & (POLLPRI | POLLERR)) walk_epoch++;
}

uint64_t names_epoch() { return walk_epoch + watch_epoch; }

void dos_walk_look_once(int on) {
  look_held = on != 0;
  looked = false;
}

uint64_t listing_cache_leaves() { return cache_leaves; }

int listing_in_cache(const Listing* l) {
  for (const ListingPtr& c : cache)
    if (c.get() == l) return 1;
  return 0;
}

int listing_unchanged(const Listing& l, uint64_t serial) {
  return l.serial == serial && l.wd >= 0 && watch_counts_unchanged(l);
}

int listing_keep_watched(Listing& l) {
  if (l.wd >= 0) return watch_counts_unchanged(l);
  // Trusted by its stamps so far: they must still be what they were once
  // the watch is there.
  if (l.read_ns - std::max(ns_of(l.mtime), ns_of(l.ctime)) <= kStampTrustNs) return 0;
  watch_listing(&l);
  return l.wd >= 0 && stamps_still(l);
}

int listing_watched(const std::string& dir, dev_t dev, ino_t ino, ListingPtr* out) {
  for (size_t i = cache.size(); i-- > 0;) {
    ListingPtr& l = cache[i];
    if (l->dir != dir) continue;
    if (l->dev != dev || l->ino != ino || !listing_keep_watched(*l)) return 0;
    *out = l;
    std::rotate(cache.begin() + i, cache.begin() + i + 1, cache.end());
    return 1;
  }
  return 0;
}

namespace {

// Reads system/archive from user.DOSATTRIB into attr; false when absent.
bool read_dos_attrib(const char* path, uint8_t* attr) {
  char value[64];
  ssize_t n = getxattr(path, kAttribXattr, value, sizeof value - 1);
  if (n <= 2 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return false;
  value[n] = 0;
  unsigned long stored = strtoul(value + 2, nullptr, 16);
  *attr = (uint8_t)((*attr & ~DOS_ATTR_ARCHIVE) | (stored & (DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE)));
  return true;
}

}  // namespace

uint8_t host_attributes(const char* host_path, const char* host_name, const struct stat& st) {
  uint8_t attr = S_ISDIR(st.st_mode) ? 0 : DOS_ATTR_ARCHIVE;
  if (host_name[0] == '.') attr |= DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
  if (is_read_only_mode(st.st_mode)) attr |= DOS_ATTR_READ_ONLY;
  read_dos_attrib(host_path, &attr);
  return attr;
}

// Samba's first format: the attribute byte as "0x%x".  Only system and
// archive are ours to keep there; the default (archive set, system clear,
// directories neither) needs no attribute, so the file systems without
// extended attributes lose nothing but the non-default cases.
int host_set_dos_attrib(const char* host_path, uint8_t attr) {
  struct stat st;
  if (stat(host_path, &st) != 0) return errno;
  uint8_t wanted = attr & (DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
  uint8_t deflt = S_ISDIR(st.st_mode) ? 0 : DOS_ATTR_ARCHIVE;
  char value[16];
  bool present = getxattr(host_path, kAttribXattr, value, sizeof value) >= 0;
  if (wanted == deflt) {
    if (present && removexattr(host_path, kAttribXattr) != 0 && errno != ENODATA) return errno;
    return 0;
  }
  int n = snprintf(value, sizeof value, "0x%x", wanted);
  if (setxattr(host_path, kAttribXattr, value, (size_t)n + 1, 0) != 0) return errno;
  std::string dir = host_path;
  size_t slash = dir.rfind('/');
  host_note_dos_attrib(slash == 0 ? "/" : dir.substr(0, slash));
  return 0;
}

// Reading an extended attribute of every entry would double the cost of a
// listing, and almost no entry has one.  So they are read only in a
// directory that says it holds some (user.qvel.attrs, set whenever we
// store one there), or where the first entries have them (a directory
// written by Samba, which gives every file one).
constexpr int kAttribProbe = 4;

void host_note_dos_attrib(const std::string& dir) {
  // Set once: setting it again would change the directory's change time
  // and so make its listing be read again.
  char mark[4];
  if (getxattr(dir.c_str(), kDirMarkXattr, mark, sizeof mark) >= 0) return;
  setxattr(dir.c_str(), kDirMarkXattr, "1", 1, 0);
}

namespace {

std::string entry_path(const SearchListing& s, size_t i) {
  return host_join(s.names->dir, s.names->entries[i].host);
}

int search_fd = -1;
uint64_t search_fd_owner = 0;
uid_t own_uid = (uid_t)-1;  // known before the first stat of a search
uint64_t search_serial = 0;

bool special_type(uint8_t t) { return t == DT_FIFO || t == DT_SOCK || t == DT_CHR || t == DT_BLK; }

// Attributes, size and stamp of a host entry from stat, without
// user.DOSATTRIB; META_STATTED or META_GONE.  Touches only m: it runs on
// the worker threads too.
void meta_from_stat(int dir_fd, const HostEntry& e, EntryMeta& m) {
  struct stat st;
  if (fstatat(dir_fd, e.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    m.state = META_GONE;
    return;
  }
  m.id.dev = (uint64_t)st.st_dev;
  m.id.ino = (uint64_t)st.st_ino;
  m.id.change_ns = (int64_t)st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec;
  bool link = S_ISLNK(st.st_mode);
  if (link && fstatat(dir_fd, e.host.c_str(), &st, 0) != 0) st.st_size = 0;  // dangling: listed, never opened
  m.state = META_STATTED;
  m.is_link = link;
  m.is_special = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  m.size = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
  m.mtime = st.st_mtim.tv_sec;
  m.mtime_nsec = (uint32_t)st.st_mtim.tv_nsec;
  m.owner_rx = S_ISDIR(st.st_mode) && st.st_uid == own_uid && (st.st_mode & (S_IRUSR | S_IXUSR)) == (S_IRUSR | S_IXUSR);
  uint8_t attr = S_ISDIR(st.st_mode) ? 0 : DOS_ATTR_ARCHIVE;
  if (e.host[0] == '.') attr |= DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
  if (is_read_only_mode(st.st_mode)) attr |= DOS_ATTR_READ_ONLY;
  if (S_ISDIR(st.st_mode)) attr |= DOS_ATTR_DIRECTORY;
  m.attr = attr;
}

// The directory stays open for the search that used it last: a walk
// through one directory stats by name inside it, not by whole path.
int search_dir_fd(const SearchListing& s) {
  if (search_fd_owner != s.serial) {
    if (search_fd >= 0) close(search_fd);
    if (read_fd >= 0 && read_fd_serial == s.names->serial) {
      search_fd = read_fd;
      read_fd = -1;
    } else {
      search_fd = open(s.names->dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    search_fd_owner = search_fd >= 0 ? s.serial : 0;
    if (own_uid == (uid_t)-1) own_uid = getuid();
  }
  return search_fd;
}

// Attributes, size and stamp of entry i from stat; system and archive from
// user.DOSATTRIB are added by search_meta.
EntryMeta& stat_entry(SearchListing& s, size_t i) {
  EntryMeta& m = s.meta[i - s.first];
  if (m.state != META_UNREAD) return m;
  int fd = search_dir_fd(s);
  if (fd < 0) {
    m.state = META_GONE;
    return m;
  }
  meta_from_stat(fd, s.names->entries[i], m);
  if (m.state == META_STATTED) m.state = META_READ;
  return m;
}

// Whether the entries' extended attributes are read: the directory's mark,
// else a probe of its first entries.  Decided when the search first needs
// an entry's attributes, so a search that needs none reads no xattr.
void decide_xattrs(SearchListing& s) {
  if (s.xattrs_decided) return;
  s.xattrs_decided = true;
  char mark[4];
  s.all_xattrs = getxattr(s.names->dir.c_str(), kDirMarkXattr, mark, sizeof mark) >= 0;
  if (s.all_xattrs) return;
  int probes = kAttribProbe;
  for (size_t i = s.first; i < s.last && probes > 0; i++) {
    uint8_t t = s.names->entries[i].dtype;
    if (special_type(t)) continue;
    if (t != DT_REG && t != DT_DIR) {
      const EntryMeta& m = stat_entry(s, i);
      if (m.state == META_GONE || m.is_special) continue;
    }
    char value[64];
    ssize_t n = getxattr(entry_path(s, i).c_str(), kAttribXattr, value, sizeof value - 1);
    if (n > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
      s.all_xattrs = true;
      return;
    }
    if (n < 0 && errno == ENOENT) continue;  // gone: not an entry to probe
    if (n < 0 && errno == ENOTSUP) return;
    probes--;
  }
}

}  // namespace

const EntryMeta& search_meta(SearchListing& s, size_t i) {
  EntryMeta& m = s.meta[i - s.first];
  if (m.state == META_READ || m.state == META_GONE) return m;
  decide_xattrs(s);
  if (m.state == META_STATTED) m.state = META_READ;
  else stat_entry(s, i);
  if (m.state == META_READ && !m.is_special && s.all_xattrs) {
    bool found = read_dos_attrib(entry_path(s, i).c_str(), &m.attr);
    if (!found && errno == ENOTSUP) s.all_xattrs = false;
  }
  return m;
}

namespace {

// Below this many stats the workers' wake-up costs more than it saves;
// batches of at most kAheadBatch, so that a search that stops early or is
// narrowed (directories only) midway has stat'ed few it never needed.
constexpr size_t kAheadMin = 32;
constexpr size_t kAheadBatch = 512;

struct Ahead {
  int fd;
  const HostEntry* entries;
  EntryMeta* meta;  // by entry index - first
  size_t first;
  const uint32_t* which;
};

void stat_ahead_one(void* ctx, size_t k) {
  const Ahead& a = *static_cast<const Ahead*>(ctx);
  size_t i = a.which[k];
  EntryMeta& m = a.meta[i - a.first];
  meta_from_stat(a.fd, a.entries[i], m);
  m.ahead = 1;
}

std::vector<uint32_t> ahead_which;
bool ahead_held = false;

}  // namespace

void search_ahead_hold(int on) { ahead_held = on != 0; }

void stat_from_meta(const EntryMeta& m, struct stat* st) {
  memset(st, 0, sizeof *st);
  st->st_dev = (dev_t)m.id.dev;
  st->st_ino = (ino_t)m.id.ino;
  st->st_mode = S_IFDIR | (m.owner_rx ? S_IRUSR | S_IXUSR : 0);
  st->st_uid = m.owner_rx ? own_uid : (uid_t)-1;
  st->st_mtim.tv_sec = (time_t)m.mtime;
  st->st_mtim.tv_nsec = m.mtime_nsec;
  int64_t sec = m.id.change_ns / 1000000000, nsec = m.id.change_ns % 1000000000;
  if (nsec < 0) sec--, nsec += 1000000000;
  st->st_ctim.tv_sec = (time_t)sec;
  st->st_ctim.tv_nsec = (long)nsec;
}

void search_stat_ahead(SearchListing& s, size_t i, bool (*wanted)(const void* ctx, const HostEntry& e),
                       const void* ctx) {
  if (ahead_held || i < s.ahead || s.meta[i - s.first].state != META_UNREAD) return;
  // As search_meta would, before its first stat: the probe reads its own.
  decide_xattrs(s);
  ahead_which.clear();
  const std::vector<HostEntry>& es = s.names->entries;
  size_t j = i;
  for (; j < s.last && ahead_which.size() < kAheadBatch; j++)
    if (s.meta[j - s.first].state == META_UNREAD && wanted(ctx, es[j])) ahead_which.push_back((uint32_t)j);
  s.ahead = j;
  if (ahead_which.size() < kAheadMin) return;
  int fd = search_dir_fd(s);
  if (fd < 0) return;
  Ahead a{fd, es.data(), s.meta.data(), s.first, ahead_which.data()};
  workers_run(stat_ahead_one, &a, ahead_which.size());
}

int listing_search(const std::string& dir, SearchPtr* out, const char* only11, const struct stat* known) {
  ListingPtr names;
  int err = listing_names(dir, &names, known);
  if (err) return err;
  listing_search_in(names, out, only11);
  return 0;
}

void listing_search_in(const ListingPtr& names, SearchPtr* out, const char* only11) {
  auto s = std::make_shared<SearchListing>();
  s->names = names;
  s->serial = ++search_serial;
  if (only11) {
    int i = listing_find11(*names, only11);
    if (i >= 0) s->first = (size_t)i, s->last = (size_t)i + 1;
  } else {
    s->last = names->entries.size();
  }
  s->meta.resize(s->last - s->first);
  *out = s;
}

int listing_find11(const Listing& l, const char* name11) {
  auto it = std::lower_bound(l.entries.begin(), l.entries.end(), name11,
                             [](const HostEntry& e, const char* k) { return less11(e.dos11, k); });
  if (it != l.entries.end() && memcmp(it->dos11, name11, 11) == 0) return (int)(it - l.entries.begin());
  return -1;
}

int listing_find_host(const Listing& l, const std::string& host) {
  const std::vector<HostEntry>& es = l.entries;
  if (l.by_host.size() != es.size()) {
    l.by_host.resize(es.size());
    for (uint32_t i = 0; i < es.size(); i++) l.by_host[i] = i;
    std::sort(l.by_host.begin(), l.by_host.end(), [&](uint32_t a, uint32_t b) { return es[a].host < es[b].host; });
  }
  auto it = std::lower_bound(l.by_host.begin(), l.by_host.end(), host,
                             [&](uint32_t i, const std::string& h) { return es[i].host < h; });
  return it != l.by_host.end() && es[*it].host == host ? (int)*it : -1;
}

// An exact entry whose Shift JIS name is a plain name is a candidate for
// that name's form, so some entry holds the form.
int listing_may_hold_sjis(const Listing& l, const std::string& sjis) {
  if (l.inexact) return 1;
  char form[11];
  bool changed;
  if (!plain_form(sjis, form, &changed)) return 1;
  return listing_find11(l, form) >= 0;
}

int listing_lacks_host(const Listing& l, const std::string& host) {
  return !l.inexact && all_ascii(host) && !listing_may_hold_sjis(l, host);
}

int name11_from_component(const char* name, size_t length, char* name11) {
  if ((length == 1 || length == 2) && name[0] == '.' && name[length - 1] == '.') return 0;
  // The plain-name rule, without the '%' and blank refusals that only
  // matter for names we hand out: a caller may still ask for such a name.
  memset(name11, ' ', 11);
  const uint8_t* p = (const uint8_t*)name;
  int base = 0, ext = -1;
  for (size_t i = 0; i < length; i++) {
    uint8_t b = p[i];
    if (b == '.') {
      if (ext >= 0 || base == 0) return 0;
      ext = 0;
      continue;
    }
    int width = is_sjis_lead(b) && i + 1 < length ? 2 : 1;
    if (width == 1 && (b < 0x20 || b == '*' || b == '?')) return 0;
    int* count = ext >= 0 ? &ext : &base;
    int limit = ext >= 0 ? 3 : 8;
    if (*count + width > limit) return 0;
    char* dst = name11 + (ext >= 0 ? 8 : 0) + *count;
    if (width == 2) {
      dst[0] = (char)b;
      dst[1] = (char)p[++i];
    } else {
      dst[0] = (char)upper(b);
    }
    *count += width;
  }
  return base > 0;
}

void dotted_from11(const char* name11, char* out) {
  int n = 0;
  for (int i = 0; i < 8 && name11[i] != ' '; i++) out[n++] = name11[i];
  if (name11[8] != ' ') {
    out[n++] = '.';
    for (int i = 8; i < 11 && name11[i] != ' '; i++) out[n++] = name11[i];
  }
  out[n] = 0;
}

bool is_read_only_mode(mode_t mode) { return !(mode & S_IWUSR); }

void dos_alias_names(const char* const* host_names, int count, char (*names11)[11]) {
  std::vector<HostEntry> es((size_t)count);
  for (int i = 0; i < count; i++) es[i].host = host_names[i];
  compute_names(es);
  for (int i = 0; i < count; i++) memcpy(names11[i], es[i].dos11, 11);
}

int host_has_dos_attrib(const char* host_path) {
  char value[64];
  return lgetxattr(host_path, kAttribXattr, value, sizeof value) >= 0 ? 1 : 0;
}

// ---- names the program has seen ------------------------------------------------
namespace {

// The listing itself is kept (entries sorted by DOS name); the index by
// host name is made only when asked for.
struct Seen {
  ListingPtr listing;
  std::vector<uint32_t> by_host;
};
constexpr size_t kSeenDirs = 64;
std::vector<Seen> seen_dirs;  // most recent last

// By the directory of a listing of it (its hash known already).
Seen* seen_for(const Listing& l) {
  for (size_t i = seen_dirs.size(); i-- > 0;) {
    Seen& s = seen_dirs[i];
    if (s.listing.get() == &l || (s.listing->dir_hash == l.dir_hash && s.listing->dir == l.dir)) return &s;
  }
  return nullptr;
}

}  // namespace

void seen_record(const ListingPtr& l) {
  bool same = false;
  for (size_t i = 0; i < seen_dirs.size(); i++)
    if (seen_dirs[i].listing->dir_hash == l->dir_hash && seen_dirs[i].listing->dir == l->dir) {
      same = seen_dirs[i].listing == l;
      seen_dirs.erase(seen_dirs.begin() + i);
      break;
    }
  // Other seen names may make a walk through the directory end elsewhere.
  if (!same) walk_epoch++;
  if (seen_dirs.size() >= kSeenDirs) seen_dirs.erase(seen_dirs.begin());
  seen_dirs.push_back({l, {}});
}

int seen_host(const Listing& dir, const char* name11, std::string* host, int* index) {
  Seen* s = seen_for(dir);
  if (!s) return 0;
  int i = listing_find11(*s->listing, name11);
  if (i < 0) return 0;
  // Seen in this very listing: the entry is known without its host name.
  if (index && s->listing.get() == &dir) {
    *index = i;
    return 2;
  }
  *host = s->listing->entries[i].host;
  return 1;
}

int seen_name_of(const Listing& dir, const std::string& host, char* name11) {
  Seen* s = seen_for(dir);
  if (!s) return 0;
  const std::vector<HostEntry>& es = s->listing->entries;
  if (s->by_host.size() != es.size()) {
    s->by_host.resize(es.size());
    for (uint32_t i = 0; i < es.size(); i++) s->by_host[i] = i;
    std::sort(s->by_host.begin(), s->by_host.end(), [&](uint32_t a, uint32_t b) { return es[a].host < es[b].host; });
  }
  auto it = std::lower_bound(s->by_host.begin(), s->by_host.end(), host,
                             [&](uint32_t i, const std::string& h) { return es[i].host < h; });
  if (it == s->by_host.end() || es[*it].host != host) return 0;
  memcpy(name11, es[*it].dos11, 11);
  return 1;
}
