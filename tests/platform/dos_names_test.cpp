// Host names in DOS form, resolution both ways, and the same names in
// another process.
#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "platform/dos_test_fixture.h"
#include "platform/sjis.h"

namespace {

std::string name11(const char* n11) { return std::string(n11, 11); }

// "ABC.TXT" -> "ABC     TXT"
std::string padded(const std::string& dotted) {
  std::string out(11, ' ');
  size_t dot = dotted.find('.');
  std::string base = dotted.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : dotted.substr(dot + 1);
  out.replace(0, base.size(), base);
  out.replace(8, ext.size(), ext);
  return out;
}

std::map<std::string, std::string> aliases(const std::vector<std::string>& hosts) {
  std::vector<const char*> p;
  for (const std::string& h : hosts) p.push_back(h.c_str());
  std::vector<char[11]> out(hosts.size());
  dos_alias_names(p.data(), (int)p.size(), out.data());
  std::map<std::string, std::string> m;
  for (size_t i = 0; i < hosts.size(); i++) m[hosts[i]] = name11(out[i]);
  return m;
}

struct Listed {
  std::string name;
  uint8_t attr;
};

std::vector<Listed> list_dir(const char* pattern, uint8_t attr = 0x16) {
  std::vector<Listed> out;
  DosFind rec;
  for (int rc = dos_find_first(pattern, attr, &rec); rc == 0; rc = dos_find_next(&rec))
    out.push_back({rec.name, rec.attr});
  return out;
}

bool forbidden_byte(uint8_t c) {
  return c <= 0x20 || c == 0x7F || strchr("\\/,+=|;:*?<>\"[]%", c) != nullptr;
}

}  // namespace

// One table of host names and the DOS names they get, all in one directory
// (so the collisions are real).
TEST(DosNames, TableOfForms) {
  struct Case {
    std::string host;
    std::string dos;
  };
  const Case cases[] = {
      {"notes.txt", "NOTES.TXT"},            // lower case: upper-cased, plain
      {"README.TXT", "README.TXT"},          // already upper case keeps the plain form
      {"Readme.txt", "README~1.TXT"},        // its namesakes get aliases, in host
      {"readme.txt", "README~2.TXT"},        // byte order
      {"Makefile", "MAKEFILE"},              // no upper-case one: the smallest keeps it
      {"makefile", "MAKEFI~1"},
      {"My Report 2026.docx", "MYREPO~1.DOC"},
      {"longfilename.txt", "LONGFI~2.TXT"},  // ~1 is taken by a real name
      {"LONGFI~1.TXT", "LONGFI~1.TXT"},      // a name that looks like an alias is plain
      {".bashrc", "BASHRC~1"},               // leading dot
      {"a+b=c.txt", "A_B_C~1.TXT"},          // forbidden characters
      {"50%.txt", "50_~1.TXT"},              // '%' is a command placeholder
      {"x.tar.gz", "XTAR~1.GZ"},             // a second dot
      {"name.", "NAME~1"},                   // a trailing dot
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", SJ("日本語") + std::string(".TXT")},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D.txt",
       SJ("日本語") + std::string("~1.TXT")},
      {"na\xC3\xAFve.txt", "NA_VE~1.TXT"},   // no CP932 form for the i with diaeresis
      {"\x83\x5C.TXT", "\x83\x5C.TXT"},      // not UTF-8 but Shift JIS: kept byte for byte
      {"\xFF\xFE", "__~1"},                  // neither
      {"tab\tname", "TAB_NA~1"},
  };
  std::vector<std::string> hosts;
  for (const Case& c : cases) hosts.push_back(c.host);
  auto got = aliases(hosts);
  for (const Case& c : cases) EXPECT_EQ(got[c.host], padded(c.dos)) << c.host;
}

TEST(DosNames, PureFunctionOfTheSet) {
  std::vector<std::string> hosts = {"Makefile", "makefile", "MAKEFILE.bak", "Long Name One.txt",
                                    "Long Name Two.txt", "long name one.TXT", ".git", ".gitignore"};
  auto first = aliases(hosts);
  std::mt19937 rng(7);
  for (int round = 0; round < 20; round++) {
    std::shuffle(hosts.begin(), hosts.end(), rng);
    EXPECT_EQ(aliases(hosts), first);
  }
}

