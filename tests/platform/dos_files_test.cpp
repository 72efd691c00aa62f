// File services: handles, read-only refusals, special files, big files,
// attributes, stamps, find first/next, labels, errors and the copy carry.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>

#include <vector>

#include "platform/disk.h"
#include "platform/dos_test_fixture.h"

namespace {

class DosFiles : public DosTemp {
 protected:
  static bool xattrs_work(const std::string& path) {
    if (setxattr(path.c_str(), "user.qvel.probe", "1", 1, 0) != 0) return false;
    removexattr(path.c_str(), "user.qvel.probe");
    return true;
  }
  static mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
  }
  std::vector<std::string> names(const char* pattern, uint8_t attr) {
    std::vector<std::string> out;
    DosFind rec;
    for (int rc = dos_find_first(pattern, attr, &rec); rc == 0; rc = dos_find_next(&rec)) out.push_back(rec.name);
    return out;
  }
};

int crit_drive = -1, crit_code = -1;
int record_critical(int drive, int code) {
  crit_drive = drive;
  crit_code = code;
  return DOS_CRIT_IGNORE;
}

}  // namespace

TEST_F(DosFiles, CreateWriteReadSeekLength) {
  int h;
  ASSERT_EQ(dos_create("A:\\DATA.BIN", 0, &h), 0);
  std::string text(200000, 'q');
  uint32_t done;
  ASSERT_EQ(dos_write(h, text.data(), (uint32_t)text.size(), &done), 0);
  EXPECT_EQ(done, text.size());
  uint64_t pos, len;
  ASSERT_EQ(dos_seek(h, 10, DOS_SEEK_SET, &pos), 0);
  ASSERT_EQ(dos_file_length(h, &len), 0);
  EXPECT_EQ(len, text.size());
  std::vector<char> buf(300000);
  ASSERT_EQ(dos_read(h, buf.data(), (uint32_t)buf.size(), &done), 0);
  EXPECT_EQ(done, text.size() - 10);  // short only at the end
  ASSERT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_close(h), DOS_ERR_INVALID_HANDLE);
  ASSERT_EQ(dos_open("A:\\DATA.BIN", DOS_OPEN_READ, &h), 0);
  EXPECT_EQ(dos_write(h, "x", 1, &done), DOS_ERR_ACCESS_DENIED);
  dos_close(h);
  EXPECT_EQ(dos_open("A:\\NONE.BIN", DOS_OPEN_READ, &h), DOS_ERR_FILE_NOT_FOUND);
}

// Every slot of the table works, the one past it is refused, and a
// closed handle's number is the next one given.
TEST_F(DosFiles, HandlesRunOutAndComeBackWhenClosed) {
  write_file(at("ONE.TXT"), "x");
  std::vector<int> open_ones;
  int h, rc;
  while ((rc = dos_open("A:\\ONE.TXT", DOS_OPEN_READ, &h)) == 0) {
    char c = 0;
    uint32_t done = 0;
    ASSERT_EQ(dos_read(h, &c, 1, &done), 0);
    EXPECT_EQ(c, 'x');
    open_ones.push_back(h);
  }
  EXPECT_EQ(rc, DOS_ERR_TOO_MANY_OPEN);
  ASSERT_GE(open_ones.size(), 60u);
  int middle = open_ones[open_ones.size() / 2];
  ASSERT_EQ(dos_close(middle), 0);
  ASSERT_EQ(dos_open("A:\\ONE.TXT", DOS_OPEN_READ, &h), 0);
  EXPECT_EQ(h, middle);
  for (int o : open_ones) EXPECT_EQ(dos_close(o), 0);
  EXPECT_NE(dos_close(middle), 0) << "closed twice";
}

