// Find first / next.  A search lists its host directory once (names,
// attributes, sizes, stamps) and hands the entries out in the byte order
// of their 11-byte 8+3 names.  The record's reserved bytes say which
// directory, which pattern and mask, and where it stands (the name last
// returned), so a record saved and put back later continues correctly,
// also after the directory changed in between.
//
// reserved: 0 magic, 1 drive | state << 5, 2 mask, 3..13 pattern (8+3,
//           '?' wild; for "*.*" bytes 3..10 hold the exact size instead),
//           14..17 directory id, 18 flags, 19 spare, 20 check
#include <algorithm>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <cerrno>
#include <unordered_map>

#include "platform/dos_internal.h"
#include "platform/drives.h"

namespace {

constexpr uint8_t kMagic = 0xD5;
enum : uint8_t { STATE_LABEL_DONE = 1, STATE_AFTER_NAME = 2, STATE_END = 3 };
enum : uint8_t { FLAG_LINK = 0x01, FLAG_HUGE = 0x02, FLAG_ALL_WILD = 0x04 };
constexpr int R_DRIVE = 1, R_MASK = 2, R_PATTERN = 3, R_ID = 14, R_FLAGS = 18, R_CHECK = 20;

uint8_t state_of(const uint8_t* r) { return (uint8_t)(r[R_DRIVE] >> 5); }
void set_state(uint8_t* r, uint8_t state) { r[R_DRIVE] = (uint8_t)((r[R_DRIVE] & 0x1F) | state << 5); }

// Directories searched in this process, by identity; the id is what the
// record holds.  Recent listings are kept for find next.
struct SearchDir {
  std::string host;
  int drive;
  SearchPtr listing;  // every entry (a search for one name keeps none)
  uint64_t used;
  bool have_id;       // dev, ino known
  uint64_t dev, ino;
};
std::vector<SearchDir> dirs;
// The directories whose listing is kept, so that keeping one more does
// not look through every directory ever searched.
std::vector<uint32_t> kept_ids;
// By a hash of dev and ino (the entry says which it is), or by host path
// when the directory could not be stat'ed.
std::unordered_map<uint64_t, uint32_t> dir_ids;
std::unordered_map<std::string, uint32_t> dir_ids_by_path;
uint64_t use_clock = 0;
constexpr size_t kKeptListings = 48;
constexpr size_t kMaxDirs = 1u << 20;

// Exact sizes beside the records (the record's field saturates).
std::unordered_map<const DosFind*, uint64_t> exact_sizes;

uint8_t default_dta[128];
std::string last_host;
DosFileId last_id{};
void* dta = default_dta;

uint8_t check_of(const uint8_t* r) {
  uint8_t c = 0x5A;
  for (int i = 0; i < 20; i++) c = (uint8_t)((c << 1 | c >> 7) ^ r[i]);
  return c;
}

void pattern11(const std::string& pattern, char* out) {
  memset(out, ' ', 11);
  size_t i = 0;
  int pos = 0;
  const char* s = pattern.c_str();
  while (s[i] && s[i] != '.') {
    if (s[i] == '*') {
      while (pos < 8) out[pos++] = '?';
      i++;
      continue;
    }
    if (is_sjis_lead((uint8_t)s[i]) && s[i + 1]) {
      if (pos < 7) {
        out[pos++] = s[i];
        out[pos++] = s[i + 1];
      }
      i += 2;
      continue;
    }
    if (pos < 8) out[pos++] = (char)((s[i] >= 'a' && s[i] <= 'z') ? s[i] - 32 : s[i]);
    i++;
  }
  if (s[i] == '.') {
    i++;
    pos = 8;
    while (s[i]) {
      if (s[i] == '*') {
        while (pos < 11) out[pos++] = '?';
        break;
      }
      if (is_sjis_lead((uint8_t)s[i]) && s[i + 1]) {
        if (pos < 10) {
          out[pos++] = s[i];
          out[pos++] = s[i + 1];
        }
        i += 2;
        continue;
      }
      if (pos < 11) out[pos++] = (char)((s[i] >= 'a' && s[i] <= 'z') ? s[i] - 32 : s[i]);
      i++;
    }
  }
}

bool matches(const char* pattern, const char* name11) {
  for (int i = 0; i < 11; i++)
    if (pattern[i] != '?' && pattern[i] != name11[i]) return false;
  return true;
}

// Normal entries always; hidden, system and directories only when asked.
bool mask_allows(uint8_t mask, uint8_t attr) {
  return (attr & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY) & ~mask) == 0;
}

