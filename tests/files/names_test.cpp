// Shift-JIS-aware strings, clipping, paths and typed names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/names.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/screen.h"

TEST(Names, CaseNeverTouchesTrailBytes) {
  char s[] = "a\x83\x61z";  // 0x83 0x61 is one character; 0x61 is 'a'
  str_to_upper(s);
  EXPECT_STREQ(s, "A\x83\x61Z");
  str_to_lower(s);
  EXPECT_STREQ(s, "a\x83\x61z");
}

TEST(Names, TrailBackslashIsNotFoundOrCut) {
  char path[] = "A:\\\x83\x5C";  // ソ: trail byte 0x5C
  EXPECT_EQ(find_char(path, '\\'), 3);
  EXPECT_EQ(count_char(path, '\\'), 1);
  char p2[] = "A:\\DIR\\\x83\x5CX";
  cut_last_component(p2);
  EXPECT_STREQ(p2, "A:\\DIR");
  char single[] = "\x83";  // a lead byte without a trail is a single byte
  EXPECT_EQ(find_char(single, 0x83), 1);
}

TEST(Names, CutLastComponent) {
  const char* cases[][2] = {{"A:\\DIR\\SUB", "A:\\DIR"}, {"A:\\DIR", "A:"}, {"NOSLASH", "NOSLASH"}, {"\\X", "\\X"}};
  for (auto& c : cases) {
    char buf[32];
    strcpy(buf, c[0]);
    cut_last_component(buf);
    EXPECT_STREQ(buf, c[1]) << c[0];
  }
}

TEST(Names, ClipText) {
  struct Case {
    std::string in;
    int first, width, pad;
    std::string out;
  };
  std::string kanji = SJ("漢");
  std::string half = "\x85\x40";  // half-width kanji-ROM: two bytes, one column
  const Case cases[] = {
      {"ABC", 0, 5, 1, "ABC  "},
      {"ABC", 0, 5, 0, "ABC"},
      {"ABCDEFG" + kanji + "X", 0, 8, 0, "ABCDEFG "},  // a double-width cut at the right edge
      {kanji + "AB", 1, 3, 0, " AB"},                  // and at the left edge
      {"ABCDEF", 2, 2, 0, "CD"},
      {half + half + "A", 0, 2, 0, half + half},
      {"", 0, 3, 1, "   "},
  };
  for (const Case& c : cases) EXPECT_EQ(std::string(clip_text(c.in.c_str(), c.first, c.width, c.pad)), c.out) << c.in;
}

TEST(Names, FilterAndSmallRoutines) {
  char s[] = "A,B\x83\x5C;C";
  EXPECT_EQ(filter_chars(s, ",;", FILTER_DROP | FILTER_KEEP_DOUBLE), 1);
  EXPECT_STREQ(s, "AB\x83\x5C" "C");
  char t[] = "A1\x83\x5C" "B2";
  EXPECT_EQ(filter_chars(t, "0123456789", 0), 1);  // keep digits only, drop double-byte
  EXPECT_STREQ(t, "12");
  char u[] = " a b ";
  strip_blanks(u);
  EXPECT_STREQ(u, "ab");
  EXPECT_EQ(parse_decimal("12/31"), 12);
  EXPECT_EQ(parse_decimal("/5"), 0);
  EXPECT_EQ(parse_decimal("65537"), 1);
  EXPECT_EQ(clamp_unsigned(70000 & 0xFFFF, 100, 10), 100);
  EXPECT_EQ(clamp_unsigned(5, 100, 10), 10);
  EXPECT_EQ(min_unsigned(3, 0xFFFF), 3);
  EXPECT_EQ(common_prefix(10, "ABCD", "ABXD"), 2);
  char root[4];
  drive_root(root, 2);
  EXPECT_STREQ(root, "C:\\");
  char ins[16] = "ACD";
  insert_char(ins + 1, 'B', 0);
  EXPECT_STREQ(ins, "ABCD");
  insert_two_chars(ins, 'x', 'y', 0);
  EXPECT_STREQ(ins, "xyABCD");
  delete_first_char(ins);
  EXPECT_STREQ(ins, "yABCD");
  char cat[32];
  copy_append(cat, "AB", "CD");
  append_two(cat, "E", "F");
  EXPECT_STREQ(cat, "ABCDEF");
  copy_append_two(cat, "1", "2", "3");
  EXPECT_STREQ(cat, "123");
  EXPECT_TRUE(is_halfwidth_kanji(0x86, 0x9F));
  EXPECT_FALSE(is_halfwidth_kanji(0x86, 0xA0));
}

TEST(Names, ValidateFileName) {
  struct Case {
    std::string in, out;
    int notice;
  };
  const Case cases[] = {
      {"my file.text", "MYFILE.TEX", 0},
      {"A*B.C", "AB.C", 1},
      {"LONGFILENAME", "LONGFILE", 0},
      {"X.*", "X.", 1},
      {"A.B.C", "A.B.C", 0},
      {std::string(40, 'a') + ".txt", "AAAAAAAA", 0},  // cut to 31 bytes first
      {"\x85\x40\x85\x41\x85\x42\x85\x43\x85\x44", "\x85\x40\x85\x41\x85\x42\x85\x43", 0},  // 8 bytes at most
  };
  for (const Case& c : cases) {
    headless_reset();
    char buf[64];
    strcpy(buf, c.in.c_str());
    EXPECT_EQ(validate_file_name(buf), c.notice) << c.in;
    EXPECT_EQ(std::string(buf), c.out) << c.in;
    int h = screen_rows / 2;
    bool shown = headless_row(h).find("不適切な文字は無視しました。") != std::string::npos;
    EXPECT_EQ(shown, c.notice == 1) << c.in;
  }
}

// A typed name is kept as typed when the host can hold it and a DOS path
// can carry it; anything else is cleaned, and refused when the cleaning
// leaves nothing or a hidden name.
TEST(Names, TypedNamesAreUsedAsTyped) {
  struct Case {
    std::string in, out;
    int result;
    bool notice;
  };
  const Case cases[] = {
      {"My New Folder", "My New Folder", 1, false},
      {SJ("日本語フォルダ"), SJ("日本語フォルダ"), 1, false},
      {"zzz", "zzz", 1, false},
      {"  both ends  ", "both ends", 1, false},
      {"a+b,c;d=[e]", "a+b,c;d=[e]", 1, false},
      {".profile", ".profile", 1, false},
      {"", "", 0, false},
      {"   ", "", 0, false},
      {"a*b", "AB", 1, true},
      {"what?", "WHAT", 1, true},
      {"../ESC1", "..ES", -1, true},
      {".", ".", -1, false},
      {"..", "..", -1, false},
      {"a\x01" "b", "A\x01" "B", 1, false},  // a control byte: cleaned, not kept as typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    headless_reset();
    char buf[64];
    strcpy(buf, c.in.c_str());
    EXPECT_EQ(prepare_typed_name(buf), c.result);
    if (c.result > 0) {
      EXPECT_EQ(std::string(buf), c.out);
    }
    bool shown = headless_row(screen_rows / 2).find("不適切な文字は無視しました。") != std::string::npos;
    EXPECT_EQ(shown, c.notice);
  }
  EXPECT_EQ(typed_name_usable(std::string(255, 'a').c_str()), 1);
  EXPECT_EQ(typed_name_usable(std::string(256, 'a').c_str()), 0);
  EXPECT_EQ(typed_name_usable("\x82"), 0) << "half a character";
}
