// The no-follow mode of the deleting calls: a directory swapped for a link
// (here: reached through one) stops them, a final link goes itself, and
// what a link names is never changed.  The walk's own calls keep the
// directory they empty open: what its path names later is never reached.
#include <sys/stat.h>

#include "dos_test_fixture.h"
#include "platform/dos_internal.h"

namespace {

class NoFollow : public DosTemp {
 protected:
  void SetUp() override {
    DosTemp::SetUp();
    mkdir(at("X").c_str(), 0755);
    mkdir(at("X/SUB").c_str(), 0755);
    write_file(at("X/F.TXT"), "kept");
    write_file(top + "/ro.txt", "outside");
    chmod((top + "/ro.txt").c_str(), 0444);
    ASSERT_EQ(symlink(at("X").c_str(), at("L").c_str()), 0);
    ASSERT_EQ(symlink((top + "/ro.txt").c_str(), at("X/RO.TXT").c_str()), 0);
  }
  void TearDown() override {
    dos_set_no_follow(0);
    chmod((top + "/ro.txt").c_str(), 0644);
    DosTemp::TearDown();
  }
};

TEST_F(NoFollow, LinksOnTheWayStopTheCalls) {
  dos_set_no_follow(1);
  EXPECT_EQ(dos_check_no_links("A:\\X"), DOS_OK);
  EXPECT_NE(dos_check_no_links("A:\\L"), DOS_OK);
  EXPECT_NE(dos_delete("A:\\L\\F.TXT"), DOS_OK);
  EXPECT_NE(dos_delete_listed("A:\\L", "F.TXT", nullptr), DOS_OK);
  EXPECT_NE(dos_rmdir("A:\\L\\SUB"), DOS_OK);
  EXPECT_EQ(read_host(at("X/F.TXT")), "kept");
  EXPECT_TRUE(exists(at("X/SUB")));
  // The same calls without the mode go through the link, as browsing does.
  dos_set_no_follow(0);
  EXPECT_EQ(dos_delete("A:\\L\\F.TXT"), DOS_OK);
  EXPECT_FALSE(exists(at("X/F.TXT")));
}

TEST_F(NoFollow, AFinalLinkGoesItselfAndItsTargetStaysAsItWas) {
  dos_set_no_follow(1);
  EXPECT_NE(dos_set_attr("A:\\X\\RO.TXT", DOS_ATTR_ARCHIVE), DOS_OK);
  struct stat st;
  ASSERT_EQ(stat((top + "/ro.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(dos_delete("A:\\X\\RO.TXT"), DOS_OK);
  EXPECT_FALSE(exists(at("X/RO.TXT")));
  EXPECT_EQ(read_host(top + "/ro.txt"), "outside");
  // A link where a directory is expected is no directory to remove.
  EXPECT_NE(dos_rmdir("A:\\L"), DOS_OK);
  EXPECT_EQ(dos_delete("A:\\L"), DOS_OK);
  EXPECT_TRUE(exists(at("X/SUB")));
  EXPECT_EQ(dos_rmdir("A:\\X\\SUB"), DOS_OK);
}

DosFileId identity_of(const std::string& host) {
  struct stat st;
  EXPECT_EQ(lstat(host.c_str(), &st), 0) << host;
  return DosFileId{(uint64_t)st.st_dev, (uint64_t)st.st_ino,
                   (int64_t)st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec};
}

TEST_F(NoFollow, TheWalkDeletesOnlyFromTheDirectoryItOpened) {
  // The handle goes at the next table's delete or at the next link check.
  const struct {
    const char* what;
    int (*let_go)();
  } ways[] = {
      {"the next delete of marked files", [] {
         dos_walk_release();
         return 1;
       }},
      {"the check before a table", [] { return dos_check_no_links("A:\\X\\D") == DOS_OK ? 0 : 1; }},
  };
  mkdir((top + "/elsewhere").c_str(), 0755);
  for (const char* n : {"F1.TXT", "F2.TXT", "F3.TXT"}) write_file(top + "/elsewhere/" + n, "not chosen");
  for (const auto& w : ways) {
    SCOPED_TRACE(w.what);
    mkdir(at("X/D").c_str(), 0755);
    for (const char* n : {"F1.TXT", "F2.TXT", "F3.TXT"}) write_file(at("X/D/") + n, n);
    const DosFileId f1 = identity_of(at("X/D/F1.TXT")), f2 = identity_of(at("X/D/F2.TXT")),
                    f3 = identity_of(at("X/D/F3.TXT"));
    dos_set_no_follow(1);
    // Through a link on the way: refused, nothing opened.
    EXPECT_NE(dos_delete_in_walk("A:\\L\\D", "F1.TXT", &f1), DOS_OK);
    EXPECT_TRUE(exists(at("X/D/F1.TXT")));
    EXPECT_EQ(dos_delete_in_walk("A:\\X\\D", "F1.TXT", &f1), DOS_OK);
    EXPECT_FALSE(exists(at("X/D/F1.TXT")));
    // The directory swapped for a link to another: the kept handle still
    // holds the first, so the link's target is never reached.
    ASSERT_EQ(rename(at("X/D").c_str(), (top + "/moved").c_str()), 0);
    ASSERT_EQ(symlink((top + "/elsewhere").c_str(), at("X/D").c_str()), 0);
    EXPECT_EQ(dos_delete_in_walk("A:\\X\\D", "F2.TXT", &f2), DOS_OK);
    EXPECT_FALSE(exists(top + "/moved/F2.TXT"));
    EXPECT_EQ(w.let_go(), 1);
    EXPECT_NE(dos_delete_in_walk("A:\\X\\D", "F3.TXT", &f3), DOS_OK);
    EXPECT_TRUE(exists(top + "/moved/F3.TXT"));
    for (const char* n : {"F1.TXT", "F2.TXT", "F3.TXT"})
      EXPECT_EQ(read_host(top + "/elsewhere/" + n), "not chosen");
    dos_set_no_follow(0);
    unlink(at("X/D").c_str());
    unlink((top + "/moved/F3.TXT").c_str());
    rmdir((top + "/moved").c_str());
  }
}

TEST_F(NoFollow, TheWalkDeletesOnlyWhatWasListed) {
  write_file(at("X/RW.TXT"), "w");
  write_file(at("X/PRO.TXT"), "read-only");
  chmod(at("X/PRO.TXT").c_str(), 0444);
  const DosFileId kept = identity_of(at("X/F.TXT"));
  const DosFileId rw = identity_of(at("X/RW.TXT")), ro = identity_of(at("X/PRO.TXT"));
  const DosFileId link = identity_of(at("X/RO.TXT"));
  write_file(at("X/F.TXT.new"), "replaced");
  ASSERT_EQ(rename(at("X/F.TXT.new").c_str(), at("X/F.TXT").c_str()), 0);
  const struct {
    const char* what;
    bool walk;
    const char* name;
    const DosFileId* id;
    int result;
    const char* gone;  // host path under A: that must be gone, or null
  } cases[] = {
      {"replaced since it was listed", true, "F.TXT", &kept, DOS_ERR_FILE_NOT_FOUND, nullptr},
      {"read-only", true, "PRO.TXT", &ro, DOS_ERR_ACCESS_DENIED, nullptr},
      {"a directory", true, "SUB", nullptr, DOS_ERR_ACCESS_DENIED, nullptr},
      {"a name with a slash", true, "SUB/x", nullptr, DOS_ERR_FILE_NOT_FOUND, nullptr},
      {"a link goes itself", true, "RO.TXT", &link, DOS_OK, "X/RO.TXT"},
      {"outside the mode: as dos_delete_listed", false, "RW.TXT", &rw, DOS_OK, "X/RW.TXT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dos_set_no_follow(c.walk ? 1 : 0);
    EXPECT_EQ(dos_delete_in_walk("A:\\X", c.name, c.id), c.result);
    if (c.gone) {
      EXPECT_FALSE(exists(at(c.gone)));
    }
  }
  EXPECT_EQ(read_host(at("X/F.TXT")), "replaced");
  EXPECT_EQ(read_host(at("X/PRO.TXT")), "read-only");
  EXPECT_TRUE(exists(at("X/SUB")));
  EXPECT_EQ(read_host(top + "/ro.txt"), "outside");
  chmod(at("X/PRO.TXT").c_str(), 0644);
}

TEST_F(NoFollow, TheListedRemovalGoesByNameWithoutReachingFurther) {
  // What the walk's listing vouched for goes without a stat first; what
  // changed in its place since is still never reached through.
  write_file(at("X/RW.TXT"), "w");
  mkdir(at("X/NOW_DIR").c_str(), 0755);
  write_file(at("X/NOW_DIR/IN.TXT"), "inside");
  mkdir(at("elsewhere").c_str(), 0755);
  write_file(at("elsewhere/F.TXT"), "not chosen");
  const DosFileId rw = identity_of(at("X/RW.TXT"));
  const struct {
    const char* what;
    bool walk;
    const char* dir;
    const char* name;
    int result;
    const char* gone;  // host path under A: that must be gone, or null
  } cases[] = {
      {"a plain file", true, "A:\\X", "RW.TXT", DOS_OK, "X/RW.TXT"},
      {"a link goes itself", true, "A:\\X", "RO.TXT", DOS_OK, "X/RO.TXT"},
      {"a directory now in its place", true, "A:\\X", "NOW_DIR", DOS_ERR_ACCESS_DENIED, nullptr},
      {"a name with a slash", true, "A:\\X", "NOW_DIR/IN.TXT", DOS_ERR_FILE_NOT_FOUND, nullptr},
      {"through a link on the way", true, "A:\\L", "F.TXT", DOS_ERR_PATH_NOT_FOUND, nullptr},
      {"gone meanwhile", true, "A:\\X", "GONE.TXT", DOS_ERR_FILE_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dos_set_no_follow(c.walk ? 1 : 0);
    EXPECT_EQ(dos_unlink_in_walk(c.dir, c.name, nullptr), c.result);
    if (c.gone) {
      EXPECT_FALSE(exists(at(c.gone)));
    }
  }
  EXPECT_EQ(read_host(at("X/NOW_DIR/IN.TXT")), "inside");
  EXPECT_EQ(read_host(at("X/F.TXT")), "kept");
  EXPECT_EQ(read_host(top + "/ro.txt"), "outside");
  // Outside the mode the listed identity still decides.
  dos_set_no_follow(0);
  write_file(at("X/RW.TXT"), "another file");
  EXPECT_EQ(dos_unlink_in_walk("A:\\X", "RW.TXT", &rw), DOS_ERR_FILE_NOT_FOUND);
  EXPECT_EQ(read_host(at("X/RW.TXT")), "another file");
}

TEST_F(NoFollow, EnteringADirectoryKeepsTheHandleItChecked) {
  mkdir(at("X/D").c_str(), 0755);
  for (const char* n : {"F1.TXT", "F2.TXT"}) write_file(at("X/D/") + n, n);
  mkdir((top + "/elsewhere").c_str(), 0755);
  for (const char* n : {"F1.TXT", "F2.TXT"}) write_file(top + "/elsewhere/" + n, "not chosen");
  dos_set_no_follow(1);
  EXPECT_NE(dos_walk_enter("A:\\L\\D"), DOS_OK);
  ASSERT_EQ(dos_walk_enter("A:\\X\\D"), DOS_OK);
  // Swapped for a link after the check: the deletes still reach only the
  // directory checked, and checking again refuses the link.
  ASSERT_EQ(rename(at("X/D").c_str(), (top + "/moved").c_str()), 0);
  ASSERT_EQ(symlink((top + "/elsewhere").c_str(), at("X/D").c_str()), 0);
  EXPECT_EQ(dos_unlink_in_walk("A:\\X\\D", "F1.TXT", nullptr), DOS_OK);
  EXPECT_FALSE(exists(top + "/moved/F1.TXT"));
  EXPECT_NE(dos_walk_enter("A:\\X\\D"), DOS_OK);
  EXPECT_NE(dos_unlink_in_walk("A:\\X\\D", "F2.TXT", nullptr), DOS_OK);
  EXPECT_TRUE(exists(top + "/moved/F2.TXT"));
  for (const char* n : {"F1.TXT", "F2.TXT"}) EXPECT_EQ(read_host(top + "/elsewhere/" + n), "not chosen");
}

TEST_F(NoFollow, TheWalkRemovesSiblingsWithoutReadingTheirParentAgain) {
  for (int i = 0; i < 6; i++) mkdir(at("X/D" + std::to_string(i)).c_str(), 0755);
  dos_set_no_follow(1);
  ASSERT_EQ(dos_rmdir_in_walk("A:\\X\\D0"), DOS_OK);
  const uint64_t reads = listing_reads();
  for (int i = 1; i < 6; i++) EXPECT_EQ(dos_rmdir_in_walk(("A:\\X\\D" + std::to_string(i)).c_str()), DOS_OK) << i;
  EXPECT_EQ(listing_reads(), reads);
  for (int i = 0; i < 6; i++) EXPECT_FALSE(exists(at("X/D" + std::to_string(i)))) << i;
  // A link where a directory is expected, or on the way: refused, its
  // target kept; so are a read-only and the current directory.
  mkdir(at("X/RO").c_str(), 0555);
  EXPECT_NE(dos_rmdir_in_walk("A:\\L"), DOS_OK);
  EXPECT_NE(dos_rmdir_in_walk("A:\\L\\SUB"), DOS_OK);
  EXPECT_TRUE(exists(at("X/SUB")));
  EXPECT_EQ(dos_rmdir_in_walk("A:\\X\\RO"), DOS_ERR_ACCESS_DENIED);
  ASSERT_EQ(dos_chdir("A:\\X\\SUB"), DOS_OK);
  EXPECT_EQ(dos_rmdir_in_walk("A:\\X\\SUB"), DOS_ERR_CURRENT_DIRECTORY);
  ASSERT_EQ(dos_chdir("A:\\"), DOS_OK);
  EXPECT_EQ(dos_rmdir_in_walk("A:\\X\\SUB"), DOS_OK);
  chmod(at("X/RO").c_str(), 0755);
}

}  // namespace
