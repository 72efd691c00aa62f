// The file-name mask of each pane: DOS wildcards on the 8.3 names, kept in
// the state block so that it survives a restart and a hand-over.  The
// list holds only matching files, so marks, counters and every operation
// on the list see only those.
#include <cstring>

#include "files/filetable.h"
#include "files/names.h"
#include "platform/sjis.h"

namespace {

constexpr char ALL_FILES[] = "*.*";

// The 11-byte FCB form of one mask of `length` bytes, as DOS builds it
// for a search: each field blank padded, '*' fills its field with '?'.
void fcb_pattern(const char* mask, int length, char out[11]) {
  std::memset(out, ' ', 11);
  int field = 0, at = 0, size = 8;
  for (int i = 0; i < length; i++) {
    const uint8_t c = (uint8_t)mask[i];
    if (c == '.' && field == 0) {
      field = 1;
      at = 8;
      size = 11;
      continue;
    }
    if (c == '*') {
      while (at < size) out[at++] = '?';
      continue;
    }
    if (is_sjis_lead(c) && i + 1 < length) {
      if (at + 1 < size) {
        out[at++] = (char)c;
        out[at++] = mask[i + 1];
      }
      i++;
      continue;
    }
    if (at < size) out[at++] = (char)c;
  }
}

bool fcb_matches(const char pattern[11], const char* base_name, const char* extension) {
  for (int i = 0; i < 11; i++) {
    const char n = i < 8 ? base_name[i] : extension[i - 8];
    if (pattern[i] != '?' && pattern[i] != n) return false;
  }
  return true;
}

}  // namespace

const char* pane_mask(int pane) {
  const char* m = state_block->pane_mask[pane & 1];
  return m[0] ? m : ALL_FILES;
}

int set_pane_mask(int pane, const char* text) {
  char mask[PANE_MASK_BYTES];
  int n = 0;
  bool blank = false;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      blank = n > 0;
      p++;
      continue;
    }
    const int length = is_sjis_lead((uint8_t)p[0]) && p[1] ? 2 : 1;
    if (n + (blank ? 1 : 0) + length > PANE_MASK_BYTES - 1) break;
    if (blank) mask[n++] = ' ';
    blank = false;
    for (int k = 0; k < length; k++) mask[n++] = *p++;
  }
  mask[n] = 0;
  str_to_upper(mask);
  if (!std::strcmp(mask, ALL_FILES)) mask[0] = 0;
  char* kept = state_block->pane_mask[pane & 1];
  if (!std::strcmp(kept, mask)) return 0;
  std::memcpy(kept, mask, sizeof mask);
  return 1;
}

int mask_matches(const char* masks, const char* base_name, const char* extension) {
  if (!masks[0]) return 1;
  const char* p = masks;
  while (*p) {
    while (*p == ' ') p++;
    const char* start = p;
    while (*p && *p != ' ') p++;
    if (p == start) break;
    char pattern[11];
    fcb_pattern(start, (int)(p - start), pattern);
    if (fcb_matches(pattern, base_name, extension)) return 1;
  }
  return 0;
}
