// Terminal bytes -> PC-98 key events.  Shared by the terminal backend and
// the headless one (headless_input), so tests exercise the real decoder.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t {
  KEYEV_KEY = 1,   // a key press (or repeat) to queue
  KEYEV_MODS = 2,  // only the held modifiers changed (kitty protocol)
  KEYEV_NONE = 3,  // bytes consumed, nothing to report (replies, releases)
};

struct KeyEvent {
  uint8_t kind;
  uint8_t scan;
  uint8_t ch;
  uint8_t shift;   // shift-state byte (SHIFT 1, CAPS 2, KANA 4, GRPH 8, CTRL 16)
  uint8_t nbytes;  // Shift-JIS bytes the key types (0 for function keys)
  char bytes[3];
};

// Scan code given to text that has no key of its own (input-method text,
// characters outside the keyboard's layout).
constexpr uint8_t KEYDEC_SCAN_TEXT = 0x7F;

// The longest unfinished sequence the decoder waits for; beyond it the
// bytes are garbage and dropped, so a reader holding this many never
// stalls.  Real sequences are far shorter.
constexpr size_t KEYDEC_MAX_SEQUENCE = 64;

// Decodes the event at the start of p[0..n).  Returns the bytes it used,
// or 0 when the bytes so far are the beginning of a longer sequence and
// more may follow (never for KEYDEC_MAX_SEQUENCE bytes or more); with
// `final` set (the escape timeout passed) it always decides, a lone ESC
// being the ESC key.
size_t keydec_decode(const unsigned char* p, size_t n, bool final, KeyEvent* ev);

// The key event for one printable ASCII character as the PC-98 layout
// types it (scan code, SHIFT where the layout needs it).
KeyEvent keydec_ascii(unsigned char c);