// Random nasty names: every DOS name unique, a valid 8+3 form, and free of
// the bytes DOS names and the tree file cannot carry.
TEST(DosNames, AliasesAreUniqueAndClean) {
  std::mt19937 rng(42);
  const std::string alphabet[] = {"a", "A", "b", "B", ".", " ", "%", "+", "=", ":", "~", "1", "\x01",
                                  "\xE3\x81\x82", "\xC3\xA9", "\xF0\x9F\x98\x80", "\x83\x5C", "\xFF", "_", "-"};
  std::vector<std::string> hosts;
  std::set<std::string> seen;
  while (hosts.size() < 600) {
    std::string h;
    int len = 1 + (int)(rng() % 14);
    for (int i = 0; i < len; i++) h += alphabet[rng() % (sizeof alphabet / sizeof alphabet[0])];
    if (h == "." || h == ".." || !seen.insert(h).second) continue;
    hosts.push_back(h);
  }
  auto got = aliases(hosts);
  std::set<std::string> names;
  for (auto& [host, n11] : got) {
    EXPECT_TRUE(names.insert(n11).second) << "duplicate " << n11;
    EXPECT_NE(n11[0], ' ') << host;
    for (int i = 0; i < 11; i++) {
      uint8_t c = (uint8_t)n11[i];
      if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
        ASSERT_NE(i, 7) << "double-byte character split: " << host;
        ASSERT_NE(i, 10) << "double-byte character split: " << host;
        i++;
        continue;
      }
      if (c == ' ') continue;
      EXPECT_FALSE(forbidden_byte(c)) << "byte " << (int)c << " in the name of " << host;
    }
  }
}

class DosPaths : public DosTemp {};

TEST_F(DosPaths, ListingOrderAndResolutionRoundTrip) {
  const std::vector<std::string> hosts = {"zeta.txt", "Alpha.TXT", "My Report 2026.docx",
                                          "\xE6\x97\xA5\xE6\x9C\xAC.txt", ".hidden", "b"};
  for (const std::string& h : hosts) write_file(at(h), h);
  mkdir(at("Sub Dir").c_str(), 0755);
  write_file(at("Sub Dir/inner file.txt"), "x");

  auto listed = list_dir("A:\\*.*");
  ASSERT_EQ(listed.size(), hosts.size() + 1);
  for (size_t i = 1; i < listed.size(); i++) EXPECT_LT(padded(listed[i - 1].name), padded(listed[i].name));

  for (const Listed& l : listed) {
    std::string dos = "A:\\" + l.name;
    char host[4096], back[256];
    ASSERT_EQ(dos_host_path(dos.c_str(), host, sizeof host), 0) << dos;
    EXPECT_TRUE(exists(host)) << host;
    ASSERT_EQ(dos_path_from_host(host, back, sizeof back), 0);
    EXPECT_EQ(std::string(back), dos);
  }
  char host[4096];
  ASSERT_EQ(dos_host_path("a:\\subdir~1\\INNERF~1.TXT", host, sizeof host), 0);
  EXPECT_EQ(std::string(host), at("Sub Dir/inner file.txt"));
  // The host name itself, as Shift JIS, also finds the entry.
  ASSERT_EQ(dos_host_path("A:\\Sub Dir\\inner file.txt", host, sizeof host), 0);
  EXPECT_EQ(std::string(host), at("Sub Dir/inner file.txt"));
}

TEST_F(DosPaths, TrailByteBackslashIsNotASeparator) {
  // U+30BD is 83 5C in Shift JIS.
  mkdir(at("\xE3\x82\xBD").c_str(), 0755);
  write_file(at("\xE3\x82\xBD/f.txt"), "so");
  char host[4096];
  ASSERT_EQ(dos_host_path("A:\\\x83\x5C\\F.TXT", host, sizeof host), 0);
  EXPECT_EQ(std::string(host), at("\xE3\x82\xBD/f.txt"));
}

