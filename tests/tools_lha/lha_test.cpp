// The archiver as the pack command runs it: archives made by `lha a` and
// read back by the distribution's lhasa (listed, tested, extracted and
// compared byte for byte); adding to an archive; archives it must leave
// alone.  Member names are Shift JIS: lhasa writes them to the file
// system as they are, so a Japanese name comes back as its Shift JIS
// bytes (which the DOS layer reads as that name).
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The full path of the built program: run() starts it with execv, which does not look in PATH, so
// an lha installed on the host is not picked up by mistake.
const std::string kLha = std::string(QVL_BIN_DIR) + "/lha";

// Goes through PATH from left to right and gives the first executable lhasa. The fallback list is
// used only when PATH is unset; an empty result makes SetUp skip the test.
std::string find_lhasa() {
  const char* path = getenv("PATH");
  std::stringstream ss(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/lhasa").c_str(), X_OK) == 0) return dir + "/lhasa";
  return "";
}

// A file that cannot be opened reads as an empty string, just like an empty file, so a test that
// must tell the two apart has to check for existence itself.
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the next command can read it. An existing file is replaced, and the parent directory must
// already exist.
void write_file(const std::string& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

// Turns a UTF-8 test name into the bytes that extract() finds on disk, so that expected and
// extracted names can be compared as plain strings.
std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  // Room enough in any case: a CP932 character takes at most two bytes and a UTF-8 one at least
  // one.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = (char*)utf8.data();
  char* o = out.data();
  size_t il = utf8.size(), ol = out.size();
  iconv(cd, &in, &il, &o, &ol);
  iconv_close(cd);
  // iconv counts ol down to the bytes left over, so the difference is what it wrote. "ア.txt" has 7
  // bytes in UTF-8 and gets a buffer of 18; 6 are written, ol ends at 12 and the string is cut to
  // 6.
  out.resize(out.size() - ol);
  return out;
}

struct Result {
  // The exit code, or 128 plus the signal number if the command was killed; 127 also stands for a
  // child that could not change directory or start the program.
  int status;
  std::string out;  // stdout and stderr
};

// Runs argv in dir with PATH as given (the tests' own otherwise).
Result run(const std::vector<std::string>& argv, const std::string& dir, const char* path = nullptr) {
  // dir must be an absolute path: the child opens the log after its chdir and the parent reads it
  // from its own directory, and both must mean the same file.
  std::string log = dir + "/.run-log";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    dup2(fd, 2);
    // Set in the child after the fork, so the PATH of the test process, which find_lhasa reads,
    // stays as it was.
    if (path) setenv("PATH", path, 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back((char*)a.c_str());
    // execv finds the end of the arguments by this null pointer. The other pointers lead into
    // argv, which outlives the call.
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only if execv fails. _exit leaves without the exit handlers and without flushing
    // stdio buffers copied from the parent, which would otherwise print test output twice.
    _exit(127);
  }
  int st = 0;
  // The log is read only after the child has ended, when its output is complete.
  waitpid(pid, &st, 0);
  Result r{WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), read_file(log)};
  // Removed before the caller looks at dir: extract() compares the whole directory, and a leftover
  // log would show up there as an extra member.
  unlink(log.c_str());
  return r;
}

// Every regular file and directory below root, relative path -> contents
// ("/" for a directory).
std::map<std::string, std::string> tree(const std::string& root) {
  std::map<std::string, std::string> t;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    // Directories are entered too, so an empty one that gets lost in the archive makes the
    // comparison fail.
    t[rel] = e.is_directory() ? "/" : read_file(e.path().string());
  }
  return t;
}

// Text that compresses like prose and code: words of a small vocabulary
// with the odd number in it.
std::string text_like(size_t n, unsigned seed) {
  static const char* words[] = {"the", "file", "window", "archive", "of", "directory", "mark", "pane",
                                "and", "int", "return", "const", "char*", "{", "}", "\n", "  ", "=", ";"};
  // mt19937 gives the same sequence for a seed on every standard library, and plain remainders
  // keep it so, which the standard distributions would not. A failing case can thus be repeated
  // from its seed.
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += words[rng() % (sizeof words / sizeof *words)];
    s += rng() % 7 == 0 ? std::to_string(rng() % 1000) : " ";
  }
  // The loop stops at or past n, perhaps in the middle of a word, so the surplus is cut to give
  // exactly n bytes.
  s.resize(n);
  return s;
}

