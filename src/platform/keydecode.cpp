// The key decoder.  Plain terminals send xterm-style sequences; terminals
// with the kitty keyboard protocol send CSI ... u for every key, with
// modifier keys and releases, which is how held modifiers become known.
#include "platform/keydecode.h"

#include <string>

#include "platform/glyphs.h"
#include "platform/sjis.h"

namespace {

// Bits of KeyEvent's shift field, or-ed together, so SHIFT with CTRL is 0x11.
enum : uint8_t {
  S_SHIFT = 0x01, S_CAPS = 0x02, S_GRPH = 0x08, S_CTRL = 0x10,
};

// Scan codes. ESC has code 0, so a zero scan is a real key and the lookups below use 0xFF for "no
// key". The ten function keys run on from SC_F1 without a gap, which tilde_key, letter_key and
// special rely on.
enum : uint8_t {
  SC_ESC = 0x00, SC_BS = 0x0E, SC_TAB = 0x0F, SC_RETURN = 0x1C, SC_SPACE = 0x34,
  SC_XFER = 0x35, SC_ROLL_UP = 0x36, SC_ROLL_DOWN = 0x37, SC_INS = 0x38, SC_DEL = 0x39,
  SC_UP = 0x3A, SC_LEFT = 0x3B, SC_RIGHT = 0x3C, SC_DOWN = 0x3D, SC_HOME = 0x3E,
  SC_HELP = 0x3F, SC_NFER = 0x51, SC_F1 = 0x62,
};

// PC-98 layout: scan code of each printable ASCII character, bit 7 set
// when the character is the key's shifted form.
uint8_t ascii_key[128];
// Until this is set ascii_key holds zeros, which would read as ESC, so each reader tests it and
// calls build_ascii first.
bool ascii_ready = false;

// Fills ascii_key from the symbol table and the three letter rows. Steps depend on each other: the
// 0xFF fill comes first and the capitals last, because they are derived from the lower-case
// entries.
void build_ascii() {
  struct K { uint8_t scan; char plain, shifted; };
  static const K keys[] = {
      {0x01, '1', '!'}, {0x02, '2', '"'}, {0x03, '3', '#'}, {0x04, '4', '$'},
      {0x05, '5', '%'}, {0x06, '6', '&'}, {0x07, '7', '\''}, {0x08, '8', '('},
      {0x09, '9', ')'}, {0x0A, '0', 0}, {0x0B, '-', '='}, {0x0C, '^', '`'},
      {0x0D, '\\', '|'}, {0x1A, '@', '~'}, {0x1B, '[', '{'}, {0x26, ';', '+'},
      {0x27, ':', '*'}, {0x28, ']', '}'}, {0x30, ',', '<'}, {0x31, '.', '>'},
      {0x32, '/', '?'}, {0x33, '_', 0}, {0x34, ' ', 0},
  };
  static const char row_q[] = "qwertyuiop", row_a[] = "asdfghjkl", row_z[] = "zxcvbnm";
  for (uint8_t& k : ascii_key) k = 0xFF;
  for (const K& k : keys) {
    ascii_key[static_cast<int>(k.plain)] = k.scan;
    if (k.shifted) ascii_key[static_cast<int>(k.shifted)] = k.scan | 0x80;
  }
  // Scan codes run on along a keyboard row: 'q' is 0x10 and 'o', eight keys on, is 0x18.
  for (int i = 0; row_q[i]; i++) ascii_key[static_cast<int>(row_q[i])] = 0x10 + i;
  for (int i = 0; row_a[i]; i++) ascii_key[static_cast<int>(row_a[i])] = 0x1D + i;
  for (int i = 0; row_z[i]; i++) ascii_key[static_cast<int>(row_z[i])] = 0x29 + i;
  // 'A' + 32 is 'a', whose entry 0x1D becomes 0x9D: the same key with the shifted mark in bit 7.
  for (int c = 'A'; c <= 'Z'; c++) ascii_key[c] = ascii_key[c + 32] | 0x80;
  ascii_ready = true;
}

KeyEvent key(uint8_t scan, uint8_t ch, uint8_t shift) {
  KeyEvent ev{};
  ev.kind = KEYEV_KEY;
  ev.scan = scan;
  ev.ch = ch;
  ev.shift = shift;
  // A key without a character keeps nbytes at 0, so function keys and CTRL+SPACE deliver no text.
  if (ch) {
    ev.nbytes = 1;
    ev.bytes[0] = static_cast<char>(ch);
  }
  return ev;
}

// An event for input that is consumed without typing anything. Callers still return the bytes
// used, so decoding moves on past it.
KeyEvent nothing() {
  KeyEvent ev{};
  ev.kind = KEYEV_NONE;
  return ev;
}

// A control byte as the key that types it.
KeyEvent control_key(unsigned char b, uint8_t extra_shift) {
  // Bytes with a key of their own must be caught before the letter rule, which would turn TAB into
  // CTRL+I. 0x1C to 0x1F need cases too: the rule would index '|' for 0x1C and pick up an entry
  // with the shifted mark still in it.
  switch (b) {
    case 0x0D: return key(SC_RETURN, 0x0D, extra_shift);
    case 0x09: return key(SC_TAB, 0x09, extra_shift);
    case 0x08: case 0x7F: return key(SC_BS, 0x08, extra_shift);
    case 0x1B: return key(SC_ESC, 0x1B, extra_shift);
    case 0x00: return key(SC_SPACE, 0, extra_shift | S_CTRL);
    case 0x1C: return key(0x0D, 0x1C, extra_shift | S_CTRL);
    case 0x1D: return key(0x28, 0x1D, extra_shift | S_CTRL);
    case 0x1E: return key(0x0C, 0x1E, extra_shift | S_CTRL);
    case 0x1F: return key(0x33, 0x1F, extra_shift | S_CTRL);
    default: break;
  }
  if (!ascii_ready) build_ascii();
  // Byte 0x03 gives 'a' + 2 = 'c', so scan 0x2B with CTRL, while ch stays the control byte.
  return key(ascii_key['a' + b - 1], b, extra_shift | S_CTRL);  // CTRL+letter
}

// Modifier parameter of xterm and kitty sequences: 1 + bit mask.
uint8_t mods_to_shift(int m) {
  // Parameter 6 is mask 5, Shift and Ctrl, giving 0x11. An empty parameter can arrive as 0 and
  // means no modifiers; mask bits not listed here are dropped.
  if (m < 1) return 0;
  m -= 1;
  uint8_t s = 0;
  if (m & 1) s |= S_SHIFT;
  if (m & 2) s |= S_GRPH;
  if (m & 4) s |= S_CTRL;
  if (m & 64) s |= S_CAPS;
  return s;
}

// A function or editing key with its modifiers.
KeyEvent special(uint8_t scan, uint8_t shift) {
  // F1 to F10 have separate scan codes when modified: F1 is 0x62, with SHIFT 0x82, with CTRL 0x92.
  // CTRL wins when both are held. Other keys keep their scan and show modifiers in shift alone.
  if (scan >= SC_F1 && scan < SC_F1 + 10) {
    if (shift & S_CTRL) scan += 0x30;
    else if (shift & S_SHIFT) scan += 0x20;
  }
  return key(scan, 0, shift);
}

// Length of a UTF-8 character judged by its first byte. The caller has already dealt with ASCII,
// so there 1 means a continuation or invalid byte.
size_t utf8_need(unsigned char b) {
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

// Text outside ASCII: the Shift-JIS bytes it types.
KeyEvent text_key(const char* utf8, size_t n, uint8_t shift) {
  bool ok = true;
  std::string sj = sjis_from_utf8(utf8, n, &ok);
  // Text that has no Shift-JIS form types nothing. The limit of three also bounds the copy into
  // ev.bytes below.
  if (!ok || sj.empty() || sj.size() > 3) return nothing();
  if (sj.size() == 1 && static_cast<unsigned char>(sj[0]) < 0x80) {
    KeyEvent ev = keydec_ascii(static_cast<unsigned char>(sj[0]));  // ¥ and friends
    ev.shift |= shift;
    return ev;
  }
  // ch can hold just the first byte; the whole character is in bytes, so nbytes is raised from the
  // 1 that key() set.
  KeyEvent ev = key(KEYDEC_SCAN_TEXT, static_cast<uint8_t>(sj[0]), shift);
  ev.nbytes = static_cast<uint8_t>(sj.size());
  for (size_t i = 0; i < sj.size(); i++) ev.bytes[i] = sj[i];
  return ev;
}

KeyEvent codepoint_key(uint32_t cp, uint8_t shift) {
  if (cp < 0x80) {
    KeyEvent ev = keydec_ascii(static_cast<unsigned char>(cp));
    ev.shift |= shift;
    return ev;
  }
  // CP932 has no characters beyond the Basic Multilingual Plane, so these could not be typed
  // anyway.
  if (cp >= 0x10000) return nothing();
  std::string utf8;
  glyph_append_utf8(&utf8, cp);
  return text_key(utf8.data(), utf8.size(), shift);
}

// A parsed control sequence. "1;5:3A" gives params[0][0] = 1, params[1] = {5, 3}, counts {1, 2}
// and nparams 2. counts tells a missing number from a zero, and final_byte 0 marks a broken
// sequence.
struct Csi {
  char prefix;        // '?', '<', '>', '=' or 0
  int params[4][3];   // ';'-separated groups of ':'-separated numbers
  int counts[4];
  int nparams;
  char final_byte;
};

// Parses CSI parameters and the final byte; returns bytes used or 0 when
// the sequence is not complete yet.
size_t parse_csi(const unsigned char* p, size_t n, Csi* c) {
  *c = Csi{};
  // Skips ESC and '['.
  size_t i = 2;
  if (i < n && (p[i] == '?' || p[i] == '<' || p[i] == '>' || p[i] == '=')) c->prefix = static_cast<char>(p[i++]);
  int g = 0, s = 0;
  bool any = false;
  for (; i < n; i++) {
    unsigned char b = p[i];
    if (b >= '0' && b <= '9') {
      // Surplus groups and numbers are read past but not stored, so a long sequence cannot write
      // outside the arrays.
      if (g < 4 && s < 3) {
        int v = c->params[g][s];
        // Digits stop being added once the value reaches a million, which keeps it below ten
        // million and clear of int overflow.
        if (v < 1000000) c->params[g][s] = v * 10 + (b - '0');
        if (c->counts[g] < s + 1) c->counts[g] = s + 1;
      }
      any = true;
    } else if (b == ':') {
      s++;
    } else if (b == ';') {
      g++;
      s = 0;
    } else if (b >= 0x20 && b <= 0x3F) {
      // other parameter or intermediate bytes: keep going
    } else if (b >= 0x40 && b <= 0x7E) {
      c->final_byte = static_cast<char>(b);
      c->nparams = any || g > 0 ? (g < 4 ? g + 1 : 4) : 0;
      return i + 1;
    } else {
      // The stray byte is not consumed, so an ESC that starts a new sequence is decoded on the
      // next call. The result is at least 2, never the 0 that asks for more input.
      return i;  // broken sequence: drop what came before the stray byte
    }
  }
  return 0;
}

// The default stands in for a group or number that was left out. A gap before a later number, as
// in "1;:3", reads as 0 instead, because counts already covers it.
int param(const Csi& c, int g, int s, int def) {
  if (g >= c.nparams || s >= c.counts[g]) return def;
  return c.params[g][s];
}

uint8_t tilde_key(int n) {
  switch (n) {
    case 1: case 7: return SC_HOME;
    case 2: return SC_INS;
    case 3: return SC_DEL;
    case 4: case 8: return SC_HELP;
    case 5: return SC_ROLL_DOWN;
    case 6: return SC_ROLL_UP;
    case 11: case 12: case 13: case 14: case 15: return SC_F1 + (n - 11);
    // The terminal numbering skips 16, so F6 starts again at 17: 17 gives SC_F1 + 5 = 0x67.
    case 17: case 18: case 19: case 20: case 21: return SC_F1 + 5 + (n - 17);
    case 23: return SC_XFER;
    case 24: return SC_NFER;
    default: return 0xFF;
  }
}

// Shared by CSI and SS3 sequences. Both callers treat 0x47 apart from the rest, because keypad 5
// types a character and special() would send none.
uint8_t letter_key(char f) {
  switch (f) {
    case 'A': return SC_UP;
    case 'B': return SC_DOWN;
    case 'C': return SC_RIGHT;
    case 'D': return SC_LEFT;
    case 'H': return SC_HOME;
    case 'F': return SC_HELP;
    case 'P': return SC_F1;
    case 'Q': return SC_F1 + 1;
    case 'R': return SC_F1 + 2;
    case 'S': return SC_F1 + 3;
    case 'E': return 0x47;  // keypad 5 without num lock
    default: return 0xFF;
  }
}

// Kitty's private-use key numbers: keypad keys and modifier keys.
KeyEvent kitty_special(int code, uint8_t shift, bool* is_modifier, uint8_t* mod_bit) {
  *is_modifier = false;
  if (code >= 57399 && code <= 57408) {  // KP_0..KP_9
    static const uint8_t pad[10] = {0x4E, 0x4A, 0x4B, 0x4C, 0x46, 0x47, 0x48, 0x42, 0x43, 0x44};
    return key(pad[code - 57399], static_cast<uint8_t>('0' + code - 57399), shift);
  }
  switch (code) {
    case 57409: return key(0x50, '.', shift);
    case 57410: return key(0x41, '/', shift);
    case 57411: return key(0x45, '*', shift);
    case 57412: return key(0x40, '-', shift);
    case 57413: return key(0x49, '+', shift);
    case 57414: return key(SC_RETURN, 0x0D, shift);
    case 57415: return key(0x4D, '=', shift);
    case 57416: return key(0x4F, ',', shift);
    case 57417: return special(SC_LEFT, shift);
    case 57418: return special(SC_RIGHT, shift);
    case 57419: return special(SC_UP, shift);
    case 57420: return special(SC_DOWN, shift);
    case 57421: return special(SC_ROLL_DOWN, shift);
    case 57422: return special(SC_ROLL_UP, shift);
    case 57423: return special(SC_HOME, shift);
    case 57424: return special(SC_HELP, shift);
    case 57425: return special(SC_INS, shift);
    case 57426: return special(SC_DEL, shift);
    default: break;
  }
  if (code >= 57441 && code <= 57452) {  // LEFT/RIGHT SHIFT, CONTROL, ALT, ...
    // The six left-hand modifiers come first and the right-hand ones follow in the same order, so
    // the remainder pairs them: 57442 and 57448 both give index 1, CTRL. A zero bit is a modifier
    // with no counterpart here.
    static const uint8_t bits[6] = {S_SHIFT, S_CTRL, S_GRPH, 0, 0, 0};
    *is_modifier = true;
    *mod_bit = bits[(code - 57441) % 6];
    return nothing();
  }
  if (code == 57358) {  // caps lock key
    *is_modifier = true;
    *mod_bit = 0;
  }
  return nothing();
}

// Group 0 is the key code, group 1 the modifiers and event type (1 press, 2 repeat, 3 release),
// group 2 the text typed. The branch order matters: keys with fixed codes come first, then
// reported text, then guesses from the bare code. A repeat yields a key just as a press does.
KeyEvent decode_kitty_u(const Csi& c) {
  int code = param(c, 0, 0, 0);
  int mods = param(c, 1, 0, 1);
  int type = param(c, 1, 1, 1);
  uint8_t shift = mods_to_shift(mods);
  bool is_mod = false;
  uint8_t bit = 0;
  KeyEvent ev;
  if (code >= 57344) {
    ev = kitty_special(code, shift, &is_mod, &bit);
  } else if (code == 27) {
    ev = key(SC_ESC, 0x1B, shift);
  } else if (code == 13) {
    // Alt+RETURN becomes SHIFT+RETURN with GRPH removed, matching what keydec_decode makes of ESC
    // followed by 0x0D.
    ev = (shift & S_GRPH) ? key(SC_RETURN, 0x0D, (shift & ~S_GRPH) | S_SHIFT) : key(SC_RETURN, 0x0D, shift);
  } else if (code == 9) {
    ev = key(SC_TAB, 0x09, shift);
  } else if (code == 127 || code == 8) {
    ev = key(SC_BS, 0x08, shift);
  } else if (c.nparams >= 3 && param(c, 2, 0, 0) >= 0x20) {
    // The reported text follows the user's own layout, so it is preferred to the key code: code
    // 'a' with text 'A' types 'A'.
    ev = codepoint_key(static_cast<uint32_t>(param(c, 2, 0, 0)), shift & ~S_SHIFT);
    ev.shift |= shift;
  } else if (code >= 'a' && code <= 'z' && (shift & S_CTRL)) {
    if (!ascii_ready) build_ascii();
    // 'c' is 0x63, and 0x63 & 0x1F is 0x03. Going through control_key instead would turn CTRL+H
    // into backspace.
    ev = key(ascii_key[code], static_cast<uint8_t>(code & 0x1F), shift);  // CTRL+H stays H
  } else if (code >= 'a' && code <= 'z' && (shift & S_SHIFT)) {
    ev = codepoint_key(static_cast<uint32_t>(code - 32), shift & ~S_SHIFT);
    ev.shift |= shift;
  } else if (code >= 0x20) {
    ev = codepoint_key(static_cast<uint32_t>(code), shift);
    ev.shift |= shift;
    // With CTRL held the key keeps its scan and ch but delivers no text bytes.
    if (shift & S_CTRL) ev.nbytes = 0;
  } else {
    ev = nothing();
  }
  if (is_mod || type == 3) {  // modifier keys and releases only move the held state
    uint8_t held = shift;
    // The key's own bit is set or cleared explicitly, so the held state is right whether or not
    // the reported modifiers already include it.
    if (is_mod) held = (type == 3) ? (held & ~bit) : (held | bit);
    KeyEvent m{};
    m.kind = KEYEV_MODS;
    m.shift = held;
    return m;
  }
  return ev;
}

// Turns one CSI sequence into an event. A return of 0 asks for more bytes and leaves *ev
// unwritten; otherwise it is the number of bytes consumed, even if the sequence means nothing
// here.
size_t decode_csi(const unsigned char* p, size_t n, bool final, KeyEvent* ev) {
  Csi c;
  size_t used = parse_csi(p, n, &c);
  if (used == 0) {
    // Waiting ends when no more input is coming or the limit is reached; otherwise an unfinished
    // sequence would hold up the keys behind it.
    if (!final && n < KEYDEC_MAX_SEQUENCE) return 0;
    *ev = nothing();  // a cut or endless sequence is dropped whole
    return n;
  }
  if (c.final_byte == 0) {
    *ev = nothing();
    return used;
  }
  if (c.prefix) {  // replies to our queries, mouse reports
    *ev = nothing();
    return used;
  }
  // Cursor and editing keys carry modifiers in the same place as kitty's: "1;5A" is CTRL with
  // cursor up.
  uint8_t shift = mods_to_shift(param(c, 1, 0, 1));
  int type = param(c, 1, 1, 1);
  if (c.final_byte == 'u') {
    *ev = decode_kitty_u(c);
    return used;
  }
  uint8_t scan = 0xFF;
  if (c.final_byte == '~') scan = tilde_key(param(c, 0, 0, 0));
  else if (c.final_byte == 'Z') scan = SC_TAB, shift |= S_SHIFT;
  else scan = letter_key(c.final_byte);
  if (scan == 0xFF) {
    *ev = nothing();
    return used;
  }
  // A release must not type the key a second time, so it just reports the modifiers.
  if (type == 3) {  // kitty release of a function key
    *ev = KeyEvent{};
    ev->kind = KEYEV_MODS;
    ev->shift = shift;
    return used;
  }
  // TAB carries a character, which special() would leave out.
  if (scan == SC_TAB) *ev = key(SC_TAB, 0x09, shift);
  else if (scan == 0x47) *ev = key(0x47, '5', shift);
  else *ev = special(scan, shift);
  return used;
}

// ESC O x: cursor keys in application mode, F1-F4, the keypad.
size_t decode_ss3(const unsigned char* p, size_t n, bool final, KeyEvent* ev) {
  // ESC O may be the start of a sequence or a typed Alt+O; only the end of the input settles
  // which.
  if (n < 3) {
    if (!final) return 0;
    *ev = key(0x18, 'O', S_GRPH);  // Alt+O
    return 2;
  }
  unsigned char f = p[2];
  uint8_t scan = letter_key(static_cast<char>(f));
  if (scan != 0xFF && scan != 0x47) {
    *ev = special(scan, 0);
    return 3;
  }
  // Three tables read by one index: 'j' is at 11 and gives scan 0x45 and '*'. An entry added to
  // one needs its partner in the others.
  static const char pad_chars[] = "pqrstuvwxyMjklmnoX";
  static const uint8_t pad_scan[] = {0x4E, 0x4A, 0x4B, 0x4C, 0x46, 0x47, 0x48, 0x42, 0x43,
                                     0x44, SC_RETURN, 0x45, 0x49, 0x4F, 0x40, 0x50, 0x41, 0x4D};
  static const char pad_value[] = "0123456789\r*+,-./=";
  for (int i = 0; pad_chars[i]; i++) {
    if (pad_chars[i] == f) {
      *ev = key(pad_scan[i], static_cast<uint8_t>(pad_value[i]), 0);
      return 3;
    }
  }
  *ev = nothing();
  return 3;
}

}  // namespace

KeyEvent keydec_ascii(unsigned char c) {
  if (!ascii_ready) build_ascii();
  if (c < 0x20 || c == 0x7F) return control_key(c, 0);
  if (c >= 0x80) return nothing();
  uint8_t k = ascii_key[c];
  if (k == 0xFF) return key(KEYDEC_SCAN_TEXT, c, 0);
  // '!' has entry 0x81, so it becomes scan 0x01 with SHIFT.
  return key(k & 0x7F, c, (k & 0x80) ? S_SHIFT : 0);
}

// Decodes one event from the front of the buffer and returns the bytes used. A return of 0 means
// the input may still grow into something longer: *ev is not written and the caller must keep the
// bytes. `final` says that nothing more is coming, so an incomplete start is then settled or
// dropped.
size_t keydec_decode(const unsigned char* p, size_t n, bool final, KeyEvent* ev) {
  if (n == 0) return 0;
  unsigned char b = p[0];
  if (b == 0x1B) {
    if (n == 1) {
      if (!final) return 0;
      *ev = key(SC_ESC, 0x1B, 0);
      return 1;
    }
    if (p[1] == '[') {
      // Must be tested before the CSI parser, which would take the second '[' as a final byte and
      // leave the letter to be typed as text.
      if (n >= 3 && p[2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
        if (n < 4) return final ? (*ev = nothing(), 3) : 0;
        *ev = (p[3] >= 'A' && p[3] <= 'E') ? special(SC_F1 + (p[3] - 'A'), 0) : nothing();
        return 4;
      }
      if (n == 2 && final) {
        *ev = key(0x1B, '[', S_GRPH);  // Alt+[
        return 2;
      }
      return decode_csi(p, n, final, ev);
    }
    if (p[1] == 'O') return decode_ss3(p, n, final, ev);
    if (p[1] == 0x1B) {  // ESC ESC: ESC with Alt; take the first as ESC
      *ev = key(SC_ESC, 0x1B, 0);
      return 1;
    }
    // Alt + key
    if (p[1] == 0x0D) {
      *ev = key(SC_RETURN, 0x0D, S_SHIFT);  // Alt+RETURN stands for SHIFT+RETURN
      return 2;
    }
    KeyEvent inner;
    // Decodes what follows ESC as a key of its own, then adds GRPH: ESC x is two bytes and gives
    // Alt+x. The call goes one level deep, since a second ESC was handled above.
    size_t used = keydec_decode(p + 1, n - 1, final, &inner);
    if (used == 0) return 0;
    // Dropped input stays dropped; GRPH is added to real keys alone.
    if (inner.kind == KEYEV_KEY) inner.shift |= S_GRPH;
    *ev = inner;
    return used + 1;
  }
  if (b < 0x80) {
    *ev = keydec_ascii(b);
    return 1;
  }
  size_t need = utf8_need(b);
  if (need == 1) {  // stray continuation or invalid byte
    *ev = nothing();
    return 1;
  }
  // A multi-byte character can be split between two reads, so its first bytes wait for the rest
  // unless the input has ended.
  if (n < need) {
    if (!final) return 0;
    *ev = nothing();
    return n;
  }
  *ev = text_key(reinterpret_cast<const char*>(p), need, 0);
  return need;
}
