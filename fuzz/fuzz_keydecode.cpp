// Terminal bytes: never a crash, only scan codes a PC-98 keyboard has,
// every byte consumed or waited for, and never waited for beyond what a
// terminal reader holds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/keydecode.h"

namespace {

// The terminal reader keeps this many undecoded bytes.
constexpr size_t kReaderBytes = 64;

[[noreturn]] void fail(const char* what, size_t at) {
  fprintf(stderr, "key decoder: %s (at byte %zu)\n", what, at);
  abort();
}

bool scan_ok(uint8_t s) {
  return s <= 0x6B || s == KEYDEC_SCAN_TEXT || (s >= 0x82 && s <= 0x8B) || (s >= 0x92 && s <= 0x9B);
}

void check_event(const KeyEvent& ev, size_t at) {
  if (ev.kind != KEYEV_KEY && ev.kind != KEYEV_MODS && ev.kind != KEYEV_NONE) fail("kind", at);
  if (ev.shift & ~0x1B) fail("shift bits", at);
  if (ev.kind != KEYEV_KEY) return;
  if (!scan_ok(ev.scan)) fail("scan code out of range", at);
  if (ev.nbytes > 2) fail("more than one character typed", at);
}

// Decodes p[0..n) as the terminal reader does: the bytes as they come,
// undecided ones kept, then the escape timeout.
void run(const uint8_t* p, size_t n, size_t chunk) {
  unsigned char pending[kReaderBytes];
  size_t len = 0, fed = 0;
  while (fed < n || len) {
    for (size_t k = 0; k < chunk && fed < n && len < kReaderBytes; k++) pending[len++] = p[fed++];
    bool final = fed == n;
    size_t start = 0;
    while (start < len) {
      KeyEvent ev{};
      size_t used = keydec_decode(pending + start, len - start, final, &ev);
      if (used > len - start) fail("used more bytes than given", fed);
      if (used == 0) {
        if (final) fail("waits after the timeout", fed);
        if (len - start >= kReaderBytes) fail("waits for more than the reader holds", fed);
        break;
      }
      check_event(ev, fed);
      start += used;
    }
    for (size_t i = start; i < len; i++) pending[i - start] = pending[i];
    len -= start;
    if (final && len) fail("bytes left after the timeout", fed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the bytes arrive: all at once or in pieces.
  size_t chunk = (data[0] % 8) + 1;
  run(data + 1, size - 1, data[0] & 0x80 ? 4096 : chunk);
  return 0;
}