// The identity comes from the directory's listing when there is one (its
// stat is fresh: the listing was just validated), else from a stat.
uint32_t dir_id_for(const std::string& host, int drive, const Listing* known) {
  struct stat st;
  bool have_id = true;
  uint64_t dev = 0, ino = 0;
  if (known) dev = (uint64_t)known->dev, ino = (uint64_t)known->ino;
  else if (stat(host.c_str(), &st) == 0) dev = (uint64_t)st.st_dev, ino = (uint64_t)st.st_ino;
  else have_id = false;
  const uint64_t key = dev * 0x9E3779B97F4A7C15ull ^ ino;
  if (have_id) {
    auto it = dir_ids.find(key);
    if (it != dir_ids.end()) {
      const SearchDir& d = dirs[it->second];
      if (d.have_id && d.dev == dev && d.ino == ino && d.host == host) return it->second;
    }
  } else {
    auto it = dir_ids_by_path.find(host);
    if (it != dir_ids_by_path.end() && !dirs[it->second].have_id) return it->second;
  }
  if (dirs.size() >= kMaxDirs) {  // a whole disk's worth: start over
    dirs.clear();
    dir_ids.clear();
    dir_ids_by_path.clear();
    kept_ids.clear();
  }
  uint32_t id = (uint32_t)dirs.size();
  dirs.push_back({host, drive, nullptr, 0, have_id, dev, ino});
  if (have_id) dir_ids[key] = id;
  else dir_ids_by_path[host] = id;
  return id;
}

void keep_listing(uint32_t id, SearchPtr l) {
  dirs[id].listing = l;
  dirs[id].used = ++use_clock;
  if (std::find(kept_ids.begin(), kept_ids.end(), id) == kept_ids.end()) kept_ids.push_back(id);
  if (kept_ids.size() <= kKeptListings) return;
  size_t oldest = 0;
  for (size_t k = 1; k < kept_ids.size(); k++)
    if (dirs[kept_ids[k]].used < dirs[kept_ids[oldest]].used) oldest = k;
  dirs[kept_ids[oldest]].listing = nullptr;
  kept_ids.erase(kept_ids.begin() + (ptrdiff_t)oldest);
}

bool all_wild(const uint8_t* r) { return r[R_FLAGS] & FLAG_ALL_WILD; }

// Local time of the stamps: a directory's entries mostly fall in few
// hours, so the UTC offset is asked once per hour and kept while the
// offset is the same at both ends of it.  Reset at each search, which
// also follows a change of the time zone.
struct StampHour {
  int64_t start = 1, end = 0;  // [start, end): empty
  int64_t offset = 0;
};
StampHour stamp_hour;

void stamp_cache_reset() { stamp_hour = StampHour(); }

bool utc_offset(int64_t seconds, int64_t* offset) {
  time_t t = (time_t)seconds;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return false;
  *offset = tm.tm_gmtoff;
  return true;
}

void stamp_of(int64_t seconds, uint16_t* date, uint16_t* time) {
  if (seconds < stamp_hour.start || seconds >= stamp_hour.end) {
    int64_t start = seconds - ((seconds % 3600) + 3600) % 3600, a, b;
    if (!utc_offset(start, &a) || !utc_offset(start + 3599, &b) || a != b) {
      dos_stamp_from_time(seconds, date, time);
      return;
    }
    stamp_hour.start = start;
    stamp_hour.end = start + 3600;
    stamp_hour.offset = a;
  }
  // Civil date of the local day (days from 1970-01-01, proleptic Gregorian).
  int64_t local = seconds + stamp_hour.offset;
  int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  int64_t secs = local - days * 86400;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t day = doy - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  if (year < 1980 || year > 2107) {
    dos_stamp_from_time(seconds, date, time);
    return;
  }
  *date = (uint16_t)(((year - 1980) << 9) | (month << 5) | day);
  *time = (uint16_t)(((secs / 3600) << 11) | ((secs / 60 % 60) << 5) | (secs % 60 / 2));
}

