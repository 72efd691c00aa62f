// Terminal bytes -> PC-98 keys, plain terminals and the kitty protocol.
#include <gtest/gtest.h>

#include <string>

#include "platform/keydecode.h"

namespace {

// Bits expected in KeyEvent::shift, written as numbers so that a changed bit value in the decoder
// fails the table.
constexpr uint8_t SH = 0x01, GR = 0x08, CT = 0x10;

// One input and the event it must give. The scan and ch fields count only for key events, and
// shift for key and modifier events; a KEYEV_NONE row checks just the kind and the bytes used.
struct Case {
  const char* name;
  std::string bytes;
  uint8_t kind, scan, ch, shift;
};

// Passes true for the flag that says no more input is coming, so a lone ESC is decoded as the key
// instead of being held back as the possible start of a sequence. The number of bytes consumed
// goes to *used.
KeyEvent decode(const std::string& s, size_t* used) {
  KeyEvent ev{};
  *used = keydec_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), true, &ev);
  return ev;
}

// In the CSI sequences the modifier parameter is 1 plus a bit sum of shift 1, alt 2 and ctrl 4, so
// "1;5D" is ctrl with left. In the kitty form a number after the colon is the event type: 2
// repeats the key and 3 releases it, which must give a modifier event and never a second key
// press.
TEST(KeyDecode, Table) {
  const uint8_t K = KEYEV_KEY, M = KEYEV_MODS, N = KEYEV_NONE;
  // Function keys have separate scan codes for each modifier: F1 is 0x62 and F10 is 0x62 + 9 =
  // 0x6B, while with shift they start at 0x82, giving 0x8B for F10. Alt with return is expected as
  // shift with return, unlike alt with other keys, which sets GR.
  const Case cases[] = {
      {"letter", "a", K, 0x1D, 'a', 0},
      {"capital", "A", K, 0x1D, 'A', SH},
      {"digit", "1", K, 0x01, '1', 0},
      {"shifted digit", "!", K, 0x01, '!', SH},
      {"yen key", "\\", K, 0x0D, '\\', 0},
      {"underscore", "_", K, 0x33, '_', 0},
      {"at", "@", K, 0x1A, '@', 0},
      {"space", " ", K, 0x34, ' ', 0},
      {"return", "\r", K, 0x1C, 0x0D, 0},
      {"backspace 7f", "\x7f", K, 0x0E, 0x08, 0},
      {"backspace 08", "\x08", K, 0x0E, 0x08, 0},
      {"tab", "\t", K, 0x0F, 0x09, 0},
      {"shift tab", "\x1b[Z", K, 0x0F, 0x09, SH},
      {"esc", "\x1b", K, 0x00, 0x1B, 0},
      {"ctrl s", "\x13", K, 0x1E, 0x13, CT},
      {"ctrl q", "\x11", K, 0x10, 0x11, CT},
      {"ctrl c", "\x03", K, 0x2B, 0x03, CT},
      {"up", "\x1b[A", K, 0x3A, 0, 0},
      {"up ss3", "\x1bOA", K, 0x3A, 0, 0},
      {"down", "\x1b[B", K, 0x3D, 0, 0},
      {"right", "\x1b[C", K, 0x3C, 0, 0},
      {"left", "\x1b[D", K, 0x3B, 0, 0},
      {"shift up", "\x1b[1;2A", K, 0x3A, 0, SH},
      {"ctrl left", "\x1b[1;5D", K, 0x3B, 0, CT},
      {"page up", "\x1b[5~", K, 0x37, 0, 0},
      {"page down", "\x1b[6~", K, 0x36, 0, 0},
      {"home", "\x1b[H", K, 0x3E, 0, 0},
      {"home tilde", "\x1b[1~", K, 0x3E, 0, 0},
      {"end", "\x1b[F", K, 0x3F, 0, 0},
      {"end tilde", "\x1b[4~", K, 0x3F, 0, 0},
      {"insert", "\x1b[2~", K, 0x38, 0, 0},
      {"delete", "\x1b[3~", K, 0x39, 0, 0},
      {"f1", "\x1bOP", K, 0x62, 0, 0},
      {"f4", "\x1bOS", K, 0x65, 0, 0},
      {"f5", "\x1b[15~", K, 0x66, 0, 0},
      {"f10", "\x1b[21~", K, 0x6B, 0, 0},
      {"shift f1", "\x1b[1;2P", K, 0x82, 0, SH},
      {"shift f10", "\x1b[21;2~", K, 0x8B, 0, SH},
      {"ctrl f5", "\x1b[15;5~", K, 0x96, 0, CT},
      {"linux f2", "\x1b[[B", K, 0x63, 0, 0},
      {"f11 xfer", "\x1b[23~", K, 0x35, 0, 0},
      {"f12 nfer", "\x1b[24~", K, 0x51, 0, 0},
      {"alt x", "\x1bx", K, 0x2A, 'x', GR},
      {"alt return", "\x1b\r", K, 0x1C, 0x0D, SH},
      {"alt up", "\x1b[1;3A", K, 0x3A, 0, GR},
      {"keypad 0", "\x1bOp", K, 0x4E, '0', 0},
      {"keypad enter", "\x1bOM", K, 0x1C, 0x0D, 0},
      {"utf8 hiragana", "あ", K, KEYDEC_SCAN_TEXT, 0x82, 0},
      {"utf8 kana", "ｱ", K, KEYDEC_SCAN_TEXT, 0xB1, 0},
      {"utf8 yen", "¥", K, 0x0D, '\\', 0},
      {"da reply", "\x1b[?62;22c", N, 0, 0, 0},
      {"kitty reply", "\x1b[?0u", N, 0, 0, 0},
      {"unknown csi", "\x1b[99X", N, 0, 0, 0},
      // kitty keyboard protocol
      {"kitty esc", "\x1b[27u", K, 0x00, 0x1B, 0},
      {"kitty text", "\x1b[97;1;97u", K, 0x1D, 'a', 0},
      {"kitty shift text", "\x1b[97;2;65u", K, 0x1D, 'A', SH},
      {"kitty ctrl h", "\x1b[104;5u", K, 0x22, 0x08, CT},
      {"kitty shift return", "\x1b[13;2u", K, 0x1C, 0x0D, SH},
      {"kitty alt return", "\x1b[13;3u", K, 0x1C, 0x0D, SH},
      {"kitty backspace", "\x1b[127u", K, 0x0E, 0x08, 0},
      {"kitty keypad 5", "\x1b[57404u", K, 0x47, '5', 0},
      {"kitty shift pressed", "\x1b[57441;2u", M, 0, 0, SH},
      {"kitty shift released", "\x1b[57441;1:3u", M, 0, 0, 0},
      {"kitty ctrl pressed", "\x1b[57442;5u", M, 0, 0, CT},
      {"kitty release of a", "\x1b[97;1:3u", M, 0, 0, 0},
      {"kitty repeat", "\x1b[1;1:2B", K, 0x3D, 0, 0},
      {"kitty release arrow", "\x1b[1;1:3B", M, 0, 0, 0},
  };
  for (const Case& c : cases) {
    size_t used = 0;
    KeyEvent ev = decode(c.bytes, &used);
    // Each row must be consumed whole, terminal replies included; bytes left over would be decoded
    // next as if they had been typed.
    EXPECT_EQ(used, c.bytes.size()) << c.name;
    EXPECT_EQ(ev.kind, c.kind) << c.name;
    if (c.kind == KEYEV_NONE) continue;
    if (c.kind == KEYEV_KEY) {
      EXPECT_EQ(ev.scan, c.scan) << c.name;
      EXPECT_EQ(ev.ch, c.ch) << c.name;
    }
    EXPECT_EQ(ev.shift, c.shift) << c.name;
  }
}

