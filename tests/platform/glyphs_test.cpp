// Every code the screens draw becomes the intended glyph and keeps its
// width; no stored word ever reaches the terminal as a control character.
#include <gtest/gtest.h>

#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace {

bool is_control(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0xD800 && cp < 0xE000); }

struct SingleCase { uint8_t code; uint32_t glyph; };

TEST(Glyphs, SingleByteCodesTheScreensDraw) {
  const SingleCase cases[] = {
      {'A', 'A'}, {' ', ' '}, {'~', '~'},
      {0x95, 0x2500}, {0x96, 0x2502},                                   // frame lines
      {0x98, 0x250C}, {0x99, 0x2510}, {0x9A, 0x2514}, {0x9B, 0x2518},   // square corners
      {0x9C, 0x256D}, {0x9D, 0x256E}, {0x9E, 0x2570}, {0x9F, 0x256F},   // rounded corners
      {0x88, 0x258F}, {0x89, 0x258E}, {0x8A, 0x258D}, {0x8B, 0x258C},   // gauge eighths
      {0x8C, 0x258B}, {0x8D, 0x258A}, {0x8E, 0x2589}, {0x8F, 0x2588},
      {0x1C, 0x2192}, {0x1D, 0x2190}, {0x1E, 0x2191}, {0x1F, 0x2193},   // arrows, end marks
      {0xB1, 0xFF71}, {0xA1, 0xFF61}, {0xDF, 0xFF9F},                   // half-width katakana
  };
  for (const SingleCase& c : cases) EXPECT_EQ(glyph_single(c.code), c.glyph) << std::hex << int(c.code);
}

TEST(Glyphs, NoSingleByteIsAControl) {
  for (int c = 0; c < 256; c++) {
    uint32_t g = glyph_single(static_cast<uint8_t>(c));
    EXPECT_FALSE(is_control(g)) << std::hex << c;
    EXPECT_FALSE(glyph_is_wide(g)) << std::hex << c;
  }
}

struct PairCase { uint16_t sjis; uint32_t glyph; int cells; int wide; };

TEST(Glyphs, DoubleByteCodesTheScreensDraw) {
  const PairCase cases[] = {
      {0x8643, 0x2500, 1, 0}, {0x8645, 0x2502, 1, 0}, {0x8657, 0x2514, 1, 0},   // thin ROM lines
      {0x865F, 0x251C, 1, 0},
      {0x8644, 0x2501, 1, 0}, {0x8646, 0x2503, 1, 0}, {0x8652, 0x250F, 1, 0},   // thick ROM lines
      {0x8656, 0x2513, 1, 0}, {0x865A, 0x2517, 1, 0}, {0x865E, 0x251B, 1, 0},
      {0x8ABF, 0x6F22, 2, 1},   // 漢
      {0x8EE6, 0x53D6, 2, 1},   // 取
      {0x82A0, 0x3042, 2, 1},   // あ
      {0x8160, 0xFF5E, 2, 1},   // ～
      {0x8145, 0x30FB, 2, 1},   // ・
      {0x83D3, 0x03C6, 2, 0},   // φ: ambiguous width, glyph plus a blank
      {0x849F, 0x2500, 2, 0},   // JIS box drawing, double width
      {0x8740, 0x2460, 2, 0},   // ①
  };
  for (const PairCase& c : cases) {
    uint32_t cp = 0;
    int wide = -1;
    EXPECT_EQ(glyph_sjis(c.sjis, &cp, &wide), c.cells) << std::hex << c.sjis;
    EXPECT_EQ(cp, c.glyph) << std::hex << c.sjis;
    EXPECT_EQ(wide, c.wide) << std::hex << c.sjis;
  }
}

