// lha a [-d1] ARCHIVE NAMES... | @LISTFILE
// Adds files (and with -d1 directories with everything below them) to an
// LZH archive, replacing members of the same name and keeping the rest.
// The archive is written beside itself and renamed over it, so it is
// either the old one or the complete new one.  Every other command goes
// to the distribution's lha.
//
// Exit status: 0 done; 1 done, but some names were skipped (each told on
// stderr); 2 nothing changed (bad arguments, a damaged or foreign
// archive, a write error).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/lha/lha.h"

namespace {

// One thing to add. write_item() later compares the device and inode in st, taken when the name
// was collected, with the file it opens. written without added means the attempt failed, so an old
// member of that name is kept.
struct Item {
  std::string host;  // where the file is, as given or found
  std::string key;   // the member's path in Shift JIS; a directory ends in '/'
  struct stat st;
  bool dir;
  bool written;  // tried
  bool added;    // and in the archive
};

// Kept in the order the names were collected, which is also the order in which new members are
// appended. item_by_key holds indexes, not pointers, because the vector moves its elements as it
// grows.
std::vector<Item> items;
std::map<std::string, size_t> item_by_key;
// Becomes 1 with the first warn() and is never set back. add_command() returns it only after the
// new archive is in place; the paths that change nothing return 2 whatever it holds.
int status = 0;
// Set only when the archive already exists, and before the names are walked, so that add_item()
// can recognise the archive inside a directory being added. The two ids below mean nothing while
// this is false.
bool have_archive_id = false;
dev_t archive_dev;
ino_t archive_ino;

void warn(const std::string& name, const char* what) {
  fprintf(stderr, "lha: %s: %s\n", name.c_str(), what);
  status = 1;
}

void usage(FILE* out) {
  fprintf(out,
          "usage: lha a [-d1] ARCHIVE NAME... | @LISTFILE\n"
          "  a        add files to ARCHIVE (.lzh added when the name has no extension),\n"
          "           replacing members of the same name\n"
          "  -d1      add directories with everything below them\n"
          "  @FILE    read the names from FILE, one a line\n"
          "Every other command (l, v, t, x, e, ...) is passed to the distribution's lha\n"
          "(the lhasa package).\n");
}

// The distribution's lha: the first lhasa or lha on PATH (absolute
// entries only) that is not this program.
int pass_through(char** argv) {
  char self[PATH_MAX];
  if (!realpath("/proc/self/exe", self)) self[0] = 0;
  const char* path = getenv("PATH");
  std::string p = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  // The whole PATH is searched for lhasa before lha is looked for at all, so an lhasa in the last
  // directory wins over an lha in the first.
  for (const char* cand : {"lhasa", "lha"}) {
    size_t start = 0;
    // The bound is <= so that the loop ends by start passing the size: "/usr/bin:/bin" has 13
    // characters, its entries start at 0 and 9, and the next start is 14.
    while (start <= p.size()) {
      size_t end = p.find(':', start);
      if (end == std::string::npos) end = p.size();
      std::string dir = p.substr(start, end - start);
      start = end + 1;
      if (dir.empty() || dir[0] != '/') continue;
      std::string full = dir + "/" + cand;
      char real[PATH_MAX];
      if (access(full.c_str(), X_OK) != 0 || !realpath(full.c_str(), real)) continue;
      // Both sides are resolved paths, so a symbolic link to this program is recognised too.
      // Without the test the program would start itself again and again.
      if (strcmp(real, self) == 0) continue;
      argv[0] = (char*)cand;
      // Returns only on failure, and then the search goes on with the next directory or name.
      execv(full.c_str(), argv);
    }
  }
  fprintf(stderr,
          "lha: '%s' is done by the distribution's lha, which is not installed "
          "(Debian: apt-get install lhasa)\n",
          argv[1]);
  return 2;
}

// Builds the DOS attribute byte in layers: directory (0x10) or archive (0x20) first, then the
// stored attribute, then read-only and dot-name bits on top, so the last two hold whatever the
// stored attribute says.
uint8_t dos_attributes(const std::string& host, const struct stat& st, const std::string& last) {
  bool dir = S_ISDIR(st.st_mode);
  uint8_t a = dir ? 0x10 : 0x20;
  // System and archive as the DOS layer keeps them (Samba's attribute).
  char buf[32];
  ssize_t n = getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = 0;
    unsigned v = (unsigned)strtoul(buf, nullptr, 16);
    // Only system (0x04) and archive (0x20) are taken over, and both are replaced, not merged: a
    // file starting as 0x20 with a stored "0x4" gives 0x04, its archive bit cleared.
    a = (uint8_t)((a & ~0x24) | (v & 0x24));
  }
  if (!(st.st_mode & S_IWUSR)) a |= 0x01;
  if (!last.empty() && last[0] == '.') a |= 0x06;
  return a;
}