void fill_entry(DosFind* rec, const HostEntry& h, const EntryMeta& e) {
  uint8_t* r = rec->reserved;
  last_host = h.host;
  last_id = e.id;
  rec->attr = e.attr;
  stamp_of(e.mtime, &rec->date, &rec->time);
  bool huge = e.size > 0xFFFFFFFFull;
  rec->size = huge ? 0xFFFFFFFFu : (uint32_t)e.size;
  dotted_from11(h.dos11, rec->name);
  set_state(r, STATE_AFTER_NAME);
  r[R_FLAGS] = (uint8_t)((r[R_FLAGS] & FLAG_ALL_WILD) | (e.is_link ? FLAG_LINK : 0) | (huge ? FLAG_HUGE : 0));
  if (all_wild(r)) {
    memcpy(r + R_PATTERN, &e.size, 8);
  } else if (huge) {
    exact_sizes[rec] = e.size;  // a named search: the size waits beside it
  }
  r[R_CHECK] = check_of(r);
}

void pattern_of(const uint8_t* r, char* out) {
  if (all_wild(r)) memset(out, '?', 11);
  else memcpy(out, r + R_PATTERN, 11);
}

// readdir's type says the entry cannot be a directory (links and
// unknown types are stat'ed).
bool surely_not_directory(uint8_t t) {
  return t == DT_REG || t == DT_FIFO || t == DT_SOCK || t == DT_CHR || t == DT_BLK;
}

// What decides whether the search reads an entry's metadata at all.
struct Wanted {
  char pattern[11];
  bool dirs_only;
};

bool wanted(const void* ctx, const HostEntry& h) {
  const Wanted& w = *static_cast<const Wanted*>(ctx);
  return matches(w.pattern, h.dos11) && !(w.dirs_only && surely_not_directory(h.dtype));
}

// The next entry after `after` (null: from the start) that matches.
int next_from(DosFind* rec, SearchListing& s, const char* after) {
  Wanted w;
  pattern_of(rec->reserved, w.pattern);
  uint8_t mask = rec->reserved[R_MASK];
  w.dirs_only = mask & DOS_ATTR_ONLY_DIRS;
  const std::vector<HostEntry>& es = s.names->entries;
  size_t i = s.first;
  if (after) {
    auto it = std::upper_bound(es.begin() + (ptrdiff_t)s.first, es.begin() + (ptrdiff_t)s.last, after,
                               [](const char* k, const HostEntry& e) { return memcmp(k, e.dos11, 11) < 0; });
    i = (size_t)(it - es.begin());
  }
  for (; i < s.last; i++) {
    const HostEntry& h = es[i];
    if (!wanted(&w, h)) continue;
    search_stat_ahead(s, i, wanted, &w);
    const EntryMeta& e = search_meta(s, i);
    if (e.state != META_READ) continue;  // gone since the names were read
    if (w.dirs_only && !(e.attr & DOS_ATTR_DIRECTORY)) continue;
    if (mask_allows(mask, e.attr)) {
      fill_entry(rec, h, e);
      return 0;
    }
  }
  set_state(rec->reserved, STATE_END);
  rec->reserved[R_CHECK] = check_of(rec->reserved);
  return DOS_ERR_NO_MORE_FILES;
}

int label_entry(DosFind* rec, int drive) {
  char label[12];
  int n = dos_volume_label(drive, label);
  if (n <= 0) return DOS_ERR_NO_MORE_FILES;
  rec->attr = DOS_ATTR_VOLUME;
  struct stat st;
  if (stat(drive_host_root(drive), &st) == 0) dos_stamp_from_time(st.st_mtim.tv_sec, &rec->date, &rec->time);
  rec->size = 0;
  // DOS gives a label of more than 8 bytes with a dot after the eighth.
  int k = 0;
  for (int i = 0; i < n; i++) {
    if (i == 8) rec->name[k++] = '.';
    rec->name[k++] = label[i];
  }
  rec->name[k] = 0;
  set_state(rec->reserved, STATE_LABEL_DONE);
  rec->reserved[R_FLAGS] &= FLAG_ALL_WILD;
  if (all_wild(rec->reserved)) memset(rec->reserved + R_PATTERN, 0, 8);
  rec->reserved[R_CHECK] = check_of(rec->reserved);
  return 0;
}