TEST(Glyphs, NoPairIsAControlAndWideOnlyWhenTwoCells) {
  for (int l = 0x81; l <= 0xFC; l++) {
    for (int t = 0x40; t <= 0xFC; t++) {
      uint32_t cp = 0;
      int wide = 0;
      int cells = glyph_sjis(static_cast<uint16_t>((l << 8) | t), &cp, &wide);
      if (!cells) continue;
      ASSERT_FALSE(is_control(cp)) << std::hex << l << " " << t;
      ASSERT_TRUE(cells == 2 || !wide) << std::hex << l << " " << t;
    }
  }
}

// Stored words as put_cell leaves them, and the broken halves it avoids.
TEST(Glyphs, RowKeepsEightyColumns) {
  uint16_t row[80];
  for (int i = 0; i < 80; i++) row[i] = ' ';
  uint16_t kan = static_cast<uint16_t>((0x41 << 8) | (0x34 - 0x20));  // 漢 = JIS 0x3441
  row[0] = kan, row[1] = kan | 0x80;                                   // whole pair
  row[4] = 0x5506;                                                     // φ = JIS 0x2655, left half...
  row[5] = 0x5586;                                                     // ...and its right half
  row[10] = kan | 0x80;                                                // orphaned right half
  row[20] = kan;                                                       // orphaned left half
  row[30] = static_cast<uint16_t>((0x25 << 8) | 11);                   // ━ kanji-ROM (JIS 0x2B25)
  row[79] = kan;                                                       // left half in the last column
  std::string s = glyph_row_utf8(row, 80);
  int columns = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; k++) cp = (cp << 6) | (s[i + k] & 0x3F);
    ASSERT_FALSE(is_control(cp));
    columns += glyph_is_wide(cp) ? 2 : 1;
    i += n;
  }
  EXPECT_EQ(columns, 80);
  EXPECT_EQ(s.substr(0, 3), "漢");
  EXPECT_EQ(s.substr(3, 2 + 2 + 1), "  φ ");
}

TEST(Sjis, RoundTripsProgramTexts) {
  const char* texts[] = {"ファイル", "ｺﾋﾟｰ", "ふぅ～疲れた。", "(^_ｰ)v  へへへ", "A:\\QVEL.DEF", "①㈱"};
  for (const char* t : texts) {
    bool ok = false;
    std::string sj = sjis_from_utf8(t, &ok);
    EXPECT_TRUE(ok) << t;
    EXPECT_EQ(utf8_from_sjis(sj, &ok), t);
    EXPECT_TRUE(ok) << t;
  }
  EXPECT_STREQ(SJ("あ"), "\x82\xA0");
  EXPECT_STREQ(SJ("〜"), "\x81\x60");  // wave dash of other tables
}

TEST(Sjis, BadInputIsMarkedNotDropped) {
  bool ok = true;
  EXPECT_EQ(sjis_from_utf8("a\xF0\x9F\x98\x80z"), "a?z");
  sjis_from_utf8("\xF0\x9F\x98\x80", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(utf8_from_sjis(std::string("a\x81")), "a\xEF\xBF\xBD");
  ok = true;
  utf8_from_sjis(std::string("\x81\x20"), &ok);
  EXPECT_FALSE(ok);
}

// Broken UTF-8 must not decode to a character: the fallbacks hold the yen
// sign, which is a backslash in Shift JIS.
TEST(Sjis, BrokenUtf8IsNeverACharacter) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string sjis;  // without ok: each broken byte a '?'
  } cases[] = {
      {"yen lead with an ASCII byte", "\xC2\x25", "?%"},
      {"stray continuation 0xA5", "a\xA5z", "a?z"},
      {"overlong yen", "\xE0\x82\xA5", "???"},
      {"cut sequence of the cent sign", "\xE2\xA2", "??"},
      {"overlong wave dash", "\xF0\x83\x80\x9C", "????"},
  };
  for (const Case& c : cases) {
    bool ok = true;
    sjis_from_utf8(c.utf8, &ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(sjis_from_utf8(c.utf8), c.sjis) << c.what;
  }
  bool ok = false;
  EXPECT_EQ(sjis_from_utf8("\xC2\xA5", &ok), "\\");  // the real yen sign
  EXPECT_TRUE(ok);
}

}  // namespace