// Bytes without any pattern to compress, which the archiver is expected to store as -lh0-; as a
// repeated block they also make matches possible at one known distance only.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = (char)(rng() & 0xFF);
  return s;
}

// Each test gets its own temporary root: src/ is the working directory of the archiver and holds
// inputs and archives, out/ takes what lhasa extracts.
class LhaTest : public ::testing::Test {
 protected:
  std::string root, lhasa;
  void SetUp() override {
    lhasa = find_lhasa();
    // Skips before root is set, so TearDown, which still runs after a skip, finds nothing to
    // remove.
    if (lhasa.empty()) GTEST_SKIP() << "lhasa is not installed (apt-get install lhasa): the archives cannot be read back";
    std::string templ = "/tmp/qvl-lha-XXXXXX";
    // mkdtemp writes the real name over the X characters in place, hence the modifiable buffer.
    // root takes the name only after this has succeeded.
    ASSERT_TRUE(mkdtemp(templ.data()));
    root = templ;
    fs::create_directories(root + "/src");
    fs::create_directories(root + "/out");
  }
  void TearDown() override {
    if (root.empty()) return;
    // With an error code the file system calls report trouble here instead of throwing out of
    // TearDown.
    std::error_code ec;
    // A read-only file extracted under out/ must not stop the removal.
    for (auto& e : fs::recursive_directory_iterator(root, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  std::string src(const std::string& rel) const { return root + "/src/" + rel; }

  // Runs the archiver inside src/, so member and archive names in the arguments are relative to
  // it, as a user would type them.
  Result lha(std::vector<std::string> args) {
    args.insert(args.begin(), kLha);
    return run(args, root + "/src");
  }
  // dir matters for extraction, which writes into the current directory; the archive is therefore
  // passed with its full path.
  Result lhasa_cmd(const std::string& cmd, const std::string& archive, const std::string& dir) {
    return run({lhasa, cmd, archive}, dir);
  }
  // Extracts the archive into a fresh out/<name> and returns its tree.
  std::map<std::string, std::string> extract(const std::string& archive, const std::string& name) {
    std::string dir = root + "/out/" + name;
    fs::create_directories(dir);
    Result r = lhasa_cmd("xq", root + "/src/" + archive, dir);
    EXPECT_EQ(r.status, 0) << r.out;
    return tree(dir);
  }
  // lhasa's count of members ("Total  N files").
  int member_count(const std::string& archive) {
    Result r = lhasa_cmd("l", root + "/src/" + archive, root);
    EXPECT_EQ(r.status, 0) << r.out;
    // Takes the first "Total" in the output, so no member in these tests may have that word in its
    // name.
    size_t at = r.out.find("Total");
    // atoi skips the blanks after the word and stops at the text behind the number. Without a
    // total line the result is -1, which equals no real count.
    return at == std::string::npos ? -1 : atoi(r.out.c_str() + at + 5);
  }
  void expect_tested(const std::string& archive) {
    Result r = lhasa_cmd("t", root + "/src/" + archive, root);
    EXPECT_EQ(r.status, 0) << r.out;
    // Leaving out the first letter matches both "Error" and "error". The text is checked besides
    // the status, so a complaint counts even with exit code 0; member names must contain neither
    // this nor "CRC".
    EXPECT_EQ(r.out.find("rror"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("CRC"), std::string::npos) << r.out;
  }
};

TEST_F(LhaTest, FilesComeBackByteForByteWithStampAndMode) {
  struct Case {
    const char* name;  // UTF-8 host name
    std::string data;
    // Shows the choice the archiver has to make: -lh5- where compression gains something, -lh0-
    // (stored) for empty, random or very short data.
    const char* method;  // as lhasa lists it
  } cases[] = {
      {"readme.txt", read_file(std::string(QVL_SOURCE_DIR) + "/README.md"), "-lh5-"},
      {"text.txt", text_like(3 << 20, 1), "-lh5-"},  // beyond the input buffer and many blocks
      {"binary.bin", read_file(kLha), "-lh5-"},
      {"empty", "", "-lh0-"},
      {"random.bin", random_bytes(1 << 20, 2), "-lh0-"},
      {"zeros.bin", std::string(300000, '\0'), "-lh5-"},  // longest matches, one-symbol tables
      {"abab.txt", [] { std::string s; for (int i = 0; i < 70000; i++) s += (char)('a' + i % 2); return s; }(), "-lh5-"},
      {"name with blanks.txt", "blanks\n", "-lh0-"},
      {"CAPITALS.TXT", "kept in capitals\n", "-lh0-"},
      {"日本語のファイル.txt", text_like(20000, 3), "-lh5-"},
      // Repeats at the far edge of the window: 8191 bytes apart.
      {"far.bin", [] { std::string r = random_bytes(8191, 4); return r + r + r; }(), "-lh5-"},
  };
  std::vector<std::string> args = {"a", "test.lzh"};
  for (const Case& c : cases) {
    write_file(src(c.name), c.data);
    args.push_back(c.name);
  }
  // The first entry is the access time and the second the modification time, the one checked after
  // extraction.
  struct timespec ts[2] = {{1234567890, 0}, {1234567890, 0}};
  utimensat(AT_FDCWD, src("readme.txt").c_str(), ts, 0);
  // Modes are changed only now, after the contents are written, because 0444 would keep an
  // ordinary user from writing the file again.
  chmod(src("text.txt").c_str(), 0444);
  chmod(src("binary.bin").c_str(), 0750);

  Result r = lha(args);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(member_count("test.lzh"), (int)(sizeof cases / sizeof *cases));
  expect_tested("test.lzh");
  // lhasa's rows come in archive order, which is the order of the names;
  // it shows the bytes of a Shift JIS name as '?'.
  Result listing = lhasa_cmd("v", src("test.lzh"), root);
  std::vector<std::string> rows;
  std::stringstream lines(listing.out);
  std::string line;
  // Counts the dashed lines. Rows between the first and the second are members; the column titles
  // before and the totals after are passed over.
  int rules = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("----", 0) == 0)
      rules++;
    else if (rules == 1)
      rows.push_back(line);
  }
  // Fatal on a mismatch, because the loop below pairs rows[i] with cases[i] by position.
  ASSERT_EQ(rows.size(), sizeof cases / sizeof *cases) << listing.out;
  auto out = extract("test.lzh", "all");
  for (size_t i = 0; i < rows.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string stored = sjis(c.name);
    // Checked before out[stored], since operator[] would quietly create an empty entry and a
    // missing empty file would seem to be there.
    ASSERT_TRUE(out.count(stored)) << "not extracted";
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of contents, as
    // EXPECT_EQ would.
    EXPECT_TRUE(out[stored] == c.data) << "contents differ";
    EXPECT_NE(rows[i].find(c.method), std::string::npos) << rows[i];
  }
  struct stat st;
  ASSERT_EQ(stat((root + "/out/all/readme.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1234567890);
  ASSERT_EQ(stat((root + "/out/all/text.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  ASSERT_EQ(stat((root + "/out/all/binary.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // Text is really compressed.
  EXPECT_LT(fs::file_size(src("test.lzh")), (3u << 20) / 2 + (2u << 20));
}

TEST_F(LhaTest, ResponseFileWith300Names) {
  std::string list;
  std::map<std::string, std::string> want;
  // The three name forms take turns: with a blank, in Japanese, and plain without extension. Sizes
  // run from 100 to 100 + 299 * 37 = 11163 bytes.
  for (int i = 0; i < 300; i++) {
    std::string name = i % 3 == 0 ? "file " + std::to_string(i) + ".txt"
                       : i % 3 == 1 ? "ファイル" + std::to_string(i) + ".dat"
                                    : "f" + std::to_string(i);
    std::string data = text_like(100 + i * 37, (unsigned)i);
    write_file(src(name), data);
    // Keyed by the Shift JIS name, as the extracted file will be called.
    want[sjis(name)] = data;
    list += name + (i % 2 ? "\r\n" : "\n");  // both line ends
  }
  // Leaves an empty line at the end of the list, which must not be taken for a name: the status
  // has to be 0 and the count 300.
  list += "\n";
  write_file(root + "/names.lst", list);
  Result r = lha({"a", "many.lzh", "@" + root + "/names.lst"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(member_count("many.lzh"), 300);
  expect_tested("many.lzh");
  EXPECT_TRUE(extract("many.lzh", "many") == want);
}

TEST_F(LhaTest, DirectoryTreeWithD1) {
  fs::create_directories(src("tree/sub/深い"));
  fs::create_directories(src("tree/empty"));
  fs::create_directories(src("tree/.hidden"));
  write_file(src("tree/a.txt"), "a\n");
  write_file(src("tree/sub/b b.txt"), text_like(50000, 5));
  write_file(src("tree/sub/深い/c.txt"), "c\n");
  write_file(src("tree/.hidden/h"), "h\n");
  write_file(src("top.txt"), "top\n");
  Result r = lha({"a", "-d1", "tree.lzh", "tree", "top.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  expect_tested("tree.lzh");
  std::map<std::string, std::string> want;
  for (auto& [rel, data] : tree(src("tree"))) {
    std::string p;
    // Each part of the path is converted by itself and joined again with '/', so "sub/b b.txt"
    // grows from "sub" to the full name.
    for (auto& part : fs::path(rel)) p += (p.empty() ? "" : "/") + sjis(part.string());
    want["tree/" + p] = data;
  }
  // tree() lists what is below its root but not the root itself, so the top directory is added by
  // hand.
  want["tree"] = "/";
  want["top.txt"] = "top\n";
  EXPECT_TRUE(extract("tree.lzh", "tree") == want);
  // Directories are members of their own: 5 directories, 4 files below them and top.txt make 10.
  EXPECT_EQ(member_count("tree.lzh"), (int)want.size());
  // Without -d1 a directory is not taken: said, and nothing else lost.
  r = lha({"a", "plain.lzh", "tree", "top.txt"});
  // Status 1 means that something was left out but the archive was still made, here with top.txt
  // alone; the refusals in the other tests end with 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("tree: a directory"), std::string::npos) << r.out;
  EXPECT_EQ(member_count("plain.lzh"), 1);
}

TEST_F(LhaTest, AddingReplacesSameNamesAndKeepsTheRest) {
  write_file(src("a.txt"), "old a\n");
  write_file(src("b.txt"), text_like(30000, 6));
  write_file(src("ア.txt"), "katakana\n");
  ASSERT_EQ(lha({"a", "arc.lzh", "a.txt", "b.txt", "ア.txt"}).status, 0);
  write_file(src("a.txt"), "new a, longer than before\n");
  write_file(src("c.txt"), "c\n");
  // The contents are kept here and the file is then deleted, so the b.txt extracted later can only
  // come from the member already in the archive.
  std::string b = read_file(src("b.txt"));
  fs::remove(src("b.txt"));
  write_file(src("ア.txt"), "katakana again\n");
  Result r = lha({"a", "arc", "a.txt", "c.txt", "ア.txt"});  // .lzh supplied
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists(src("arc")));
  // Three members were there; two are replaced, not doubled, and c.txt is new, which makes four.
  EXPECT_EQ(member_count("arc.lzh"), 4);
  expect_tested("arc.lzh");
  auto out = extract("arc.lzh", "arc");
  EXPECT_EQ(out["a.txt"], "new a, longer than before\n");
  EXPECT_TRUE(out["b.txt"] == b);
  EXPECT_EQ(out["c.txt"], "c\n");
  EXPECT_EQ(out[sjis("ア.txt")], "katakana again\n");
}

// Archives of other writers, with level-0 and level-1 headers: read,
// their members kept byte for byte, one of them replaced.
void put16(std::string* s, unsigned v) {
  *s += (char)(v & 0xFF);
  *s += (char)(v >> 8);
}
// Low half first, and put16 writes the low byte first, so 0x12345678 becomes 78 56 34 12.
void put32(std::string* s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
// The CRC-16 of the LZH format: start value 0, lowest bit first, polynomial 0xA001. The single
// byte 01 gives C0C1, and empty data gives 0.
uint16_t crc16(const std::string& d) {
  uint16_t c = 0;
  for (unsigned char b : d) {
    c ^= b;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (uint16_t)((c >> 1) ^ 0xA001) : (uint16_t)(c >> 1);
  }
  return c;
}
// A stored member with a level-0 or level-1 header; level 1 puts `dir`
// into an extended header.
std::string old_member(int level, const std::string& name, const std::string& dir, const std::string& data) {
  std::string ext;
  if (level == 1 && !dir.empty()) {
    // Extended header type 2 holds the directory, with FF in place of the path separator. The
    // 16-bit zero after it says that no further extended header follows.
    ext += (char)2;
    ext += dir + "\xFF";
    put16(&ext, 0);
  }
  std::string h = "-lh0-";
  // At level 1 this size covers the extended headers as well as the data. For "sub" and ten bytes
  // of data, ext is 1 + 4 + 2 = 7 bytes, so 17 goes here and 10 into the next field.
  put32(&h, (uint32_t)(data.size() + ext.size()));
  put32(&h, (uint32_t)data.size());
  put32(&h, (uint32_t)((44u << 25) | (1u << 21) | (2u << 16) | (12u << 11)));  // 2024-01-02 12:00
  h += (char)0x20;
  h += (char)level;
  h += (char)name.size();
  h += name;
  put16(&h, crc16(data));
  if (level == 1) {
    h += 'M';
    // The size of the first extended header, counting its type byte and its closing size field: 7
    // for "sub", 0 for none.
    put16(&h, ext.empty() ? 0 : (unsigned)ext.size());
  }
  unsigned char sum = 0;
  for (unsigned char b : h) sum = (unsigned char)(sum + b);
  // The size byte and the checksum leave out these first two bytes themselves. With an 8-letter
  // name the size is 30 at level 0 and 33 at level 1; extended headers and data are not part of
  // it.
  return std::string(1, (char)h.size()) + (char)sum + h + ext + data;
}

TEST_F(LhaTest, ArchivesWithOlderHeaderLevelsAreKept) {
  std::string arc = old_member(0, "OLD0.TXT", "", "level zero\n") +
                    old_member(1, "old1.txt", "sub", "level one\n") + std::string(1, '\0');
  write_file(src("old.lzh"), arc);
  // Proves the handmade archive readable before the archiver touches it, so a later failure is not
  // the fault of old_member.
  ASSERT_EQ(member_count("old.lzh"), 2);  // what lhasa makes of them
  write_file(src("OLD0.TXT"), "replaced\n");
  write_file(src("new.txt"), "new\n");
  Result r = lha({"a", "old.lzh", "new.txt", "OLD0.TXT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(member_count("old.lzh"), 3);
  expect_tested("old.lzh");
  std::string now = read_file(src("old.lzh"));
  // Built again from the same arguments, which gives the same bytes, header and checksum included,
  // to search for in the new archive.
  std::string kept = old_member(1, "old1.txt", "sub", "level one\n");
  EXPECT_NE(now.find(kept), std::string::npos) << "the level-1 member is not kept byte for byte";
  auto out = extract("old.lzh", "old");
  EXPECT_EQ(out["OLD0.TXT"], "replaced\n");
  EXPECT_EQ(out["sub/old1.txt"], "level one\n");
  EXPECT_EQ(out["new.txt"], "new\n");
}

TEST_F(LhaTest, DamagedOrForeignArchivesAreLeftAlone) {
  write_file(src("x.txt"), text_like(5000, 7));
  ASSERT_EQ(lha({"a", "good.lzh", "x.txt"}).status, 0);
  std::string good = read_file(src("good.lzh"));
  std::string header_hit = good;
  header_hit[33] ^= 0x01;  // a byte of the first name: the header CRC no longer matches
  struct Case {
    const char* name;
    std::string bytes;
    // A piece of the message that must appear, so each archive is refused for its own reason and
    // not merely refused.
    const char* says;
  } cases[] = {
      {"text.lzh", "just some text, no archive\n", "not an LZH archive"},
      {"zip.lzh", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(40, 'z'), "not an LZH archive"},
      {"cut.lzh", good.substr(0, good.size() - 40), "damaged"},
      {"header.lzh", header_hit, "CRC"},
      {"tail.lzh", good + "trailing bytes", "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(src(c.name), c.bytes);
    // x.txt itself could be added without trouble, so the refusal can only come from the archive.
    Result r = lha({"a", c.name, "x.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("nothing changed"), std::string::npos) << r.out;
    EXPECT_TRUE(read_file(src(c.name)) == c.bytes);
  }
  // Nothing but the archives is left in the directory.
  for (auto& e : fs::directory_iterator(root + "/src"))
    EXPECT_EQ(e.path().filename().string().rfind(".lha-", 0), std::string::npos) << e.path();
}

// Tells a name that is skipped (status 1, the others added) from a call that makes no archive
// (status 2). "./here.txt" counts as the same name as "here.txt", so naming it three ways gives
// one member.
TEST_F(LhaTest, NamesThatCannotBeAdded) {
  write_file(src("here.txt"), "here\n");
  fs::create_directories(src("d"));
  struct Case {
    std::vector<std::string> names;
    int status;
    int members;  // -1: no archive made
    const char* says;
  } cases[] = {
      {{"here.txt", "missing.txt"}, 1, 1, "missing.txt: No such file"},
      {{"missing.txt"}, 2, -1, "nothing to add"},
      {{"d/../here.txt"}, 2, -1, "'..'"},
      {{"here.txt", "here.txt", "./here.txt"}, 0, 1, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new archive for each case, n0.lzh onwards, so the count of one is not mixed with members
    // of the last.
    std::string archive = "n" + std::to_string(n++) + ".lzh";
    SCOPED_TRACE(archive);
    std::vector<std::string> args = {"a", archive};
    args.insert(args.end(), c.names.begin(), c.names.end());
    Result r = lha(args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    if (c.members < 0)
      EXPECT_FALSE(fs::exists(src(archive)));
    else
      EXPECT_EQ(member_count(archive), c.members);
  }
  EXPECT_EQ(lha({"a", "only.lzh"}).status, 2);
  // An unknown option is refused before an archive is made, although the file named is there.
  EXPECT_EQ(lha({"a", "-x", "o.lzh", "here.txt"}).status, 2);
  EXPECT_FALSE(fs::exists(src("o.lzh")));
}

TEST_F(LhaTest, OtherCommandsGoToTheDistributionsLha) {
  write_file(src("here.txt"), "here\n");
  ASSERT_EQ(lha({"a", "p.lzh", "here.txt"}).status, 0);
  Result r = lha({"l", "p.lzh"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("here.txt"), std::string::npos) << r.out;
  fs::create_directories(root + "/out/x");
  // Calls run() directly, since lha() works in src/ and the extracted file has to land in another
  // directory to be told from the original.
  r = run({kLha, "xq", root + "/src/p.lzh"}, root + "/out/x");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(root + "/out/x/here.txt"), "here\n");
  // Without it: a clear message, never this program again.
  std::string empty_path = root + "/out";
  // This PATH names an existing directory that holds only x/, so no lhasa can be found there; the
  // archiver itself still starts, by its full path.
  r = run({kLha, "l", "p.lzh"}, root + "/src", empty_path.c_str());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("lhasa"), std::string::npos) << r.out;
}

}  // namespace