// The one place that fills items and item_by_key, which keeps each key unique. The first item to
// claim a key keeps it.
void add_item(const std::string& host, const std::string& key, const struct stat& st) {
  if (have_archive_id && st.st_dev == archive_dev && st.st_ino == archive_ino) {
    warn(host, "the archive itself is not added");
    return;
  }
  auto found = item_by_key.find(key);
  if (found != item_by_key.end()) {
    const Item& other = items[found->second];
    // Same key and same inode, as when both "a" and "./a" are given: dropped without a warning, so
    // the exit status stays 0.
    if (other.st.st_dev == st.st_dev && other.st.st_ino == st.st_ino) return;  // named twice
    warn(host, ("has the same name in the archive as " + other.host + "; skipped").c_str());
    return;
  }
  item_by_key[key] = items.size();
  items.push_back(Item{host, key, st, S_ISDIR(st.st_mode), false, false});
}

// key must end in '/', since child keys are made by plain appending. The directory goes in ahead
// of its contents, and it stays in even when it cannot be opened for reading.
void add_tree(const std::string& host, const std::string& key, const struct stat& st) {
  add_item(host, key, st);
  DIR* d = opendir(host.c_str());
  if (!d) {
    warn(host, strerror(errno));
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  // The names are collected and the directory closed before descending, so a deep tree does not
  // hold one open directory per level. Sorting makes the member order independent of what
  // readdir() returns.
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string child = host + "/" + n;
    std::string child_key = key + lha_sjis_name(n);
    struct stat cs;
    // lstat(), so that a link shows up as a link; for a link to a regular file cs is then
    // overwritten with the target's data, which is what the item records.
    if (lstat(child.c_str(), &cs) != 0) {
      warn(child, strerror(errno));
      continue;
    }
    if (S_ISLNK(cs.st_mode)) {
      // A link to a file gives the file; links to directories are not
      // followed, so no walk can loop or leave the tree.
      if (stat(child.c_str(), &cs) != 0 || !S_ISREG(cs.st_mode)) {
        warn(child, "a symbolic link, not followed");
        continue;
      }
    }
    if (S_ISDIR(cs.st_mode))
      add_tree(child, child_key + "/", cs);
    else if (S_ISREG(cs.st_mode))
      add_item(child, child_key, cs);
    else
      warn(child, "not a regular file; skipped");
  }
}