// Whether the directory can be searched: its owner's bits say so where
// they grant both (no call); anything else is asked of the system.
bool searchable(const std::string& dir, const struct stat* st) {
  static const uid_t uid = getuid();
  if (st && S_ISDIR(st->st_mode) && st->st_uid == uid && (st->st_mode & (S_IRUSR | S_IXUSR)) == (S_IRUSR | S_IXUSR)) return true;
  return access(dir.c_str(), R_OK | X_OK) == 0;
}

// The search of host directory dir (pattern in 8+3 form) from its first
// entry; known: a stat of dir just taken, or null.
int search_in(DosFind* rec, const std::string& dir, int drive, bool is_root, const char* pattern, uint8_t attr,
              const ListingPtr& names, const struct stat* known) {
  stamp_cache_reset();
  exact_sizes.erase(rec);
  uint8_t* rv = rec->reserved;
  rv[0] = kMagic;
  rv[R_DRIVE] = (uint8_t)drive;
  rv[R_MASK] = attr;
  bool wild = memcmp(pattern, "???????????", 11) == 0;
  rv[R_FLAGS] = wild ? FLAG_ALL_WILD : 0;
  if (!wild) memcpy(rv + R_PATTERN, pattern, 11);
  if (attr & DOS_ATTR_VOLUME) {
    uint32_t id = dir_id_for(dir, drive, nullptr);
    memcpy(rv + R_ID, &id, 4);
    if (is_root && label_entry(rec, drive) == 0) return 0;
    if (attr == DOS_ATTR_VOLUME) return DOS_ERR_NO_MORE_FILES;
  }
  SearchPtr l;
  // A name without wildcards needs its one entry only (the copy engine's
  // namesake test asks that for every file it copies).
  bool one = memchr(pattern, '?', 11) == nullptr;
  // A directory that can be listed but not searched (no x) would look
  // empty: every entry's stat fails.  Said as what it is.
  if (!one && !searchable(dir, known)) return dos_error_from_errno(errno, drive, DOS_ERR_PATH_NOT_FOUND);
  int err = 0;
  if (names) listing_search_in(names, &l, one ? pattern : nullptr);
  else err = listing_search(dir, &l, one ? pattern : nullptr, known);
  if (err) return dos_error_from_errno(err, drive, DOS_ERR_PATH_NOT_FOUND);
  uint32_t id = dir_id_for(dir, drive, l->names.get());
  memcpy(rv + R_ID, &id, 4);
  if (!one) {
    keep_listing(id, l);
    seen_record(l->names);
  }
  return next_from(rec, *l, nullptr);
}

}  // namespace

void dos_set_dta(void* p) { dta = p ? p : default_dta; }
void* dos_get_dta() { return dta; }

int dos_find_first(const char* path, uint8_t attr, DosFind* rec) {
  if (!rec) rec = (DosFind*)dta;
  else dta = rec;
  memset(rec, 0, sizeof *rec);
  Resolved r;
  int err = dos_resolve(path, RESOLVE_PATTERN, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  char pattern[11];
  pattern11(r.pattern, pattern);
  return dos_fail(search_in(rec, r.host, r.drive, r.is_root, pattern, attr, r.listing, r.have_st ? &r.st : nullptr));
}

int dos_find_first_below(const DosFind* parent, const char* path, uint8_t attr, DosFind* rec) {
  // The directory the parent search returned last, straight from that
  // search's listing: no walk from the root to reach it again.
  const uint8_t* pr = parent->reserved;
  std::string host;
  int drive = 0;
  struct stat st;
  bool have_st = false;
  if (pr[0] == kMagic && pr[R_CHECK] == check_of(pr) && state_of(pr) == STATE_AFTER_NAME &&
      (parent->attr & DOS_ATTR_DIRECTORY) && !(pr[R_FLAGS] & FLAG_LINK)) {
    uint32_t id;
    memcpy(&id, pr + R_ID, 4);
    char name11[11];
    if (id < dirs.size() && dirs[id].listing && name11_from_component(parent->name, strlen(parent->name), name11)) {
      const SearchListing& s = *dirs[id].listing;
      int i = listing_find11(*s.names, name11);
      if (i >= (int)s.first && i < (int)s.last) {
        const EntryMeta& m = s.meta[(size_t)i - s.first];
        if (m.state == META_READ && (m.attr & DOS_ATTR_DIRECTORY) && !m.is_link) {
          host = host_join(dirs[id].host, s.names->entries[(size_t)i].host);
          drive = dirs[id].drive;
          // Its lstat, taken as the parent's search reached it, is as good
          // as a stat now (no link: the same); one taken ahead may be old.
          if (!m.ahead) {
            stat_from_meta(m, &st);
            have_st = true;
          }
        }
      }
    }
  }
  if (host.empty() || (!have_st && (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))))
    return dos_find_first(path, attr, rec);
  if (!rec) rec = (DosFind*)dta;
  else dta = rec;
  memset(rec, 0, sizeof *rec);
  char pattern[11];
  memset(pattern, '?', 11);
  return dos_fail(search_in(rec, host, drive, false, pattern, attr, nullptr, &st));
}

