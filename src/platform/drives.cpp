// The drive map.  Roots are kept realpath'd when they exist; a root that
// is missing at load time (a removable medium not there) is kept as the
// clean absolute path given, and the DOS layer reports "not ready" for it.
#include "platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

namespace {

struct Drive {
  char root[DRIVE_ROOT_MAX];
  uint8_t type;
};

Drive drives[DRIVE_LETTERS_MAX];
int count = 0;
char error_text[256];
int program_dir_created = 0;

const char* const kTypeNames[] = {"hd", "scsi", "fd640", "fd1m", "ram"};
constexpr int kTypes = 5;

int fail(const char* format, const char* what) {
  snprintf(error_text, sizeof error_text, format, what);
  return 0;
}

// "/a//b/./c/../d/" -> "/a/b/d"; the path must be absolute.
std::string clean_path(const std::string& path) {
  std::string out;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') i++;
    size_t j = i;
    while (j < path.size() && path[j] != '/') j++;
    std::string part = path.substr(i, j - i);
    i = j;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      size_t k = out.rfind('/');
      out.erase(k == std::string::npos ? 0 : k);
      continue;
    }
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

// Directories this load found to exist with no link on their way: a map
// names paths below the same few, and realpath asks about every component.
std::vector<std::string> known_real;

bool is_known_real(const std::string& dir) {
  return std::find(known_real.begin(), known_real.end(), dir) != known_real.end();
}

// realpath(3), asking only about the components below the longest prefix
// found real before.  1: resolved into *out; 0: not there (realpath would
// fail too); -1: for realpath itself (a link, "." or ".." on the way).
int resolve_known(const std::string& path, std::string* out) {
  std::string cur;
  size_t i = 0;
  for (;;) {
    while (i < path.size() && path[i] == '/') i++;
    if (i >= path.size()) break;
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    i = j;
    if (part == "." || part == "..") return -1;
    cur += '/';
    cur += part;
    if (is_known_real(cur)) continue;
    char target[1];
    if (readlink(cur.c_str(), target, sizeof target) >= 0) return -1;
    // EINVAL: there and no link.
    if (errno != EINVAL) return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    known_real.push_back(cur);
  }
  *out = cur.empty() ? "/" : cur;
  return 1;
}

std::string real_or_clean(const std::string& path) {
  std::string real;
  int known = resolve_known(path, &real);
  if (known > 0) return real;
  char buf[PATH_MAX];
  if (known < 0 && realpath(path.c_str(), buf)) return buf;
  return clean_path(path);
}

int add_drive(const std::string& path, uint8_t type) {
  if (count >= DRIVE_LETTERS_MAX) return fail("%s", "too many drives (at most 26 with the program's own)");
  std::string root = real_or_clean(path);
  if (root.size() >= DRIVE_ROOT_MAX) return fail("drive path too long: %s", path.c_str());
  memcpy(drives[count].root, root.c_str(), root.size() + 1);
  drives[count].type = type;
  count++;
  return 1;
}

int type_from_name(const std::string& name) {
  for (int t = 0; t < kTypes; t++)
    if (name == kTypeNames[t]) return t;
  return -1;
}

// One entry of $QVEL_DRIVES: "A=/path" or "A=fd1m:/path".
int parse_entry(const std::string& entry, int letter) {
  if (entry.size() < 3 || entry[1] != '=')
    return fail("QVEL_DRIVES: expected LETTER=PATH, got \"%s\"", entry.c_str());
  char want = (char)('A' + letter);
  char got = (char)toupper((unsigned char)entry[0]);
  if (got != want) {
    snprintf(error_text, sizeof error_text,
             "QVEL_DRIVES: drive %c: where %c: comes next (letters from A: without gaps)", got, want);
    return 0;
  }
  std::string rest = entry.substr(2);
  int type = DRIVE_HD;
  size_t colon = rest.find(':');
  if (!rest.empty() && rest[0] != '/' && colon != std::string::npos) {
    type = type_from_name(rest.substr(0, colon));
    if (type < 0) return fail("QVEL_DRIVES: unknown drive type in \"%s\" (hd, scsi, fd640, fd1m, ram)", entry.c_str());
    rest = rest.substr(colon + 1);
  }
  if (rest.empty() || rest[0] != '/') return fail("QVEL_DRIVES: not an absolute path in \"%s\"", entry.c_str());
  return add_drive(rest, (uint8_t)type);
}

// A directory without entries (a QVEL_HOME made ready but left empty).
// Read straight into a small buffer: the first entry past "." and ".."
// answers it.
bool dir_empty(const std::string& path) {
  int d = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return false;
  alignas(dirent64) char buf[1024];
  bool empty = true;
  ssize_t n;
  while (empty && (n = getdents64(d, buf, sizeof buf)) > 0)
    for (ssize_t at = 0; at < n && empty;) {
      const dirent64* e = reinterpret_cast<const dirent64*>(buf + at);
      empty = !strcmp(e->d_name, ".") || !strcmp(e->d_name, "..");
      at += e->d_reclen;
    }
  close(d);
  return empty;
}

// mkdir -p with 0700 for every directory it makes.
int make_private_dirs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_private_dirs(path.substr(0, slash))) return 0;
  return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

const char* drive_map_error() { return error_text; }

int drive_program_dir_created() { return program_dir_created; }