// Turns one given name into items. "./src//a.txt" gets the key "src/a.txt" and "/etc/x" gets
// "etc/x", while host stays as given so the file can still be opened.
void add_name(const std::string& given, bool recurse) {
  // The member path: the name's components without '.', never '..' or
  // a leading '/', so extraction stays below where it happens.
  std::string key;
  size_t start = 0;
  while (start <= given.size()) {
    size_t end = given.find('/', start);
    if (end == std::string::npos) end = given.size();
    std::string c = given.substr(start, end - start);
    start = end + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      warn(given, "names with '..' are not stored; skipped");
      return;
    }
    if (!key.empty()) key += '/';
    key += lha_sjis_name(c);
  }
  struct stat st;
  // stat() follows links, so a link named outright stands for its target, even a directory;
  // add_tree() treats the links it finds differently.
  if (stat(given.c_str(), &st) != 0) {
    warn(given, strerror(errno));
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    if (!recurse) {
      warn(given, "a directory; -d1 adds directories with their contents");
      return;
    }
    if (key.empty()) {
      // "." or "/": its contents, each under its own name.
      DIR* d = opendir(given.c_str());
      if (!d) {
        warn(given, strerror(errno));
        return;
      }
      std::vector<std::string> names;
      while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
      closedir(d);
      std::sort(names.begin(), names.end());
      std::string prefix = given.back() == '/' ? given : given + "/";
      // Going back through add_name() gives each entry its own key: "." becomes "./a", whose key
      // is "a".
      for (const std::string& n : names) add_name(prefix + n, true);
      return;
    }
    add_tree(given, key + "/", st);
  } else if (S_ISREG(st.st_mode)) {
    add_item(given, key, st);
  } else {
    warn(given, "not a regular file; skipped");
  }
}

// Appends to names only after the whole file has been read, so a failure leaves the list
// untouched. The lines are taken literally: one that begins with '@' is a name, not another list.
bool read_list(const char* path, std::vector<std::string>* names) {
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat() check then
  // refuses whatever is not a regular file.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fprintf(stderr, "lha: @%s: %s\n", path, fd < 0 ? strerror(errno) : "not a regular file");
    if (fd >= 0) close(fd);
    return false;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fprintf(stderr, "lha: @%s: %s\n", path, strerror(errno));
      close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, (size_t)n);
  }
  close(fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Lists with CR LF line ends work as well. Empty lines are skipped, and the last line needs no
    // newline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names->push_back(line);
  }
  return true;
}

// Stays 0 when the failure was not recorded here, for example when copy_range() cannot read the
// old archive; add_command() then reports EIO.
int write_errno;  // why the archive could not be written

bool write_all(int fd, const void* p, size_t n) {
  const char* c = (const char*)p;
  while (n) {
    ssize_t w = write(fd, c, n);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a full disk, since retrying it could loop forever. Short writes
    // simply continue with the rest.
    if (w <= 0) {
      write_errno = w < 0 ? errno : ENOSPC;
      return false;
    }
    c += w;
    n -= (size_t)w;
  }
  return true;
}

// Copies n bytes at off of in to the end of out.
bool copy_range(int in, uint64_t off, uint64_t n, int out) {
  static char buf[1 << 16];
  while (n) {
    size_t want = n < sizeof buf ? (size_t)n : sizeof buf;
    ssize_t r = pread(in, buf, want, (off_t)off);
    if (r < 0 && errno == EINTR) continue;
    // End of file before n bytes is a failure too: the old archive has become shorter than when
    // its members were read, and a cut member must not be copied.
    if (r <= 0 || !write_all(out, buf, (size_t)r)) return false;
    off += (uint64_t)r;
    n -= (uint64_t)r;
  }
  return true;
}

