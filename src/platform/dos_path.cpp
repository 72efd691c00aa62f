// DOS paths to host paths, component by component.  Each component is
// looked up among the DOS names of the host directory it is in (so an
// alias and a plain name both find their host entry); ".." is taken
// logically and stops at the drive's root; a symbolic link on the way is
// followed only when its target lies inside the drive's root.
#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cerrno>

#include "platform/arena.h"
#include "platform/dos_internal.h"
#include "platform/drives.h"
#include "platform/sjis.h"

int (*dos_critical_hook)(int drive, int code) = nullptr;
int dos_last_error = 0;

namespace {

// Without an emulated DOS memory (tools, some tests) the current
// directories live here.
char local_cds[26][81];
uint8_t local_drive = 0;

// Splits on '\' and '/', stepping over double-byte characters.
void split_components(const char* s, std::vector<std::string>* out) {
  size_t start = 0, i = 0;
  for (; s[i]; i++) {
    uint8_t b = (uint8_t)s[i];
    if (is_sjis_lead(b) && s[i + 1]) {
      i++;
    } else if (b == '\\' || b == '/') {
      if (i > start) out->emplace_back(s + start, i - start);
      start = i + 1;
    }
  }
  if (i > start) out->emplace_back(s + start, i - start);
}

// Looks a component up in a listing: a DOS name the program has seen
// there means the entry it was seen for (deleting ~1 must not turn the
// old ~2 into a ~1 that the next call deletes too); otherwise the DOS name
// as the directory gives it now, unless that entry was seen under another
// name; else the Shift JIS host name exactly (a long name typed or kept).
int find_component(const Listing& l, const std::string& comp) {
  char name11[11];
  if (name11_from_component(comp.data(), comp.size(), name11)) {
    std::string host;
    int seen = -1;
    if (const int how = seen_host(l, name11, &host, &seen)) return how == 2 ? seen : listing_find_host(l, host);
    int i = listing_find11(l, name11);
    char seen_as[11];
    if (i >= 0 && seen_name_of(l, l.entries[i].host, seen_as) && memcmp(seen_as, name11, 11) != 0) return -1;
    if (i >= 0) return i;
  }
  if (!listing_may_hold_sjis(l, comp)) return -1;  // a new name: no need to look through all
  for (size_t i = 0; i < l.entries.size(); i++)
    if (l.entries[i].sjis == comp) return (int)i;
  return -1;
}

bool has_wildcards(const std::string& s) {
  for (size_t i = 0; i < s.size(); i++) {
    if (is_sjis_lead((uint8_t)s[i])) { i++; continue; }
    if (s[i] == '*' || s[i] == '?') return true;
  }
  return false;
}

// A new name must be a name: no controls, wildcards or forbidden bytes.
bool usable_new_name(const std::string& s) {
  if (s == "." || s == "..") return false;
  for (size_t i = 0; i < s.size(); i++) {
    uint8_t b = (uint8_t)s[i];
    if (is_sjis_lead(b) && i + 1 < s.size()) { i++; continue; }
    if (b < 0x20 || b == 0x7F || strchr("\\/:*?<>|\"", b)) return false;
  }
  return true;
}

}  // namespace

std::string host_join(const std::string& dir, const std::string& name) {
  // One allocation: every path walk and listing joins names.
  std::string out;
  const bool root = dir == "/";
  out.reserve((root ? 0 : dir.size()) + 1 + name.size());
  if (!root) out += dir;
  out += '/';
  out += name;
  return out;
}

bool host_inside(const std::string& path, const std::string& root) {
  if (root == "/") return path[0] == '/';
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

char* cds_path(int drive) {
  if (drive < 0 || drive >= 26) return nullptr;
  if (arena_base()) return (char*)dos_cds(drive);
  char* c = local_cds[drive];
  if (!c[0]) {
    c[0] = (char)('A' + drive);
    c[1] = ':';
    c[2] = '\\';
  }
  return c;
}

uint8_t* current_drive_byte() { return arena_base() ? dos_current_drive() : &local_drive; }

int dos_fail(int code) {
  dos_last_error = code;
  return code;
}

static int critical(int drive, int code) {
  if (dos_critical_hook) dos_critical_hook(drive, code);
  return 19 + code;
}

int dos_error_from_errno(int err, int drive, int missing) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return drive_ready(drive) ? missing : DOS_ERR_NOT_READY;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DOS_ERR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EEXIST: case ENOTEMPTY: case EISDIR: case EBUSY:
    case ETXTBSY: case EINVAL: case EMLINK: return DOS_ERR_ACCESS_DENIED;
    case EMFILE: case ENFILE: return DOS_ERR_TOO_MANY_OPEN;
    case EBADF: return DOS_ERR_INVALID_HANDLE;
    case ENOMEM: return DOS_ERR_NO_MEMORY;
    case EXDEV: return DOS_ERR_NOT_SAME_DEVICE;
    case EROFS: return critical(drive, DOS_CRIT_WRITE_PROTECTED);
    case EIO: return critical(drive, DOS_CRIT_SEEK);
    case ENXIO: case ENODEV: case ENOMEDIUM: return critical(drive, DOS_CRIT_NOT_READY);
    default: return DOS_ERR_ACCESS_DENIED;
  }
}