TEST_F(DosFiles, ZeroLengthWriteCutsAtThePosition) {
  write_file(at("cut.txt"), "0123456789");
  int h;
  ASSERT_EQ(dos_open("A:\\CUT.TXT", DOS_OPEN_READ_WRITE, &h), 0);
  ASSERT_EQ(dos_seek(h, 4, DOS_SEEK_SET, nullptr), 0);
  uint32_t done = 99;
  ASSERT_EQ(dos_write(h, nullptr, 0, &done), 0);
  EXPECT_EQ(done, 0u);
  dos_close(h);
  EXPECT_EQ(read_host(at("cut.txt")), "0123");
  // Create cuts an existing file to nothing.
  ASSERT_EQ(dos_create("A:\\CUT.TXT", 0, &h), 0);
  dos_close(h);
  EXPECT_EQ(read_host(at("cut.txt")), "");
}

// We run as root here: the layer itself must refuse.
TEST_F(DosFiles, ReadOnlyIsRefusedForEveryone) {
  write_file(at("keep.txt"), "precious");
  chmod(at("keep.txt").c_str(), 0444);
  int h;
  uint8_t attr;
  ASSERT_EQ(dos_get_attr("A:\\KEEP.TXT", &attr), 0);
  EXPECT_TRUE(attr & DOS_ATTR_READ_ONLY);
  EXPECT_EQ(dos_open("A:\\KEEP.TXT", DOS_OPEN_WRITE, &h), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(dos_open("A:\\KEEP.TXT", DOS_OPEN_READ_WRITE, &h), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(dos_create("A:\\KEEP.TXT", 0, &h), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(dos_delete("A:\\KEEP.TXT"), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(read_host(at("keep.txt")), "precious");
  // Reading and re-stamping stay allowed; clearing the bit allows deletion.
  ASSERT_EQ(dos_open("A:\\KEEP.TXT", DOS_OPEN_READ, &h), 0);
  EXPECT_EQ(dos_set_file_time(h, (uint16_t)((40 << 9) | (5 << 5) | 6), 0), 0);
  dos_close(h);
  ASSERT_EQ(dos_set_attr("A:\\KEEP.TXT", DOS_ATTR_ARCHIVE), 0);
  EXPECT_EQ(mode_of(at("keep.txt")) & 0200, 0200u);
  EXPECT_EQ(dos_delete("A:\\KEEP.TXT"), 0);
  EXPECT_FALSE(exists(at("keep.txt")));
  // A read-only directory is not removed either.
  mkdir(at("rodir").c_str(), 0555);
  EXPECT_EQ(dos_rmdir("A:\\RODIR"), DOS_ERR_ACCESS_DENIED);
  EXPECT_TRUE(exists(at("rodir")));
  // Set read-only at create: the handle writes, the file ends read-only.
  ASSERT_EQ(dos_create("A:\\RO.TXT", DOS_ATTR_READ_ONLY, &h), 0);
  uint32_t done;
  EXPECT_EQ(dos_write(h, "abc", 3, &done), 0);
  dos_close(h);
  EXPECT_EQ(mode_of(at("RO.TXT")) & 0222, 0u);
}

TEST_F(DosFiles, NeverWritesThroughALink) {
  write_file(at("target.txt"), "target");
  symlink(at("target.txt").c_str(), at("link.txt").c_str());
  int h;
  EXPECT_EQ(dos_create("A:\\LINK.TXT", 0, &h), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(dos_open("A:\\LINK.TXT", DOS_OPEN_WRITE, &h), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(read_host(at("target.txt")), "target");
  ASSERT_EQ(dos_open("A:\\LINK.TXT", DOS_OPEN_READ, &h), 0);  // browsing follows it
  dos_close(h);
  ASSERT_EQ(dos_delete("A:\\LINK.TXT"), 0);  // the link goes, the target stays
  EXPECT_EQ(read_host(at("target.txt")), "target");
}

TEST_F(DosFiles, FifoIsListedButNeverOpened) {
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
  write_file(at("plain.txt"), "p");
  alarm(20);  // a hang fails the test instead of stalling it
  auto listed = names("A:\\*.*", 0x16);
  EXPECT_EQ(listed, (std::vector<std::string>{"PIPE", "PLAIN.TXT"}));
  int h;
  EXPECT_EQ(dos_open("A:\\PIPE", DOS_OPEN_READ, &h), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(dos_open("A:\\PIPE", DOS_OPEN_WRITE, &h), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(dos_create("A:\\PIPE", 0, &h), DOS_ERR_ACCESS_DENIED);
  alarm(0);
}

TEST_F(DosFiles, HugeFileSizeSaturatesAndStaysExact) {
  const uint64_t size = (4ull << 30) + 1;
  int fd = open(at("huge.img").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (off_t)size), 0);  // sparse
  close(fd);
  DosFind rec;
  ASSERT_EQ(dos_find_first("A:\\*.*", 0, &rec), 0);
  EXPECT_EQ(+rec.size, 0xFFFFFFFFu);
  EXPECT_EQ(dos_find_size(&rec), size);
  DosFind copy = rec;  // a saved record keeps it too
  EXPECT_EQ(dos_find_size(&copy), size);
  ASSERT_EQ(dos_find_first("A:\\HUGE.IMG", 0, &rec), 0);  // a named search
  EXPECT_EQ(dos_find_size(&rec), size);
  int h;
  ASSERT_EQ(dos_open("A:\\HUGE.IMG", DOS_OPEN_READ, &h), 0);
  uint64_t len, pos;
  ASSERT_EQ(dos_file_length(h, &len), 0);
  EXPECT_EQ(len, size);
  ASSERT_EQ(dos_seek(h, -1, DOS_SEEK_END, &pos), 0);
  EXPECT_EQ(pos, size - 1);
  dos_close(h);
}

TEST_F(DosFiles, FindMasksHiddenSystemDirectoryLabel) {
  write_file(at("normal.txt"), "");
  write_file(at(".dotfile"), "");
  mkdir(at("dir").c_str(), 0755);
  mkdir(at(".git").c_str(), 0755);
  bool xa = xattrs_work(at("normal.txt"));
  if (xa) {
    write_file(at("sys.bin"), "");
    ASSERT_EQ(dos_set_attr("A:\\SYS.BIN", DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE), 0);
  }
  EXPECT_EQ(names("A:\\*.*", 0), (std::vector<std::string>{"NORMAL.TXT"}));
  EXPECT_EQ(names("A:\\*.*", DOS_ATTR_DIRECTORY), (std::vector<std::string>{"DIR", "NORMAL.TXT"}));
  // Dot entries are hidden and system: a scan asking for directory and
  // hidden does not walk into .git.
  EXPECT_EQ(names("A:\\*.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN), (std::vector<std::string>{"DIR", "NORMAL.TXT"}));
  std::vector<std::string> all = {"DIR", "DOTFIL~1", "GIT~1", "NORMAL.TXT"};
  if (xa) all.push_back("SYS.BIN");
  EXPECT_EQ(names("A:\\*.*", 0x16), all);
  EXPECT_EQ(names("A:\\*.TXT", 0x16), (std::vector<std::string>{"NORMAL.TXT"}));
  uint8_t attr;
  ASSERT_EQ(dos_get_attr("A:\\GIT~1", &attr), 0);
  EXPECT_EQ(attr, DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM);
  ASSERT_EQ(dos_get_attr("A:\\NORMAL.TXT", &attr), 0);
  EXPECT_EQ(attr, DOS_ATTR_ARCHIVE);
  if (xa) {
    ASSERT_EQ(dos_get_attr("A:\\SYS.BIN", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_set_attr("A:\\NORMAL.TXT", 0), 0);  // archive cleared and kept
    ASSERT_EQ(dos_get_attr("A:\\NORMAL.TXT", &attr), 0);
    EXPECT_EQ(attr, 0);
    int h;
    uint32_t done;
    ASSERT_EQ(dos_open("A:\\NORMAL.TXT", DOS_OPEN_WRITE, &h), 0);
    dos_write(h, "x", 1, &done);
    dos_close(h);  // a written file gets its archive bit back
    ASSERT_EQ(dos_get_attr("A:\\NORMAL.TXT", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_ARCHIVE);

    // The volume label: only with the label bit, only in the root.
    EXPECT_EQ(names("A:\\*.*", DOS_ATTR_VOLUME).size(), 0u);
    uint8_t fcb[44] = {0xFF, 0, 0, 0, 0, 0, DOS_ATTR_VOLUME, 1};
    memcpy(fcb + 8, "MYDISK LONG", 11);
    ASSERT_EQ(dos_fcb_create(fcb), 0);
    EXPECT_EQ(names("A:\\*.*", DOS_ATTR_VOLUME), (std::vector<std::string>{"MYDISK L.ONG"}));
    memcpy(fcb + 24, "NEWNAME    ", 11);
    ASSERT_EQ(dos_fcb_rename(fcb), 0);
    EXPECT_EQ(names("A:\\*.*", DOS_ATTR_VOLUME), (std::vector<std::string>{"NEWNAME"}));
    memcpy(fcb + 8, "???????????", 11);
    ASSERT_EQ(dos_fcb_delete(fcb), 0);
    EXPECT_EQ(names("A:\\*.*", DOS_ATTR_VOLUME).size(), 0u);
    EXPECT_EQ(dos_fcb_delete(fcb), 0xFF);
  }
}

// The tree scan's pattern: save the record, search elsewhere, put it back.
TEST_F(DosFiles, SavedRecordContinues) {
  for (const char* n : {"a1", "a2", "a3", "a4"}) mkdir(at(n).c_str(), 0755);
  for (const char* n : {"x", "y"}) write_file(at(std::string("a2/") + n), "");
  std::vector<std::string> outer, inner;
  DosFind rec;
  for (int rc = dos_find_first("A:\\*.*", DOS_ATTR_DIRECTORY, &rec); rc == 0; rc = dos_find_next(&rec)) {
    outer.push_back(rec.name);
    DosFind saved = rec;
    for (int rc2 = dos_find_first((std::string("A:\\") + rec.name + "\\*.*").c_str(), 0, &rec); rc2 == 0;
         rc2 = dos_find_next(&rec))
      inner.push_back(rec.name);
    rec = saved;
    if (outer.size() == 2) write_file(at("a0.txt"), "");  // a change meanwhile
  }
  EXPECT_EQ(outer, (std::vector<std::string>{"A1", "A2", "A3", "A4"}));
  EXPECT_EQ(inner, (std::vector<std::string>{"X", "Y"}));
  DosFind junk{};
  EXPECT_EQ(dos_find_next(&junk), DOS_ERR_NO_MORE_FILES);
}

TEST_F(DosFiles, MissingDriveRootIsNotReady) {
  dos_critical_hook = record_critical;
  crit_drive = crit_code = -1;
  ASSERT_EQ(rmdir(b.c_str()), 0);  // the medium is taken out
  int h;
  DosFind rec;
  EXPECT_EQ(dos_find_first("B:\\*.*", 0x16, &rec), DOS_ERR_NOT_READY);
  EXPECT_EQ(crit_drive, 1);
  EXPECT_EQ(crit_code, DOS_CRIT_NOT_READY);
  EXPECT_EQ(dos_open("B:\\X", DOS_OPEN_READ, &h), DOS_ERR_NOT_READY);
  uint32_t cluster;
  uint64_t free_count;
  EXPECT_EQ(dos_disk_free(1, &cluster, &free_count, nullptr), DOS_ERR_NOT_READY);
  mkdir(b.c_str(), 0755);  // back again
  crit_code = -1;
  EXPECT_EQ(dos_find_first("B:\\*.*", 0x16, &rec), DOS_ERR_NO_MORE_FILES);
  EXPECT_EQ(crit_code, -1);
  EXPECT_EQ(dos_find_first("Q:\\*.*", 0x16, &rec), DOS_ERR_INVALID_DRIVE);
}

TEST_F(DosFiles, FreeSpaceIsReal) {
  uint32_t cluster = 0;
  uint64_t free_count = 0, total = 0;
  ASSERT_EQ(dos_disk_free(0, &cluster, &free_count, &total), 0);
  struct statvfs sv;
  ASSERT_EQ(statvfs(a.c_str(), &sv), 0);
  EXPECT_EQ(cluster, sv.f_frsize);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free_count, total);
}

TEST_F(DosFiles, StampsClampAndValidate) {
  struct Case {
    int64_t seconds;
    uint16_t date, time;
  };
  uint16_t d, t;
  dos_stamp_from_time(0, &d, &t);  // 1970
  EXPECT_EQ(d, (0 << 9) | (1 << 5) | 1);
  EXPECT_EQ(t, 0);
  dos_stamp_from_time(5000000000LL, &d, &t);  // 2128
  EXPECT_EQ(d, (127 << 9) | (12 << 5) | 31);
  const uint16_t bad[][2] = {{(uint16_t)((44 << 9) | (13 << 5) | 1), 0},   // month 13
                             {(uint16_t)((45 << 9) | (2 << 5) | 29), 0},   // 2025-02-29
                             {(uint16_t)((44 << 9) | (1 << 5) | 0), 0},    // day 0
                             {(uint16_t)((44 << 9) | (1 << 5) | 1), (uint16_t)(24 << 11)},
                             {(uint16_t)((44 << 9) | (1 << 5) | 1), (uint16_t)(60 << 5)}};
  int64_t s;
  for (auto& b2 : bad) EXPECT_EQ(dos_stamp_to_time(b2[0], b2[1], &s), 0) << b2[0] << " " << b2[1];
  uint16_t leap = (uint16_t)((44 << 9) | (2 << 5) | 29);  // 2024-02-29 12:34:56
  uint16_t noon = (uint16_t)((12 << 11) | (34 << 5) | 28);
  ASSERT_EQ(dos_stamp_to_time(leap, noon, &s), 1);
  dos_stamp_from_time(s, &d, &t);
  EXPECT_EQ(d, leap);
  EXPECT_EQ(t, noon);

  write_file(at("st.txt"), "");
  int h;
  ASSERT_EQ(dos_open("A:\\ST.TXT", DOS_OPEN_READ, &h), 0);
  EXPECT_EQ(dos_set_file_time(h, bad[1][0], 0), DOS_ERR_INVALID_DATA);
  ASSERT_EQ(dos_set_file_time(h, leap, noon), 0);
  ASSERT_EQ(dos_get_file_time(h, &d, &t), 0);
  EXPECT_EQ(d, leap);
  EXPECT_EQ(t, noon);
  dos_close(h);
}

TEST_F(DosFiles, RenameNeverReplacesAndMovesKeepHostNames) {
  write_file(at("My Report 2026.docx"), "report");
  write_file(at("other.txt"), "other");
  mkdir(at("Archive Folder").c_str(), 0755);
  EXPECT_EQ(dos_rename("A:\\OTHER.TXT", "A:\\MYREPO~1.DOC"), DOS_ERR_ACCESS_DENIED);
  EXPECT_EQ(read_host(at("My Report 2026.docx")), "report");
  // A move under the same DOS name keeps the long host name.
  ASSERT_EQ(dos_rename("A:\\MYREPO~1.DOC", "A:\\ARCHIV~1\\MYREPO~1.DOC"), 0);
  EXPECT_EQ(read_host(at("Archive Folder/My Report 2026.docx")), "report");
  // A new name is the name given.
  ASSERT_EQ(dos_rename("A:\\OTHER.TXT", "A:\\NOTES.TXT"), 0);
  EXPECT_EQ(read_host(at("NOTES.TXT")), "other");
  EXPECT_EQ(dos_rename("A:\\NOTES.TXT", "B:\\NOTES.TXT"), DOS_ERR_NOT_SAME_DEVICE);
}

TEST_F(DosFiles, RenamingAnEntryOntoItsOwnNameTakesTheSpellingGiven) {
  write_file(at("readme.txt"), "r");
  // Its DOS name as DOS gives it: nothing changes.
  ASSERT_EQ(dos_rename("A:\\README.TXT", "A:\\README.TXT"), 0);
  EXPECT_EQ(read_host(at("readme.txt")), "r");
  // Another case: the host name follows.
  ASSERT_EQ(dos_rename("A:\\README.TXT", "A:\\Readme.txt"), 0);
  EXPECT_EQ(read_host(at("Readme.txt")), "r");
  EXPECT_FALSE(exists(at("readme.txt")));
}

TEST_F(DosFiles, MakeAndRemoveDirectories) {
  ASSERT_EQ(dos_mkdir("A:\\NEWDIR"), 0);
  EXPECT_EQ(dos_mkdir("A:\\NEWDIR"), DOS_ERR_ACCESS_DENIED);
  write_file(at("NEWDIR/f"), "");
  EXPECT_EQ(dos_rmdir("A:\\NEWDIR"), DOS_ERR_ACCESS_DENIED);  // not empty
  ASSERT_EQ(dos_delete("A:\\NEWDIR\\F"), 0);
  ASSERT_EQ(dos_chdir("A:\\NEWDIR"), 0);
  EXPECT_EQ(dos_rmdir("A:\\NEWDIR"), DOS_ERR_CURRENT_DIRECTORY);
  ASSERT_EQ(dos_chdir("A:\\"), 0);
  EXPECT_EQ(dos_rmdir("A:\\NEWDIR"), 0);
  symlink(b.c_str(), at("blink").c_str());
  EXPECT_EQ(dos_rmdir("A:\\BLINK"), DOS_ERR_PATH_NOT_FOUND);  // never through a link
  EXPECT_TRUE(exists(b));
}

// What a program copy gives: the host name, mode and full time stamp.
TEST_F(DosFiles, CopyCarriesNameModeAndStamp) {
  struct Source {
    std::string host;
    mode_t mode;
  };
  const Source sources[] = {{"My Report 2026.docx", 0640},
                            {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE5\x90\x8D.txt", 0600},
                            {"na\xC3\xAFve.txt", 0644},
                            {"build.sh", 0755}};
  for (const Source& s : sources) {
    write_file(at(s.host), "body of " + s.host);
    chmod(at(s.host).c_str(), s.mode);
    struct timespec ts[2] = {{1600000000, 123456789}, {1700000000, 987654321}};
    utimensat(AT_FDCWD, at(s.host).c_str(), ts, 0);
  }
  DosFind rec;
  std::vector<DosFind> found;
  for (int rc = dos_find_first("A:\\*.*", 0, &rec); rc == 0; rc = dos_find_next(&rec)) found.push_back(rec);
  ASSERT_EQ(found.size(), 4u);
  for (const DosFind& f : found) {
    // The copy engine's steps: open the source, create the destination
    // under the same DOS name, copy, give it the source's stamp, close,
    // give it the source's attributes.
    std::string src = std::string("A:\\") + f.name, dst = std::string("B:\\") + f.name;
    int in, out;
    ASSERT_EQ(dos_open(src.c_str(), DOS_OPEN_READ, &in), 0);
    ASSERT_EQ(dos_create(dst.c_str(), 0, &out), 0);
    char buf[256];
    uint32_t n, w;
    ASSERT_EQ(dos_read(in, buf, sizeof buf, &n), 0);
    ASSERT_EQ(dos_write(out, buf, n, &w), 0);
    ASSERT_EQ(dos_set_file_time(out, f.date, f.time), 0);
    dos_close(in);
    dos_close(out);
    ASSERT_EQ(dos_set_attr(dst.c_str(), f.attr), 0);
  }
  for (const Source& s : sources) {
    std::string copy = b + "/" + s.host;
    EXPECT_EQ(read_host(copy), "body of " + s.host) << s.host;
    EXPECT_EQ(mode_of(copy), s.mode) << s.host;
    struct stat st;
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
  }
  // A directory copy through the explicit call.
  mkdir(at("Project Files").c_str(), 0750);
  ASSERT_EQ(dos_copy_origin("A:\\PROJEC~1"), 0);
  ASSERT_EQ(dos_mkdir("B:\\PROJEC~1"), 0);
  EXPECT_EQ(mode_of(b + "/Project Files"), 0750u);
  // A name the user types is a new name, even while a source is open.
  int in, out;
  ASSERT_EQ(dos_open("A:\\BUILD.SH", DOS_OPEN_READ, &in), 0);
  ASSERT_EQ(dos_create("B:\\RUN.SH", 0, &out), 0);
  dos_close(out);
  dos_close(in);
  EXPECT_TRUE(exists(b + "/RUN.SH"));
  // Another stamp than the source's is set as given.
  ASSERT_EQ(dos_open("B:\\RUN.SH", DOS_OPEN_WRITE, &out), 0);
  ASSERT_EQ(dos_set_file_time(out, (uint16_t)((44 << 9) | (1 << 5) | 2), 0), 0);
  dos_close(out);
  struct stat st;
  ASSERT_EQ(stat((b + "/RUN.SH").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_nsec, 0);
}

// The source's host name already in the destination under another alias:
// nobody was asked about it, so the copy is refused rather than overwrite it.
TEST_F(DosFiles, CopyCarryNeverOverwritesAnotherEntry) {
  write_file(at("Long Name.txt"), "new");
  write_file(b + "/Long Name 0.txt", "zero");  // takes LONGNA~1.TXT in B:
  write_file(b + "/Long Name.txt", "old");     // LONGNA~2.TXT there
  int in, out;
  ASSERT_EQ(dos_open("A:\\LONGNA~1.TXT", DOS_OPEN_READ, &in), 0);
  EXPECT_EQ(dos_create("B:\\LONGNA~1.TXT", 0, &out), DOS_ERR_ACCESS_DENIED);
  dos_close(in);
  EXPECT_EQ(read_host(b + "/Long Name.txt"), "old");
  EXPECT_EQ(read_host(b + "/Long Name 0.txt"), "zero");
}

// Deleting marked files one by one: each DOS name keeps meaning the file it
// named in the listing the program saw, though the aliases of what is left
// would now be numbered anew.
TEST_F(DosFiles, SeenNamesKeepTheirFilesWhileTheDirectoryChanges) {
  for (const char* n : {"Long Name A.txt", "Long Name B.txt", "Long Name C.txt"}) write_file(at(n), n);
  EXPECT_EQ(names("A:\\*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT", "LONGNA~2.TXT", "LONGNA~3.TXT"}));
  ASSERT_EQ(dos_delete("A:\\LONGNA~1.TXT"), 0);
  ASSERT_EQ(dos_delete("A:\\LONGNA~2.TXT"), 0);
  EXPECT_FALSE(exists(at("Long Name B.txt")));
  EXPECT_EQ(read_host(at("Long Name C.txt")), "Long Name C.txt");
  // A seen name whose file is gone is not found, and is a new name.
  int h;
  EXPECT_EQ(dos_open("A:\\LONGNA~1.TXT", DOS_OPEN_READ, &h), DOS_ERR_FILE_NOT_FOUND);
  // The next listing numbers them anew.
  EXPECT_EQ(names("A:\\*.*", 0), (std::vector<std::string>{"LONGNA~1.TXT"}));
  ASSERT_EQ(dos_open("A:\\LONGNA~1.TXT", DOS_OPEN_READ, &h), 0);
  char buf[32];
  uint32_t n;
  dos_read(h, buf, sizeof buf, &n);
  dos_close(h);
  EXPECT_EQ(std::string(buf, n), "Long Name C.txt");
}

TEST_F(DosFiles, ReplaceFileWritesTheEntryItsDosNameOpens) {
  // Both orders of creation, so that readdir's order cannot pick the file.
  for (const char* dir : {"s1", "s2"}) {
    mkdir(at(dir).c_str(), 0755);
    bool upper_first = std::string(dir) == "s1";
    for (int k = 0; k < 2; k++) {
      if ((k == 0) == upper_first) write_file(at(std::string(dir) + "/QVEL.DIR"), "upper");
      else write_file(at(std::string(dir) + "/qvel.dir"), "lower");
    }
    std::string path = std::string("A:\\") + (dir[1] == '1' ? "S1" : "S2") + "\\QVEL.DIR";
    ASSERT_EQ(disk_replace_file(path.c_str(), "new", 3, 0), DISK_REPLACED) << dir;
    EXPECT_EQ(read_host(at(std::string(dir) + "/QVEL.DIR")), "new") << dir;
    EXPECT_EQ(read_host(at(std::string(dir) + "/qvel.dir")), "lower") << dir;
  }
}

TEST_F(DosFiles, ReplaceFileKeepsLongHostNamesWhole) {
  write_file(at("longname12345.txt"), "old");
  ASSERT_EQ(disk_replace_file("A:\\longname12345.txt", "new", 3, 0), DISK_REPLACED);
  EXPECT_EQ(read_host(at("longname12345.txt")), "new");
  EXPECT_FALSE(exists(at("longname1234")));
}

TEST_F(DosFiles, ReplaceFileNeverWritesThroughALink) {
  write_file(at("target"), "kept");
  ASSERT_EQ(symlink("target", at("QVEL.DIR").c_str()), 0);
  EXPECT_EQ(disk_replace_file("A:\\QVEL.DIR", "new", 3, 0), DISK_ABSENT);
  EXPECT_EQ(read_host(at("target")), "kept");
}

namespace {

// The names in a host directory.
std::vector<std::string> host_names(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

void discard_and_die(int sig) {
  dos_discard_pending_files();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

// A file-size limit below the new file's size stands for a full disk
// (the write fails) and, with its signal not ignored, for the program
// killed in the middle of the write: unnamed, the new file goes with the
// process; named, the fatal-signal handler removes it.  Either way only
// the old file is there afterwards, as it was.
TEST_F(DosFiles, ReplaceFileStoppedMidwayLeavesTheOldFileAlone) {
  struct Case {
    int named;
    bool killed;
  };
  for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
    SCOPED_TRACE(std::to_string(c.named) + (c.killed ? " killed" : " full"));
    write_file(at("QVEL.DIR"), "old tree");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dos_aside_force_named(c.named);
      signal(SIGXFSZ, c.killed ? (c.named ? discard_and_die : SIG_DFL) : SIG_IGN);
      struct rlimit lim = {65536, 65536};
      setrlimit(RLIMIT_FSIZE, &lim);
      const std::string big(1 << 20, 't');
      _exit(disk_replace_file("A:\\QVEL.DIR", big.data(), big.size(), 1) == DISK_WRITE_FAILED ? 7 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.killed) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    }
    EXPECT_EQ(read_host(at("QVEL.DIR")), "old tree");
    EXPECT_EQ(host_names(a), std::vector<std::string>{"QVEL.DIR"});
  }
}

TEST_F(DosFiles, ReplaceFileKeepsAReadOnlyFileForEveryone) {
  write_file(at("QVEL.DIR"), "old");
  ASSERT_EQ(chmod(at("QVEL.DIR").c_str(), 0444), 0);
  EXPECT_EQ(disk_replace_file("A:\\QVEL.DIR", "new", 3, 1), DISK_CREATE_FAILED);
  EXPECT_EQ(read_host(at("QVEL.DIR")), "old");
}