// Appends the item to the archive being written at *end.  A file that
// cannot be read (or changed into something else since it was named) is
// skipped and the archive left as before the call; false then.  A write
// error on the archive sets *fatal.
bool write_item(Item& it, int out, uint64_t* end, bool* fatal) {
  LhaMeta m;
  m.path = it.key;
  // The header time is an unsigned 32-bit count of seconds, so times before 1970 become 0 and
  // times beyond the range become the largest value.
  m.mtime = it.st.st_mtime < 0 ? 0 : it.st.st_mtime > 0xFFFFFFFFLL ? 0xFFFFFFFFu : (uint32_t)it.st.st_mtime;
  std::string last = it.host.substr(it.host.rfind('/') == std::string::npos ? 0 : it.host.rfind('/') + 1);
  m.dos_attr = dos_attributes(it.host, it.st, last);
  m.unix_mode = (uint16_t)((it.st.st_mode & 0777) | (it.dir ? 040000 : 0100000));
  uint64_t hdr_at = *end;
  if (it.dir) {
    std::string h = lha_header(m, "-lhd-", 0, 0, 0);
    if (!write_all(out, h.data(), h.size())) {
      *fatal = true;
      return false;
    }
    *end += h.size();
    printf("%s - directory\n", it.host.c_str());
    return true;
  }
  // The path may by now name a FIFO or a terminal. These flags keep the open from blocking or
  // taking a controlling terminal, and the inode check below then refuses it.
  int in = open(it.host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st;
  if (in < 0 || fstat(in, &st) != 0) {
    warn(it.host, strerror(errno));
    if (in >= 0) close(in);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_dev != it.st.st_dev || st.st_ino != it.st.st_ino) {
    warn(it.host, "changed since it was named; skipped");
    close(in);
    return false;
  }
  if ((uint64_t)st.st_size > 0xFFFFFFFFull) {
    warn(it.host, "4 GiB or larger, more than an LZH member holds; skipped");
    close(in);
    return false;
  }
  // A placeholder with zero sizes and CRC, overwritten at the end when the real values are known.
  // The final header must have exactly this length, because the data starts right behind it at
  // data_at.
  std::string h = lha_header(m, "-lh5-", 0, 0, 0);
  uint64_t data_at = hdr_at + h.size();
  // Takes back everything since hdr_at. *end has not moved yet, so file length, write position and
  // *end agree again and the next member can follow. If that fails, the archive cannot go on.
  auto undo = [&]() {
    close(in);
    if (ftruncate(out, (off_t)hdr_at) != 0 || lseek(out, (off_t)hdr_at, SEEK_SET) < 0) *fatal = true;
    return false;
  };
  if (!write_all(out, h.data(), h.size())) {
    *fatal = true;
    return undo();
  }
  Lh5Result r;
  lh5_compress(in, out, &r);
  if (r.err) {
    // A read error is the file's; a write error is the archive's.
    if (lseek(out, 0, SEEK_CUR) != (off_t)(data_at + r.out_bytes)) {
      *fatal = true;
      write_errno = r.err;
    }
    warn(it.host, strerror(r.err));
    return undo();
  }
  // The compressor's byte count must match the real write position, as packed and *end are
  // computed from it.
  if ((off_t)(data_at + r.out_bytes) != lseek(out, 0, SEEK_CUR)) {
    *fatal = true;
    return undo();
  }
  const char* method = "-lh5-";
  uint64_t packed = r.out_bytes, original = r.in_bytes;
  uint16_t crc = r.crc;
  // The size check before only saw the file as it was at opening; it may have grown during
  // compression.
  if (r.in_bytes > 0xFFFFFFFFull) {
    warn(it.host, "grew beyond 4 GiB while read; skipped");
    return undo();
  }
  // An empty file always comes here, as no output is smaller than 0 bytes. Past this test a
  // compressed member is smaller than its original, so its packed size fits in 32 bits too.
  if (r.out_bytes >= r.in_bytes) {
    // Not smaller: stored as it is.
    method = "-lh0-";
    if (ftruncate(out, (off_t)data_at) != 0 || lseek(out, (off_t)data_at, SEEK_SET) < 0) {
      *fatal = true;
      return undo();
    }
    static uint8_t buf[1 << 16];
    // Sizes and CRC are counted afresh, because this second reading may see different contents
    // from the first. original doubles as the read offset, starting at 0.
    packed = original = 0;
    crc = 0;
    for (;;) {
      ssize_t n = pread(in, buf, sizeof buf, (off_t)original);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        warn(it.host, strerror(errno));
        return undo();
      }
      if (n == 0) break;
      if (original + (uint64_t)n > 0xFFFFFFFFull) {
        warn(it.host, "grew beyond 4 GiB while read; skipped");
        return undo();
      }
      if (!write_all(out, buf, (size_t)n)) {
        *fatal = true;
        return undo();
      }
      crc = lha_crc16(crc, buf, (size_t)n);
      original += (uint64_t)n;
    }
    packed = original;
  }
  close(in);
  h = lha_header(m, method, (uint32_t)packed, (uint32_t)original, crc);
  // pwrite() leaves the write position behind the data, where the next member goes. No undo is
  // needed on failure, since fatal makes add_command() delete the whole temporary file.
  if (pwrite(out, h.data(), h.size(), (off_t)hdr_at) != (ssize_t)h.size()) {
    *fatal = true;
    return false;
  }
  *end = data_at + packed;
  // Guards the division for empty files. The figure is the packed share of the original: 250 bytes
  // from 1000 print as 25.0%.
  if (original)
    printf("%s - %s %.1f%%\n", it.host.c_str(), method[3] == '5' ? "frozen" : "stored",
           100.0 * (double)packed / (double)original);
  else
    printf("%s - stored\n", it.host.c_str());
  return true;
}