TEST_F(DosPaths, NothingReachesOutsideTheRoot) {
  write_file(top + "/secret.txt", "outside");
  mkdir(at("in").c_str(), 0755);
  write_file(at("in/ok.txt"), "inside");
  symlink((top + "/secret.txt").c_str(), at("out.lnk").c_str());
  symlink(top.c_str(), at("updir").c_str());
  symlink(at("in").c_str(), at("inlink").c_str());

  char host[4096];
  ASSERT_EQ(dos_host_path("A:\\..\\..\\IN\\OK.TXT", host, sizeof host), 0);
  EXPECT_EQ(std::string(host), at("in/ok.txt"));
  int h;
  EXPECT_NE(dos_open("A:\\OUT.LNK", DOS_OPEN_READ, &h), 0);
  EXPECT_NE(dos_open("A:\\UPDIR\\SECRET.TXT", DOS_OPEN_READ, &h), 0);
  // There, but not to be entered: refused, never "not found".
  EXPECT_EQ(dos_chdir("A:\\UPDIR"), DOS_ERR_ACCESS_DENIED);
  DosFind outside;
  EXPECT_EQ(dos_find_first("A:\\UPDIR\\*.*", DOS_ATTR_DIRECTORY, &outside), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(dos_link_kind("A:\\UPDIR"), DOS_LINK_OUTSIDE);
  EXPECT_EQ(dos_link_kind("A:\\INLINK"), DOS_LINK_INSIDE);
  EXPECT_EQ(dos_link_kind("A:\\IN"), DOS_NOT_LINK);
  EXPECT_EQ(dos_link_kind("A:\\"), DOS_NOT_LINK);
  // A link that stays inside is followed, and find first says it is one.
  ASSERT_EQ(dos_open("A:\\INLINK\\OK.TXT", DOS_OPEN_READ, &h), 0);
  dos_close(h);
  DosFind rec;
  ASSERT_EQ(dos_find_first("A:\\INLINK", DOS_ATTR_DIRECTORY, &rec), 0);
  EXPECT_TRUE(rec.attr & DOS_ATTR_DIRECTORY);
  EXPECT_EQ(dos_find_is_link(&rec), 1);
  ASSERT_EQ(dos_find_first("A:\\IN", DOS_ATTR_DIRECTORY, &rec), 0);
  EXPECT_EQ(dos_find_is_link(&rec), 0);
}

TEST_F(DosPaths, NewNamesAreCreatedAsGiven) {
  int h;
  ASSERT_EQ(dos_create("A:\\NEW.TXT", 0, &h), 0);
  dos_close(h);
  EXPECT_TRUE(exists(at("NEW.TXT")));
  std::string kanji = SJ("日本.TXT");
  ASSERT_EQ(dos_create(("A:\\" + kanji).c_str(), 0, &h), 0);
  dos_close(h);
  EXPECT_TRUE(exists(at("\xE6\x97\xA5\xE6\x9C\xAC.TXT")));
  // An existing entry is found through its DOS name whatever the case.
  write_file(at("notes.md"), "old");
  ASSERT_EQ(dos_create("A:\\Notes.MD", 0, &h), 0);
  dos_close(h);
  EXPECT_EQ(read_host(at("notes.md")), "");
  EXPECT_FALSE(exists(at("Notes.MD")));
  EXPECT_NE(dos_create("A:\\BAD*.TXT", 0, &h), 0);
  EXPECT_NE(dos_create("A:\\NODIR\\X.TXT", 0, &h), 0);
}

TEST_F(DosPaths, CurrentDirectoryLivesInTheArena) {
  mkdir(at("src").c_str(), 0755);
  mkdir(at("src/lib").c_str(), 0755);
  write_file(at("src/lib/x.c"), "x");
  ASSERT_EQ(dos_chdir("A:\\SRC\\LIB"), 0);
  char cwd[DOS_CWD_MAX];
  ASSERT_EQ(dos_getcwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "SRC\\LIB");
  EXPECT_STREQ((const char*)dos_cds(0), "A:\\SRC\\LIB");
  int h;
  ASSERT_EQ(dos_open("X.C", DOS_OPEN_READ, &h), 0);  // relative to the current directory
  dos_close(h);
  ASSERT_EQ(dos_open("..\\LIB\\X.C", DOS_OPEN_READ, &h), 0);
  dos_close(h);
  EXPECT_EQ(dos_chdir("A:\\NOPE"), DOS_ERR_PATH_NOT_FOUND);
  EXPECT_STREQ(cwd, "SRC\\LIB");
  EXPECT_EQ(dos_set_drive(1), 3);
  EXPECT_EQ(dos_get_drive(), 1);
  EXPECT_EQ(*dos_current_drive(), 1);
}

TEST_F(DosPaths, StartDirectoryDeepestMappingWins) {
  mkdir(at("proj").c_str(), 0755);
  ASSERT_EQ(dos_set_start_directory(at("proj").c_str()), 1);
  EXPECT_EQ(dos_get_drive(), 0);
  EXPECT_STREQ((const char*)dos_cds(0), "A:\\PROJ");
  EXPECT_EQ(dos_set_start_directory("/"), 0);
  EXPECT_EQ(dos_get_drive(), 0);
}

// The same directory listed by a fresh process gives the same names.
TEST_F(DosPaths, SameNamesInASecondProcess) {
  const char* hosts[] = {"Readme.txt", "readme.TXT", "Long Name A.txt", "Long Name B.txt",
                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.txt",
                         ".config", "z"};
  for (const char* h : hosts) write_file(at(h), "");
  std::string here;
  for (const Listed& l : list_dir("A:\\*.*")) here += l.name + "\n";

  std::string out = top + "/names.out";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("QVEL_TEST_LIST_DIR", a.c_str(), 1);
    setenv("QVEL_TEST_LIST_OUT", out.c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl("/proc/self/exe", "test", "--gtest_filter=DosNamesHelper.ListForParent", (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_host(out), here);
}

// Run by the test above in a new process.
TEST(DosNamesHelper, ListForParent) {
  const char* dir = getenv("QVEL_TEST_LIST_DIR");
  const char* out = getenv("QVEL_TEST_LIST_OUT");
  if (!dir || !out) GTEST_SKIP() << "helper of SameNamesInASecondProcess";
  std::string drives = std::string("A=") + dir;
  setenv("QVEL_DRIVES", drives.c_str(), 1);
  setenv("QVEL_HOME", (std::string(out) + ".home").c_str(), 1);
  ASSERT_EQ(drive_map_load(dir), 1);
  std::string text;
  for (const Listed& l : list_dir("A:\\*.*")) text += l.name + "\n";
  int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  rmdir((std::string(out) + ".home").c_str());
}
