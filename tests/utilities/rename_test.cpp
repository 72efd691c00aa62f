// Renaming in place: the field as it opens, names given to the host as
// typed, refusals that leave every file as it was, and a directory rename
// that keeps the tree, the other pane and QVEL.DIR right.
#include "utilities_fixture.h"

namespace {

class RenameTest : public UtilitiesTest {
 protected:
  // The file window of pane 0 with its cursor on the file shown as `name`.
  static void file_cursor_on(const char* name) {
    char shown[16];
    for (int i = 0; i < file_count[0]; ++i) {
      if (std::strcmp(format_entry_name(0, i, shown, 0), name) != 0) continue;
      state_block->file_focus = 1;
      file_place_cursor(0, i, file_row[0]);
      redraw_screen();
      return;
    }
    FAIL() << name << " is not listed";
  }
  // R, with the line cleared and `typed` entered (ESC when null).
  static void rename_to(const char* typed) {
    if (typed) {
      headless_input("\x1b[H");  // HOME/CLR empties the line
      headless_input(std::string(typed) + "\r");
    } else {
      headless_key(SCAN_ESC, 0x1B);
    }
    press(SCAN_R, 'r');
  }
  static std::string dos_of_host(const std::string& host) {
    char dos[DOS_PATH_MAX];
    if (dos_path_from_host(host.c_str(), dos, sizeof dos) != DOS_OK) return "";
    return dos;
  }
  static bool listed(int p, const char* name) {
    char shown[16];
    for (int i = 0; i < file_count[p]; ++i)
      if (std::strcmp(format_entry_name(p, i, shown, 0), name) == 0) return true;
    return false;
  }
};

TEST_F(RenameTest, TheFieldShowsTheStoredLayoutWithTheCursorOnTheDot) {
  write_host("a/ABCDEF.TXT", "six");
  start({"a", "b"});
  file_cursor_on("ABCDEF.TXT");
  const int y = file_row[0] + 1;
  const auto before = host_names("a");
  FirstWait w;
  rename_to(nullptr);
  ASSERT_TRUE(w.taken);
  EXPECT_EQ(w.cell_rows[y].substr(43, 22), "[ABCDEF  .TXT\x1d       ]");
  EXPECT_EQ(w.cursor_x, 44 + 8);
  EXPECT_EQ(w.cursor_y, y);
  // ESC: nothing renamed; the command is consumed.
  EXPECT_EQ(host_names("a"), before);
  EXPECT_EQ(key_scan, SCAN_R);
  EXPECT_EQ(key_char, 'R');
}

TEST_F(RenameTest, ARefusedNameLeavesEveryFileAsItWas) {
  write_host("a/OLD.TXT", "old");
  write_host("a/NEW.TXT", "new");
  write_host("a/Kept Long Name.txt", "long");
  make_dir("a/SUB");
  start({"a", "b"});
  const auto before = host_names("a");
  const struct {
    const char* typed;
    const char* why;
  } cases[] = {
      {"NEW.TXT", "an existing name"},
      {"new.txt", "an existing name in another case"},
      {"Kept Long Name.txt", "an existing long host name"},
      {"KEPTLO~1.TXT", "an existing alias"},
      {"        .TXT", "a name that would begin with a dot"},
      {"..", "the parent"},
      {"SUB\\OLD.TXT", "a path into a subdirectory"},
      {"a/b.txt", "a slash"},
      {"a*.txt", "a wildcard"},
  };
  for (const auto& c : cases) {
    file_cursor_on("OLD.TXT");
    ScreenWatch watch("ファイル名変更に失敗しました。");
    rename_to(c.typed);
    EXPECT_TRUE(watch.seen) << c.why;
    EXPECT_EQ(host_names("a"), before) << c.why;
    EXPECT_EQ(read_host("a/OLD.TXT"), "old") << c.why;
    EXPECT_EQ(read_host("a/NEW.TXT"), "new") << c.why;
    EXPECT_TRUE(fs::is_empty(root + "/a/SUB")) << c.why;
  }
}

TEST_F(RenameTest, AFileShownByItsAliasGetsTheNameAsTyped) {
  write_host("a/My Report 2026.docx", "report");
  write_host("a/notes.txt", "notes");
  write_host("a/Other Long Name.txt", "other");
  start({"a", "b"});
  // The other pane lists the same directory.
  press(SCAN_TAB);
  press(SCAN_1);
  press(SCAN_TAB);
  ASSERT_EQ(pane_drive[1], 0);
  auto expected = host_names("a");
  file_cursor_on("MYREPO~1.DOC");
  rename_to("Quarterly Report.docx");
  expected.erase("My Report 2026.docx");
  expected.insert("Quarterly Report.docx");
  EXPECT_EQ(host_names("a"), expected);
  EXPECT_EQ(read_host("a/Quarterly Report.docx"), "report");
  EXPECT_EQ(read_host("a/notes.txt"), "notes");
  EXPECT_EQ(read_host("a/Other Long Name.txt"), "other");
  // Both lists show the new alias; the cursor stands on it.
  const std::string alias = dos_of_host(root + "/a/Quarterly Report.docx").substr(3);
  ASSERT_FALSE(alias.empty());
  EXPECT_TRUE(listed(0, alias.c_str()));
  EXPECT_TRUE(listed(1, alias.c_str()));
  EXPECT_FALSE(listed(1, "MYREPO~1.DOC"));
  char shown[16];
  EXPECT_STREQ(format_entry_name(0, file_cursor_index(0), shown, 0), alias.c_str());

  // A case of its own: the host name takes the case typed.
  file_cursor_on("NOTES.TXT");
  rename_to("Notes.TXT");
  EXPECT_EQ(read_host("a/Notes.TXT"), "notes");
  EXPECT_FALSE(fs::exists(root + "/a/notes.txt"));
}

TEST_F(RenameTest, ADirectoryRenameKeepsTheTreeTheOtherPaneAndTheTreeFile) {
  make_dir("a/OLD/SUB/DEEP");
  make_dir("a/ZED");
  write_host("a/OLD/SUB/F.TXT", "f");
  start({"a", "b"});
  press(SCAN_TAB);
  press(SCAN_1);  // both panes on A:
  cursor_to(1, "A:\\OLD\\SUB");
  press(SCAN_TAB);
  ASSERT_EQ(tree_file_write(0, TREE_FILE_CREATE), 1);
  // The panes' current directory lies inside the directory renamed.
  set_pane_dir(0, node_of(0, "A:\\OLD\\SUB"));
  cursor_to(0, "A:\\OLD");
  const int last = tree_last[0];
  const int row = tree_row[0];

  rename_to("Renamed Folder");
  ASSERT_TRUE(fs::exists(root + "/a/Renamed Folder/SUB/DEEP"));
  EXPECT_FALSE(fs::exists(root + "/a/OLD"));
  const std::string dir = dos_of_host(root + "/a/Renamed Folder");
  ASSERT_EQ(dir.rfind("A:\\", 0), 0u) << dir;
  EXPECT_EQ(tree_last[0], last) << "the subtree stays";
  EXPECT_NE(node_of(0, (dir + "\\SUB\\DEEP").c_str()), 0);
  EXPECT_EQ(node_of(0, "A:\\OLD"), 0);
  EXPECT_EQ(node_path(0, cursor(0)), dir);
  EXPECT_EQ(tree_row[0], row);
  EXPECT_EQ(node_path(1, cursor(1)), dir + "\\SUB");
  EXPECT_EQ(tree_last[1], last);
  EXPECT_EQ(state_block->pane_path[0], dir + "\\SUB");
  EXPECT_EQ(current_node[0], node_of(0, (dir + "\\SUB").c_str()));
  char cwd[DOS_CWD_MAX + 1];
  ASSERT_EQ(dos_getcwd(0, cwd), DOS_OK);
  EXPECT_EQ("A:\\" + std::string(cwd), dir + "\\SUB");
  const std::string tree_file = read_host("a/QVEL.DIR");
  EXPECT_NE(tree_file.find(dir.substr(3)), std::string::npos) << tree_file;
  EXPECT_EQ(tree_file.find("OLD"), std::string::npos) << tree_file;
  EXPECT_EQ(read_host("a/Renamed Folder/SUB/F.TXT"), "f");

  // An existing name is refused; the tree stays.
  ScreenWatch watch("ファイル名変更に失敗しました。");
  rename_to("ZED");
  EXPECT_TRUE(watch.seen);
  EXPECT_TRUE(fs::exists(root + "/a/Renamed Folder/SUB/DEEP"));
  EXPECT_EQ(tree_last[0], last);
}

TEST_F(RenameTest, TheFieldsStayOnTheScreen) {
  const int node = open_deep_tree();
  tree_show_node(1, node);
  redraw_screen();
  const int y = tree_row[1];
  {
    FirstWait w;
    rename_to(nullptr);
    ASSERT_TRUE(w.taken);
    EXPECT_EQ(w.cell_rows[y].substr(58, 4), "[D7\x1d") << w.rows[y];
    EXPECT_EQ(w.cell_rows[y][79], ']') << w.rows[y];
  }
  // The label of the right pane's root, on the frame.
  tree_show_node(1, 0);
  redraw_screen();
  FirstWait w;
  rename_to(nullptr);
  ASSERT_TRUE(w.taken);
  const int x = tree_window_left(1) + 4;
  EXPECT_EQ(w.cell_rows[0][x - 1], '[') << w.rows[0];
  EXPECT_EQ(w.cell_rows[0][x + 20], ']') << w.rows[0];
}

TEST(RenameCleanName, TypedNamesForTheHost) {
  std::string kanji90;
  for (int i = 0; i < 90; ++i) kanji90 += "\x93\xfa";  // 180 bytes, 270 in UTF-8
  const struct {
    std::string typed;
    int ok;
    std::string clean;
  } cases[] = {
      {"ABCDEF  .TXT", 1, "ABCDEF.TXT"},
      {"README  ", 1, "README"},
      {"  My Report 2026.docx  ", 1, "My Report 2026.docx"},
      {"a  b", 1, "a  b"},
      {"\x83\x5c.txt", 1, "\x83\x5c.txt"},  // a trail byte 0x5C is no backslash
      {"        .TXT", 0, ".TXT"},
      {".profile", 0, ".profile"},
      {".", 0, "."},
      {"..", 0, ".."},
      {"", 0, ""},
      {"   ", 0, ""},
      {"a/b", 0, "a/b"},
      {"a\\b", 0, "a\\b"},
      {"a\x01" "b", 0, "a\x01" "b"},
      {"a?b", 0, "a?b"},
      {"a:b", 0, "a:b"},
      {kanji90.substr(0, 170), 1, kanji90.substr(0, 170)},  // 255 bytes in UTF-8
      {kanji90, 0, kanji90},
  };
  for (const auto& c : cases) {
    char name[COMMAND_LINE_BYTES];
    std::snprintf(name, sizeof name, "%s", c.typed.c_str());
    EXPECT_EQ(rename_clean_name(name), c.ok) << c.typed;
    EXPECT_EQ(std::string(name), c.clean) << c.typed;
  }
}

}  // namespace