int drive_map_load(const char* start_cwd) {
  count = 0;
  known_real.clear();
  error_text[0] = 0;
  const char* home = getenv("HOME");
  const char* map = getenv("QVEL_DRIVES");
  if (map && *map) {
    std::string text = map;
    size_t i = 0;
    int letter = 0;
    while (i <= text.size()) {
      size_t j = text.find(';', i);
      if (j == std::string::npos) j = text.size();
      std::string entry = text.substr(i, j - i);
      i = j + 1;
      if (entry.empty()) continue;
      if (!parse_entry(entry, letter++)) {
        count = 0;
        return 0;
      }
    }
    if (count == 0) return fail("%s", "QVEL_DRIVES names no drive");
  } else {
    if (!start_cwd || start_cwd[0] != '/') return fail("%s", "no start directory");
    if (!add_drive(start_cwd, DRIVE_HD)) return 0;
    if (home && home[0] == '/' && !add_drive(home, DRIVE_HD)) return 0;
  }
  if (count >= DRIVE_LETTERS_MAX) {
    count = 0;
    return fail("%s", "too many drives: the program's own needs a letter too");
  }
  std::string own;
  const char* qh = getenv("QVEL_HOME");
  if (qh && *qh) {
    own = qh;
  } else {
    if (!home || home[0] != '/') {
      count = 0;
      return fail("%s", "neither QVEL_HOME nor HOME is set");
    }
    own = std::string(home) + "/.config/qvel";
  }
  if (own[0] != '/') {
    count = 0;
    return fail("QVEL_HOME is not an absolute path: %s", own.c_str());
  }
  own = clean_path(own);
  struct stat st;
  bool exists = stat(own.c_str(), &st) == 0;
  program_dir_created = !exists || (S_ISDIR(st.st_mode) && dir_empty(own));
  if (exists ? !S_ISDIR(st.st_mode) : !make_private_dirs(own)) {
    count = 0;
    return fail("cannot create the program's directory %s", own.c_str());
  }
  if (!add_drive(own, DRIVE_HD)) {
    count = 0;
    return 0;
  }
  return 1;
}

// Text form: "QVD1\n" then one line per drive "<type> <length> <path>\n";
// the length makes any byte of a path safe.
size_t drive_map_serialize(char* buffer, size_t size) {
  std::string out = "QVD1\n";
  for (int d = 0; d < count; d++) {
    out += kTypeNames[drives[d].type];
    out += ' ';
    out += std::to_string(strlen(drives[d].root));
    out += ' ';
    out += drives[d].root;
    out += '\n';
  }
  if (out.size() + 1 > size) return 0;
  memcpy(buffer, out.c_str(), out.size() + 1);
  return out.size();
}

namespace {

// One pass over the text; with `into` null it only checks it.  The number
// of drives, or -1 when the text is not a map.
int parse_map(const char* text, Drive* into) {
  if (!text || strncmp(text, "QVD1\n", 5) != 0) return -1;
  int n = 0;
  const char* p = text + 5;
  while (*p) {
    if (n >= DRIVE_LETTERS_MAX) return -1;
    const char* space = strchr(p, ' ');
    if (!space) return -1;
    int type = type_from_name(std::string(p, space - p));
    if (type < 0) return -1;
    char* end = nullptr;
    unsigned long len = strtoul(space + 1, &end, 10);
    if (end == space + 1 || *end != ' ' || len == 0 || len >= DRIVE_ROOT_MAX) return -1;
    const char* path = end + 1;
    if (strnlen(path, len) < len || path[0] != '/' || path[len] != '\n') return -1;
    if (into) {
      memcpy(into[n].root, path, len);
      into[n].root[len] = 0;
      into[n].type = (uint8_t)type;
    }
    n++;
    p = path + len + 1;
  }
  return n;
}

}  // namespace

int drive_map_parse(const char* text) {
  // Checked whole first, so that a refused text leaves the map alone.
  int n = parse_map(text, nullptr);
  if (n < 2) return 0;  // at least one drive and the program's own
  count = parse_map(text, drives);
  return 1;
}

int drive_map_count() { return count; }
int drive_program_drive() { return count - 1; }

const char* drive_host_root(int drive) {
  return drive >= 0 && drive < count ? drives[drive].root : nullptr;
}

int drive_type(int drive) { return drive >= 0 && drive < count ? drives[drive].type : -1; }

uint8_t drive_daua_code(int drive) {
  if (drive < 0 || drive >= count) return 0;
  static const uint8_t kBase[] = {0x80, 0xA0, 0x70, 0x90, 0xE0};
  int type = drives[drive].type;
  int unit = 0;
  for (int d = 0; d < drive; d++)
    if (drives[d].type == type) unit++;
  return (uint8_t)(kBase[type] + (unit & 0x0F));
}

int drive_of_host_path(const char* host_path, const char** rest) {
  int best = -1;
  size_t best_len = 0;
  size_t n = strlen(host_path);
  for (int d = 0; d < count; d++) {
    size_t len = strlen(drives[d].root);
    bool inside;
    if (len == 1)  // the root directory "/"
      inside = host_path[0] == '/';
    else
      inside = n >= len && memcmp(host_path, drives[d].root, len) == 0 &&
               (host_path[len] == 0 || host_path[len] == '/');
    if (inside && (best < 0 || len > best_len)) {
      best = d;
      best_len = len;
    }
  }
  if (best >= 0 && rest) {
    const char* r = host_path + (best_len == 1 ? 1 : best_len);
    while (*r == '/') r++;
    *rest = r;
  }
  return best;
}
