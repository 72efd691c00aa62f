// The no-follow mode of the deleting calls: a directory swapped for a link
// (here: reached through one) stops them, a final link goes itself, and
// what a link names is never changed.
#include <sys/stat.h>

#include "dos_test_fixture.h"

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

}  // namespace