// Runs in a fixed order: read the old archive, collect the items, write a temporary file, rename
// it. Until the rename the existing archive is only read, so each earlier exit can just drop the
// temporary file.
int add_command(int argc, char** argv) {
  bool recurse = false;
  int i = 2;
  // Switches end at the first argument without a leading '-'; later ones are taken as names. Of
  // several -d switches the last one counts.
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (strcmp(argv[i], "-d1") == 0 || strcmp(argv[i], "-d") == 0) {
      recurse = true;
    } else if (strcmp(argv[i], "-d0") == 0) {
      recurse = false;
    } else {
      fprintf(stderr, "lha: unknown switch %s\n", argv[i]);
      usage(stderr);
      return 2;
    }
  }
  if (i >= argc) {
    usage(stderr);
    return 2;
  }
  std::string archive = argv[i++];
  size_t slash = archive.rfind('/');
  std::string base = archive.substr(slash == std::string::npos ? 0 : slash + 1);
  if (base.empty()) {
    fprintf(stderr, "lha: %s: no archive name\n", archive.c_str());
    return 2;
  }
  // Only the last component is searched, so "v1.2/backup" becomes "v1.2/backup.lzh".
  if (base.find('.') == std::string::npos) archive += ".lzh";

  std::vector<std::string> names;
  for (; i < argc; i++) {
    // A lone "@" is an ordinary name.
    if (argv[i][0] == '@' && argv[i][1]) {
      if (!read_list(argv[i] + 1, &names)) return 2;
    } else {
      names.push_back(argv[i]);
    }
  }
  if (names.empty()) {
    fprintf(stderr, "lha: no files to add\n");
    return 2;
  }

  // The existing archive is read whole before anything is written.
  std::string target = archive;
  int old_fd = -1;
  std::vector<LhaOldMember> old;
  struct stat ast;
  mode_t mode;
  if (stat(archive.c_str(), &ast) == 0) {
    char real[PATH_MAX];
    if (!realpath(archive.c_str(), real)) {
      fprintf(stderr, "lha: %s: %s\n", archive.c_str(), strerror(errno));
      return 2;
    }
    // The resolved path makes the final rename replace the file behind a symbolic link, not the
    // link itself.
    target = real;
    if (!S_ISREG(ast.st_mode)) {
      fprintf(stderr, "lha: %s: not a regular file; nothing changed\n", archive.c_str());
      return 2;
    }
    old_fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (old_fd < 0) {
      fprintf(stderr, "lha: %s: %s\n", archive.c_str(), strerror(errno));
      return 2;
    }
    std::string why;
    if (!lha_read_members(old_fd, (uint64_t)ast.st_size, &old, &why)) {
      fprintf(stderr, "lha: %s: %s; nothing changed\n", archive.c_str(), why.c_str());
      close(old_fd);
      return 2;
    }
    have_archive_id = true;
    archive_dev = ast.st_dev;
    archive_ino = ast.st_ino;
    mode = ast.st_mode & 07777;
  } else if (errno != ENOENT) {
    fprintf(stderr, "lha: %s: %s\n", archive.c_str(), strerror(errno));
    return 2;
  } else {
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives a
    // new archive mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  for (const std::string& n : names) add_name(n, recurse);
  if (items.empty()) {
    fprintf(stderr, "lha: nothing to add; %s not changed\n", archive.c_str());
    if (old_fd >= 0) close(old_fd);
    return 2;
  }

  size_t tslash = target.rfind('/');
  // In the target's own directory, because rename() cannot cross file systems. It is created only
  // after all names have been collected, so the walk cannot pick it up.
  std::string tmp = (tslash == std::string::npos ? std::string(".") : target.substr(0, tslash)) + "/.lha-XXXXXX";
  std::vector<char> tmpl(tmp.begin(), tmp.end());
  tmpl.push_back(0);
  int out = mkostemp(tmpl.data(), O_CLOEXEC);
  if (out < 0) {
    fprintf(stderr, "lha: %s: %s\n", tmp.c_str(), strerror(errno));
    if (old_fd >= 0) close(old_fd);
    return 2;
  }
  tmp = tmpl.data();
  uint64_t end = 0;
  bool fatal = false;
  int added = 0;
  // Old members in their order, each replaced by the new member of the
  // same name where there is one; then the new members.
  for (const LhaOldMember& o : old) {
    if (fatal) break;
    auto f = item_by_key.find(o.path);
    // Suppose the archive holds A, B, A and a new A is given: the first A is replaced in its
    // place, B is copied and the second A is dropped. If the new A cannot be read, control falls
    // through to the copy and both old ones stay.
    if (f != item_by_key.end() && !items[f->second].written) {
      Item& it = items[f->second];
      it.written = true;
      if (write_item(it, out, &end, &fatal)) {
        it.added = true;
        added++;
        continue;
      }
      if (fatal) break;
    } else if (f != item_by_key.end() && items[f->second].added) {
      continue;  // a second old member of that name: replaced too
    }
    if (!copy_range(old_fd, o.offset, o.length, out)) {
      fatal = true;
      break;
    }
    end += o.length;
  }
  for (Item& it : items) {
    if (fatal) break;
    // Already tried in the loop above, whether it succeeded or not; a failed file is not tried
    // twice.
    if (it.written) continue;
    it.written = true;
    if (write_item(it, out, &end, &fatal)) {
      it.added = true;
      added++;
    }
  }
  // A zero byte where the next header would start marks the end of an LZH archive.
  uint8_t zero = 0;
  if (!fatal && !write_all(out, &zero, 1)) fatal = true;
  // mkostemp() creates the file for its owner alone, hence the fchmod(). The fsync() comes before
  // the rename so that the archive's name never points to data that is not yet on disk.
  if (!fatal && (fchmod(out, mode) != 0 || fsync(out) != 0)) {
    fatal = true;
    write_errno = errno;
  }
  // Some file systems report a write error only at close, so it counts as well; an earlier error
  // keeps its own errno.
  if (close(out) != 0 && !fatal) {
    fatal = true;
    write_errno = errno;
  }
  if (old_fd >= 0) close(old_fd);
  if (fatal) {
    fprintf(stderr, "lha: %s: cannot write the archive (%s); nothing changed\n", archive.c_str(),
            strerror(write_errno ? write_errno : EIO));
    unlink(tmp.c_str());
    return 2;
  }
  // Every item failed, so the temporary file holds nothing new and the old archive is left in
  // place.
  if (added == 0) {
    fprintf(stderr, "lha: nothing added; %s not changed\n", archive.c_str());
    unlink(tmp.c_str());
    return 2;
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    fprintf(stderr, "lha: %s: %s; nothing changed\n", archive.c_str(), strerror(errno));
    unlink(tmp.c_str());
    return 2;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(stderr);
    return 2;
  }
  if (strcmp(argv[1], "--help") == 0) {
    usage(stdout);
    return 0;
  }
  if (strcmp(argv[1], "a") == 0 || strcmp(argv[1], "A") == 0) return add_command(argc, argv);
  return pass_through(argv);
}