int dos_find_next(DosFind* rec) {
  if (!rec) rec = (DosFind*)dta;
  if (rec->reserved[0] != kMagic || rec->reserved[R_CHECK] != check_of(rec->reserved))
    return dos_fail(DOS_ERR_NO_MORE_FILES);
  uint8_t state = state_of(rec->reserved);
  if (state == STATE_END) return dos_fail(DOS_ERR_NO_MORE_FILES);
  uint32_t id;
  memcpy(&id, rec->reserved + R_ID, 4);
  if (id >= dirs.size()) return dos_fail(DOS_ERR_NO_MORE_FILES);
  uint8_t mask = rec->reserved[R_MASK];
  if (mask == DOS_ATTR_VOLUME) return dos_fail(DOS_ERR_NO_MORE_FILES);
  SearchDir& d = dirs[id];
  char pattern[11];
  pattern_of(rec->reserved, pattern);
  if (!memchr(pattern, '?', 11)) return dos_fail(DOS_ERR_NO_MORE_FILES);  // one name: found already
  SearchPtr l = d.listing;
  if (!l) {
    int err = listing_search(d.host, &l);
    if (err) return dos_fail(dos_error_from_errno(err, d.drive, DOS_ERR_NO_MORE_FILES));
    keep_listing(id, l);
  } else {
    d.used = ++use_clock;
  }
  char after[11];
  const char* from = nullptr;
  if (state == STATE_AFTER_NAME) {
    if (!name11_from_component(rec->name, strlen(rec->name), after)) return dos_fail(DOS_ERR_NO_MORE_FILES);
    from = after;
  }
  return dos_fail(next_from(rec, *l, from));
}

int dos_names_taken(const char* dir, const char* names, int n, uint8_t* taken) {
  char path[DOS_PATH_MAX + 8];
  if (snprintf(path, sizeof path, "%s\\*.*", dir) >= (int)sizeof path) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  Resolved r;
  int err = dos_resolve(path, RESOLVE_PATTERN, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  ListingPtr l = r.listing;
  if (!l && (err = listing_names(r.host, &l, r.have_st ? &r.st : nullptr)) != 0)
    return dos_fail(dos_error_from_errno(err, r.drive, DOS_ERR_PATH_NOT_FOUND));
  for (int i = 0; i < n; i++) {
    const char* name = names + (size_t)i * DOS_NAME_SLOT;
    char name11[11];
    // A name without an 8.3 form is taken as taken: its own search decides.
    taken[i] = !name11_from_component(name, strnlen(name, DOS_NAME_SLOT), name11) || listing_find11(*l, name11) >= 0;
  }
  return dos_fail(0);
}

void dos_find_only_directories(DosFind* rec) {
  if (!rec) rec = (DosFind*)dta;
  uint8_t* r = rec->reserved;
  if (r[0] != kMagic || r[R_CHECK] != check_of(r)) return;
  r[R_MASK] |= DOS_ATTR_ONLY_DIRS;
  r[R_CHECK] = check_of(r);
}

uint64_t dos_find_size(const DosFind* rec) {
  const uint8_t* r = rec->reserved;
  if (!(r[R_FLAGS] & FLAG_HUGE)) return rec->size;
  if (all_wild(r)) {
    uint64_t size;
    memcpy(&size, r + R_PATTERN, 8);
    return size;
  }
  auto it = exact_sizes.find(rec);
  return it != exact_sizes.end() ? it->second : rec->size;
}

const char* dos_find_host_name() { return last_host.c_str(); }

DosFileId dos_find_identity() { return last_id; }

int dos_find_is_link(const DosFind* rec) { return (rec->reserved[R_FLAGS] & FLAG_LINK) ? 1 : 0; }