// With the flag false, an unfinished sequence must consume nothing, so the caller can keep the
// bytes, append what arrives later and decode again from the start. The lone ESC belongs here too,
// although the table accepts it as a key once input has ended.
TEST(KeyDecode, WaitsForTheRestOfASequence) {
  const char* partial[] = {"\x1b", "\x1b[", "\x1b[1;", "\x1b[15", "\xe3\x81", "\x1bO"};
  for (const char* p : partial) {
    KeyEvent ev{};
    std::string s(p);
    EXPECT_EQ(keydec_decode(reinterpret_cast<const unsigned char*>(s.data()), s.size(), false, &ev), 0u) << s;
  }
}

TEST(KeyDecode, EndlessSequencesAreNotWaitedForForever) {
  // A terminal reader holds KEYDEC_MAX_SEQUENCE bytes; a sequence that
  // never ends must be decided by then, not left to fill it.
  const std::string endless[] = {
      "\x1b[" + std::string(KEYDEC_MAX_SEQUENCE, '1'),
      "\x1b[=" + std::string(KEYDEC_MAX_SEQUENCE, '<'),
      "\x1b[?" + std::string(KEYDEC_MAX_SEQUENCE, ';'),
  };
  for (const std::string& s : endless) {
    // Each string is longer than the bound by its introducer, so this cut leaves exactly
    // KEYDEC_MAX_SEQUENCE bytes with no final byte among them.
    const std::string head = s.substr(0, KEYDEC_MAX_SEQUENCE);
    KeyEvent ev{};
    // Even with the flag false the full buffer is consumed and yields no key, which frees the
    // reader's space.
    EXPECT_EQ(keydec_decode(reinterpret_cast<const unsigned char*>(head.data()), head.size(), false, &ev),
              head.size()) << head.substr(0, 4);
    EXPECT_EQ(ev.kind, KEYEV_NONE) << head.substr(0, 4);
    // One byte short of the bound it still waits.
    EXPECT_EQ(keydec_decode(reinterpret_cast<const unsigned char*>(head.data()), head.size() - 1, false, &ev),
              0u) << head.substr(0, 4);
  }
}