// The drive's host directory must be there; a missing one is a removable
// medium taken out: "not ready".  Returns 1 when ready.
int drive_ready(int drive, struct stat* out) {
  const char* root = drive_host_root(drive);
  if (!root) return 0;
  struct stat st;
  if (stat(root, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (out) *out = st;
    return 1;
  }
  if (errno == EIO) critical(drive, DOS_CRIT_SEEK);
  else critical(drive, DOS_CRIT_NOT_READY);
  return 0;
}

namespace {

// One level of a walk: its host path, its DOS name, its entry.
struct Level {
  std::string host;
  std::string dos;
  HostEntry entry;
};

// The directories walks ended in lately, remembered by the components that
// led there: a walk through one again starts from it when every listing
// it went through is still the same and watched, the watches have
// reported nothing and no mount came or went, so that it ends where the
// walk from the drive's root would.  Walks through a link, "." or ".."
// are never remembered.
constexpr int kPrefixes = 16;
struct Prefix {
  bool used = false;
  int drive = 0;
  uint64_t epoch = 0;
  uint64_t last_use = 0;
  std::string root;
  std::string key;   // the components, each ended by a NUL
  // Where they lead: the directory, its parent, its entry there, its
  // canonical DOS path ("A:" for the root), how deep it lies.
  std::string host;
  std::string parent;
  HostEntry entry;
  std::string dos;
  size_t depth = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  struct Step {
    const Listing* listing;  // compared, never followed
    uint64_t serial;
  };
  std::vector<Step> chain;  // the listing each component was found in
  uint64_t leaves = UINT64_MAX;  // the cache's leaves when the chain was last found in it
};
Prefix prefixes[kPrefixes];
uint64_t prefix_clock = 0;
uint64_t prefix_hits = 0;

bool prefix_valid(Prefix& p) {
  if (p.epoch != names_epoch()) return false;
  if (p.leaves != listing_cache_leaves()) {
    for (const Prefix::Step& s : p.chain)
      if (!listing_in_cache(s.listing)) return false;
    p.leaves = listing_cache_leaves();
  }
  // Still cached, so still there to be looked at.
  for (const Prefix::Step& s : p.chain)
    if (!listing_unchanged(*s.listing, s.serial)) return false;
  return true;
}

const Prefix* prefix_find(int drive, const std::string& root, const std::string& key) {
  for (Prefix& p : prefixes) {
    if (!p.used || p.drive != drive || p.key != key || p.root != root) continue;
    names_poll();
    if (!prefix_valid(p)) {
      p = Prefix();
      return nullptr;
    }
    p.last_use = ++prefix_clock;
    prefix_hits++;
    return &p;
  }
  return nullptr;
}

void prefix_store(int drive, const std::string& root, const std::string& key, const std::string& host,
                  const struct stat& st, const std::vector<Level>& levels, const std::vector<ListingPtr>& chain,
                  const std::string& dos) {
  Prefix p;
  p.epoch = names_epoch();
  for (const ListingPtr& l : chain) {
    if (!listing_keep_watched(*l)) return;
    p.chain.push_back({l.get(), l->serial});
  }
  // Setting watches has looked at the watch: anything it found counts.
  if (!prefix_valid(p)) return;
  p.used = true;
  p.drive = drive;
  p.last_use = ++prefix_clock;
  p.root = root;
  p.key = key;
  p.host = host;
  p.dev = st.st_dev;
  p.ino = st.st_ino;
  p.depth = levels.size();
  p.parent = levels.size() > 1 ? levels[levels.size() - 2].host : root;
  if (!levels.empty()) p.entry = levels.back().entry;
  p.dos = dos;
  Prefix* slot = &prefixes[0];
  for (Prefix& q : prefixes) {
    if (q.used && q.drive == drive && q.key == key && q.root == root) {
      slot = &q;
      break;
    }
    if (!q.used || (slot->used && q.last_use < slot->last_use)) slot = &q;
  }
  *slot = std::move(p);
}

}  // namespace

uint64_t resolve_remembered_walks() { return prefix_hits; }

int dos_resolve(const char* dos_path, int flags, Resolved* r) {
  *r = Resolved();
  if (!dos_path) return DOS_ERR_PATH_NOT_FOUND;
  const char* p = dos_path;
  int drive = *current_drive_byte();
  if (p[0] && p[1] == ':') {
    uint8_t letter = (uint8_t)p[0];
    if (letter >= 'a' && letter <= 'z') letter -= 32;
    if (letter < 'A' || letter > 'Z') return DOS_ERR_PATH_NOT_FOUND;
    drive = letter - 'A';
    p += 2;
  }
  if (drive >= drive_map_count()) return DOS_ERR_INVALID_DRIVE;
  r->drive = drive;
  r->root = drive_host_root(drive);

  std::vector<std::string> comps;
  comps.reserve(8);
  if (*p != '\\' && *p != '/') split_components(cds_path(drive) + 3, &comps);
  split_components(p, &comps);
  std::string pattern;
  if (flags & RESOLVE_PATTERN) {
    if (comps.empty() || comps.back() == "." || comps.back() == "..") {
      pattern = "*.*";
    } else {
      pattern = comps.back();
      comps.pop_back();
    }
  }
  // The directories before the final component (all of them for a
  // pattern) may come from a remembered walk.
  const size_t prefix_n = (flags & RESOLVE_PATTERN) ? comps.size() : comps.empty() ? 0 : comps.size() - 1;
  bool rememberable = true;
  std::string key;
  for (size_t k = 0; k < prefix_n && rememberable; k++) {
    if (comps[k] == "." || comps[k] == ".." || has_wildcards(comps[k])) rememberable = false;
    key += comps[k];
    key += '\0';
  }
  // A final "." or ".." would step back into the remembered part.
  const bool dotted_final = prefix_n < comps.size() && (comps.back() == "." || comps.back() == "..");
  const Prefix* known = rememberable && !dotted_final ? prefix_find(drive, r->root, key) : nullptr;

  // Logical walk: each level keeps its host path and its DOS name; the
  // levels below `known`, when the walk starts there.
  std::vector<Level> levels;
  std::string dir = known ? known->host : r->root;
  // The stat of the directory the walk stands in, while it has one: each
  // listing is validated with it instead of a stat of its own.
  struct stat dir_st;
  bool have_st = false;
  // From a remembered walk the directory is known (dev, ino), not stat'ed.
  bool vouched = known != nullptr;
  size_t k = 0;
  if (known) {
    k = prefix_n;
  } else {
    if (!drive_ready(drive, &dir_st)) return DOS_ERR_NOT_READY;
    have_st = true;
  }
  std::vector<ListingPtr> chain;  // while the walk may be remembered
  bool through_link = false;
  bool last_exists = true;  // false only for a new final name, which ends the walk
  auto remember = [&] {
    if (known || !rememberable || through_link) return;
    std::string dos(1, (char)('A' + drive));
    dos += ':';
    for (const Level& lv : levels) dos += "\\" + lv.dos;
    prefix_store(drive, r->root, key, dir, dir_st, levels, chain, dos);
  };
  for (; k < comps.size(); k++) {
    const std::string& comp = comps[k];
    bool final = k + 1 == comps.size() && !(flags & RESOLVE_PATTERN);
    if (final) r->leaf_dos = comp;
    if (k == prefix_n) remember();
    if (comp == "." || comp == "..") {
      if (comp == ".." && !levels.empty()) levels.pop_back();
      if (comp == "..") dir = levels.empty() ? r->root : levels.back().host;
      have_st = have_st && comp == ".";
      continue;
    }
    ListingPtr l;
    int err = 0;
    if (!vouched || !listing_watched(dir, known->dev, known->ino, &l))
      err = listing_names(dir, &l, have_st ? &dir_st : nullptr);
    vouched = false;
    have_st = false;
    if (err) return dos_error_from_errno(err, drive, DOS_ERR_PATH_NOT_FOUND);
    int i = has_wildcards(comp) ? -1 : find_component(*l, comp);
    if (i < 0) {
      if (!final || has_wildcards(comp) || !usable_new_name(comp)) return final ? DOS_ERR_FILE_NOT_FOUND
                                                                              : DOS_ERR_PATH_NOT_FOUND;
      std::string host = utf8_from_sjis(comp);
      if (host.size() > NAME_MAX) return DOS_ERR_PATH_NOT_FOUND;
      r->listing = l;
      last_exists = false;
      r->parent = dir;
      r->leaf = host;
      r->host = host_join(dir, host);
      char dotted[13];
      char name11[11];
      if (name11_from_component(comp.data(), comp.size(), name11)) dotted_from11(name11, dotted);
      else snprintf(dotted, sizeof dotted, "%.12s", comp.c_str());
      levels.push_back({r->host, dotted, HostEntry()});
      break;
    }
    if (k < prefix_n) chain.push_back(l);
    if (final) r->listing = l;
    const HostEntry& e = l->entries[i];
    std::string host = host_join(dir, e.host);
    if (final && (flags & RESOLVE_TRUST_REGULAR) && e.dtype == DT_REG) {
      char dotted[13];
      dotted_from11(e.dos11, dotted);
      last_exists = true;
      levels.push_back({std::move(host), dotted, e});
      break;
    }
    struct stat lst;
    if (lstat(host.c_str(), &lst) != 0) return dos_error_from_errno(errno, drive, final ? DOS_ERR_FILE_NOT_FOUND : DOS_ERR_PATH_NOT_FOUND);
    bool link = S_ISLNK(lst.st_mode);
    if (link) through_link = true;
    bool follow = !final || (flags & RESOLVE_FOLLOW);
    if (link && follow) {
      char real[PATH_MAX];
      if (!realpath(host.c_str(), real)) return final ? DOS_ERR_FILE_NOT_FOUND : DOS_ERR_PATH_NOT_FOUND;
      // It is there, but may not be entered: not "not found", which would
      // make the program drop it from its tree.
      if (!host_inside(real, r->root)) return DOS_ERR_ACCESS_DENIED;
    }
    if (!final) {
      // lstat has told a plain entry's type already; a link is asked through.
      struct stat st = lst;
      if ((link && stat(host.c_str(), &st) != 0) || !S_ISDIR(st.st_mode)) return DOS_ERR_PATH_NOT_FOUND;
      dir_st = st;
      have_st = true;
    } else if (!link) {
      dir_st = lst;
      have_st = true;
    }
    char dotted[13];
    dotted_from11(e.dos11, dotted);
    // parent, leaf and host are taken from the levels once the walk ends.
    last_exists = true;
    dir = host;
    levels.push_back({std::move(host), dotted, e});
  }
  if (k == prefix_n && prefix_n == comps.size()) remember();
  const size_t depth = (known ? known->depth : 0) + levels.size();
  if (depth == 0) {
    r->is_root = true;
    r->exists = true;
    r->host = r->root;
    r->parent = r->root;
    r->leaf.clear();
  } else {
    r->exists = last_exists;
    if (last_exists && !levels.empty()) {
      r->parent = levels.size() > 1 ? levels[levels.size() - 2].host : known ? known->host : r->root;
      r->entry = std::move(levels.back().entry);
      r->host = std::move(levels.back().host);
    } else if (last_exists) {
      r->entry = known->entry;
      r->parent = known->parent;
      r->host = known->host;
    }
    if (last_exists) r->leaf = r->entry.host;
  }
  // Known only while the walk ended where host is (not after a new name).
  if (last_exists && have_st) {
    r->have_st = true;
    r->st = dir_st;
  }
  // A pattern's directory from a remembered walk: its names as its watch
  // vouches for them, else a stat for the listing to be checked with.
  if ((flags & RESOLVE_PATTERN) && vouched && !listing_watched(dir, known->dev, known->ino, &r->listing)) {
    if (stat(dir.c_str(), &r->st) != 0) return dos_error_from_errno(errno, drive, DOS_ERR_PATH_NOT_FOUND);
    r->have_st = true;
  }
  r->pattern = std::move(pattern);
  if (!(flags & RESOLVE_DOS_PATH)) return 0;
  r->dos_path.reserve((known ? known->dos.size() : 2) + 1 + 13 * levels.size());
  if (known) {
    r->dos_path = known->dos;
  } else {
    r->dos_path = std::string(1, (char)('A' + drive));
    r->dos_path += ':';
  }
  if (depth == 0) r->dos_path += '\\';
  for (const Level& lv : levels) {
    r->dos_path += '\\';
    r->dos_path += lv.dos;
  }
  return 0;
}

int dos_link_kind(const char* dos_path) {
  Resolved r;
  if (dos_resolve(dos_path, 0, &r) != 0 || !r.exists || r.is_root) return DOS_NOT_LINK;
  struct stat lst;
  if (lstat(r.host.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return DOS_NOT_LINK;
  char real[PATH_MAX];
  if (!realpath(r.host.c_str(), real) || !host_inside(real, r.root)) return DOS_LINK_OUTSIDE;
  return DOS_LINK_INSIDE;
}

int dos_host_path(const char* dos_path, char* host, size_t size, int* drive) {
  Resolved r;
  int err = dos_resolve(dos_path, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err);
  if (r.host.size() + 1 > size) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  memcpy(host, r.host.c_str(), r.host.size() + 1);
  if (drive) *drive = r.drive;
  return 0;
}

int dos_path_from_host(const char* host, char* dos, size_t size) {
  char real[PATH_MAX];
  const char* path = realpath(host, real) ? real : host;
  const char* rest = nullptr;
  int drive = drive_of_host_path(path, &rest);
  if (drive < 0) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  std::string out = std::string(1, (char)('A' + drive)) + ":";
  std::string dir = drive_host_root(drive);
  std::vector<std::string> parts;
  std::string cur;
  for (const char* q = rest;; q++) {
    if (*q == '/' || *q == 0) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
      if (!*q) break;
    } else {
      cur += *q;
    }
  }
  for (const std::string& part : parts) {
    ListingPtr l;
    if (listing_names(dir, &l) != 0) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
    int i = listing_find_host(*l, part);
    if (i < 0) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
    char dotted[13];
    dotted_from11(l->entries[i].dos11, dotted);
    out += "\\";
    out += dotted;
    dir = host_join(dir, part);
  }
  if (parts.empty()) out += "\\";
  if (out.size() + 1 > size) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  memcpy(dos, out.c_str(), out.size() + 1);
  return 0;
}

int dos_name_in(const char* dos_dir, const char* host_name, char* dos_name) {
  Resolved r;
  int err = dos_resolve(dos_dir, RESOLVE_FOLLOW, &r);
  if (err) return dos_fail(err == DOS_ERR_FILE_NOT_FOUND ? DOS_ERR_PATH_NOT_FOUND : err);
  if (!r.exists) return dos_fail(DOS_ERR_PATH_NOT_FOUND);
  ListingPtr l;
  if (int e = listing_names(r.host, &l, r.have_st ? &r.st : nullptr))
    return dos_fail(dos_error_from_errno(e, r.drive, DOS_ERR_PATH_NOT_FOUND));
  // Mostly the host name is its own DOS name: found by it without the
  // index by host names, which every change of the names makes again.
  char name11[11];
  int i = -1;
  if (name11_from_component(host_name, strlen(host_name), name11)) {
    i = listing_find11(*l, name11);
    if (i >= 0 && l->entries[(size_t)i].host != host_name) i = -1;
  }
  if (i < 0) i = listing_find_host(*l, host_name);
  if (i < 0) return dos_fail(DOS_ERR_FILE_NOT_FOUND);
  dotted_from11(l->entries[(size_t)i].dos11, dos_name);
  return dos_fail(0);
}

void dos_reset_directories() {
  for (int d = 0; d < 26; d++) {
    char* c = cds_path(d);
    if (!c) continue;
    memset(c, 0, 67);
    c[0] = (char)('A' + d);
    c[1] = ':';
    c[2] = '\\';
  }
}

int dos_set_start_directory(const char* host_cwd) {
  char dos[DOS_PATH_MAX];
  *current_drive_byte() = 0;
  if (!host_cwd || dos_path_from_host(host_cwd, dos, sizeof dos) != 0) return 0;
  *current_drive_byte() = (uint8_t)(dos[0] - 'A');
  // Too deep for a DOS current directory: its drive's root instead.
  if (strlen(dos) > 66) return 1;
  char* c = cds_path(dos[0] - 'A');
  memset(c, 0, 67);
  memcpy(c, dos, strlen(dos));
  return 1;
}