// The bytes field holds what the key types, in Shift JIS, with nbytes as its length: two for a
// kanji, one for ASCII, none for an arrow.
TEST(KeyDecode, TextCarriesItsShiftJisBytes) {
  size_t used;
  KeyEvent ev = decode("漢", &used);
  ASSERT_EQ(ev.nbytes, 2);
  EXPECT_EQ(std::string(ev.bytes, 2), "\x8A\xBF");
  ev = decode("\x1b[B", &used);
  EXPECT_EQ(ev.nbytes, 0);  // function and editing keys type nothing of their own
  ev = decode("x", &used);
  ASSERT_EQ(ev.nbytes, 1);
  EXPECT_EQ(ev.bytes[0], 'x');
  ev = decode("\xF0\x9F\x98\x80", &used);  // no Shift JIS form
  EXPECT_EQ(ev.kind, KEYEV_NONE);
  // A character without a Shift JIS form is dropped as a whole; consuming fewer than its four
  // bytes would leave stray continuation bytes for the next call.
  EXPECT_EQ(used, 4u);
}

TEST(KeyDecode, EveryByteIsDecodedOrWaitedFor) {
  // No byte value may stall the decoder or make it read past the input.
  for (int b = 0; b < 256; b++) {
    // A step of 17 samples 16 second bytes from 0 to 255, both ends included, since 15 * 17 = 255.
    for (int c = 0; c < 256; c += 17) {
      unsigned char in[3] = {static_cast<unsigned char>(b), static_cast<unsigned char>(c), 'z'};
      size_t off = 0;
      while (off < 3) {
        KeyEvent ev{};
        // The flag must be true here, because with false a result of 0 is a valid request for more
        // input.
        size_t used = keydec_decode(in + off, 3 - off, true, &ev);
        // ASSERT rather than EXPECT, as a result of 0 would leave off unchanged and the loop would
        // never end.
        ASSERT_GT(used, 0u);
        ASSERT_LE(off + used, 3u);
        off += used;
      }
    }
  }
}

}  // namespace
