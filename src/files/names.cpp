// Shift-JIS-aware string routines, clipping to display columns, paths and
// the cleaning of typed file names.
#include "files/names.h"

#include <cstring>

#include "platform/sjis.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "screen/texts.h"

namespace {
constexpr int kWalkMax = 65000;
// Longest input in bytes that filter_chars and clip_text read; filter_chars writes its result
// back, so it cuts a longer string here.
constexpr int kFilterMax = 256;
}  // namespace

int is_upper_ascii(uint8_t b) { return b >= 'A' && b <= 'Z'; }
int is_lower_ascii(uint8_t b) { return b >= 'a' && b <= 'z'; }
int is_digit_ascii(uint8_t b) { return b >= '0' && b <= '9'; }
int is_alpha_ascii(uint8_t b) { return is_upper_ascii(b) || is_lower_ascii(b); }
int is_alnum_ascii(uint8_t b) { return is_alpha_ascii(b) || is_digit_ascii(b); }

uint8_t to_upper_ascii(uint8_t b) { return is_lower_ascii(b) ? (uint8_t)(b - 32) : b; }
uint8_t to_lower_ascii(uint8_t b) { return is_upper_ascii(b) ? (uint8_t)(b + 32) : b; }

// Works in place and steps over the second byte of a double-byte character, which can have the
// value of an ASCII letter; changing it would make another character. A lead byte at the very end
// stops the walk.
static void convert_case(char* s, uint8_t (*f)(uint8_t)) {
  for (int i = 0; i < kWalkMax && s[i]; i++) {
    if (is_sjis_lead((uint8_t)s[i])) {
      if (!s[i + 1]) break;
      i++;
      continue;
    }
    s[i] = (char)f((uint8_t)s[i]);
  }
}

void str_to_upper(char* s) { convert_case(s, to_upper_ascii); }
void str_to_lower(char* s) { convert_case(s, to_lower_ascii); }

// The sources may overlap the destination's start (copy_append(d, d, x)).
void copy_append(char* dst, const char* a, const char* b) {
  // Both lengths are measured before anything moves, since the first move can overwrite a
  // terminator when a source overlaps dst. b is read after a is in place, so a's copy must not
  // cover it.
  size_t la = strlen(a), lb = strlen(b);
  memmove(dst, a, la);
  memmove(dst + la, b, lb + 1);
}

void copy_append_two(char* dst, const char* a, const char* b, const char* c) {
  copy_append(dst, a, b);
  strcat(dst, c);
}

void append_two(char* dst, const char* a, const char* b) {
  strcat(dst, a);
  strcat(dst, b);
}

// set names the characters to drop with FILTER_DROP, otherwise those to keep. Double-byte
// characters are not looked up in it: FILTER_KEEP_DOUBLE alone decides about them, and dropping
// them does not count in the returned flag.
int filter_chars(char* s, const char* set, int flags) {
  // Two bytes of slack: a double-byte character starting at the last index read puts its second
  // byte past kFilterMax, and the terminator follows.
  char out[kFilterMax + 2];
  int n = 0, removed = 0;
  for (int i = 0; i < kFilterMax && s[i]; i++) {
    uint8_t c = (uint8_t)s[i];
    if (is_sjis_lead(c)) {
      bool pair = s[i + 1] != 0;
      if (flags & FILTER_KEEP_DOUBLE) {
        out[n++] = (char)c;
        if (pair) out[n++] = s[i + 1];
      }
      if (pair) i++;
      continue;
    }
    bool found = find_char(set, c) != 0;
    bool keep = (flags & FILTER_DROP) ? !found : found;
    if (keep) out[n++] = (char)c;
    else removed = 1;
  }
  out[n] = 0;
  memcpy(s, out, (size_t)n + 1);
  return removed;
}

// Removes blanks inside the string too, not only at the ends.
void strip_blanks(char* s) { filter_chars(s, " ", FILTER_DROP | FILTER_KEEP_DOUBLE); }

// Returns a 1-based position, so 0 can mean not found. Pairs are skipped whole, so a second byte
// equal to a backslash or dot is not taken for one.
int find_char(const char* s, uint8_t c) {
  for (int i = 0; i < kWalkMax && s[i]; i++) {
    uint8_t b = (uint8_t)s[i];
    if (is_sjis_pair(b, (uint8_t)s[i + 1])) {
      i++;
      continue;
    }
    if (b == c) return i + 1;
  }
  return 0;
}

int count_char(const char* s, uint8_t c) {
  int count = 0;
  for (int i = 0; i < kWalkMax && s[i];) {
    if ((uint8_t)s[i] == c) count++;
    i += is_sjis_pair((uint8_t)s[i], (uint8_t)s[i + 1]) ? 2 : 1;
  }
  return count;
}

int common_prefix(int n, const char* a, const char* b) {
  int i = 0;
  while (i < n && a[i] == b[i]) i++;
  return i;
}

// strlen(s) bytes from s + 1 include the terminator; an empty string moves nothing.
void delete_first_char(char* s) { memmove(s, s + 1, strlen(s)); }

// Shifts the text up to and including the first `end`, overwriting the count bytes after it. With
// end = ' ', inserting X into "AB  C" gives "XAB C": one blank is used up and C keeps its column.
// With end = 0 the whole string grows, and the buffer needs room for that.
static void insert_bytes(char* p, const char* bytes, int count, char end) {
  int k = 0;
  while (k < kWalkMax && p[k] != end) k++;
  memmove(p + count, p, (size_t)k + 1);
  memcpy(p, bytes, (size_t)count);
}

void insert_char(char* p, char c, char end) { insert_bytes(p, &c, 1, end); }

void insert_two_chars(char* p, char c1, char c2, char end) {
  char two[2] = {c1, c2};
  insert_bytes(p, two, 2, end);
}

// Stops at the first non-digit, so "12a" is 12 and an empty string 0. Values wrap at 16 bits:
// "65537" gives 1.
uint16_t parse_decimal(const char* s) {
  uint16_t v = 0;
  for (int i = 0; i < 128 && is_digit_ascii((uint8_t)s[i]); i++) v = (uint16_t)(v * 10 + (s[i] - '0'));
  return v;
}

uint16_t min_unsigned(uint16_t a, uint16_t b) { return a < b ? a : b; }

// The upper bound comes before the lower one in the arguments.
uint16_t clamp_unsigned(uint16_t v, uint16_t high, uint16_t low) {
  if (v > high) return high;
  if (v < low) return low;
  return v;
}

// Width in columns and length in bytes of the character at s.
static int char_at(const char* s, int* bytes) {
  uint8_t b1 = (uint8_t)s[0], b2 = (uint8_t)s[1];
  if (is_sjis_pair(b1, b2)) {
    *bytes = 2;
    return is_halfwidth_kanji(b1, b2) ? 1 : 2;
  }
  *bytes = 1;
  return 1;
}

// The result lies in the shared path_buf and lasts only until that is written again, so callers
// copy it at once. first_col and width count display columns, not bytes.
const char* clip_text(const char* s, int first_col, int width, int pad) {
  char* out = path_buf;
  int n = 0, i = 0, passed = 0, written = 0;
  const int out_max = (int)sizeof path_buf - 1;
  int w = 0, bytes = 0;
  while (passed < first_col && i < kFilterMax && s[i]) {
    w = char_at(s + i, &bytes);
    passed += w;
    i += bytes;
  }
  // With first_col = 1 and a two-column character in front, the skip ends at column 2; the blank
  // stands for column 1 and keeps the rest aligned.
  if (passed == first_col + 1 && w == 2 && width > 0) {
    out[n++] = ' ';  // the right half of a character cut at the left edge
    written = 1;
  }
  while (written < width && i < kFilterMax && s[i] && n + 2 <= out_max) {
    w = char_at(s + i, &bytes);
    // A two-column character is not split at the right edge: at width 3, two of them give the
    // first one and a blank.
    if (w == 2 && written + 2 > width) {
      out[n++] = ' ';
      written++;
      break;
    }
    memcpy(out + n, s + i, (size_t)bytes);
    n += bytes;
    i += bytes;
    written += w;
  }
  while (pad && written < width && n < out_max) {
    out[n++] = ' ';
    written++;
  }
  out[n] = 0;
  return out;
}

void drive_root(char* dst, int drive) {
  dst[0] = (char)('A' + drive);
  dst[1] = ':';
  dst[2] = '\\';
  dst[3] = 0;
}

void cut_last_component(char* path) {
  int last = -1;
  for (int i = 0; i < kWalkMax && path[i]; i++) {
    if (is_sjis_pair((uint8_t)path[i], (uint8_t)path[i + 1])) {
      i++;
      continue;
    }
    if (path[i] == '\\') last = i;
  }
  // "C:\ABC" becomes "C:", without a backslash. A backslash at index 0 is kept, and a path without
  // one stays unchanged.
  if (last > 0) path[last] = 0;
}

// The first bytes of s, at most n, on a character boundary.
static void cut_bytes(char* s, int n) {
  int i = 0;
  while (s[i]) {
    int step = is_sjis_pair((uint8_t)s[i], (uint8_t)s[i + 1]) ? 2 : 1;
    // Stops before a character that would cross the limit, so a pair is not cut in half.
    if (i + step > n) break;
    i += step;
  }
  s[i] = 0;
}

int clean_file_name(char* name) {
  // At most 31 bytes, so that either part fits its 32-byte buffer with the terminator.
  cut_bytes(name, 31);
  strip_blanks(name);
  str_to_upper(name);
  char base[32], ext[32];
  // dot is 1-based: for "AB.C" it is 3, so the base has dot - 1 = 2 bytes and the extension starts
  // at name + 3.
  int dot = find_char(name, '.');
  if (dot) {
    memcpy(base, name, (size_t)dot - 1);
    base[dot - 1] = 0;
    strcpy(ext, name + dot);
  } else {
    strcpy(base, name);
    ext[0] = 0;
  }
  // Only invalid characters count in the result; blanks removed, upper-casing and shortening are
  // not reported.
  int removed = filter_chars(base, INVALID_NAME_CHARS, FILTER_DROP | FILTER_KEEP_DOUBLE);
  strcpy(name, clip_text(base, 0, 8, 0));
  // Eight columns may be more than eight bytes (half-width kanji-ROM
  // characters): the name must still fit the 8-byte field.
  cut_bytes(name, 8);
  if (ext[0]) {
    removed |= filter_chars(ext, INVALID_NAME_CHARS, FILTER_DROP | FILTER_KEEP_DOUBLE);
    // Three columns can be three two-byte half-width characters, 6 bytes and a terminator, before
    // cut_bytes brings them down to 3.
    char clipped[8];
    strcpy(clipped, clip_text(ext, 0, 3, 0));
    cut_bytes(clipped, 3);
    strcat(name, ".");
    strcat(name, clipped);
  }
  return removed;
}

int typed_name_usable(const char* name) {
  size_t n = strlen(name);
  if (n == 0 || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  for (size_t i = 0; i < n; i++) {
    uint8_t b = (uint8_t)name[i];
    if (is_sjis_lead(b)) {
      if (!is_sjis_pair(b, (uint8_t)name[i + 1])) return 0;
      i++;
      continue;
    }
    if (b < 0x20 || b == 0x7F || strchr("/\\:*?\"<>|", b)) return 0;
  }
  bool ok = true;
  // The limit applies to the UTF-8 form, where kanji usually take three bytes instead of two: 100
  // of them are 200 bytes here but 300 there, and are refused.
  return utf8_from_sjis(name, n, &ok).size() <= 255 && ok;
}

// Returns 0 for an empty or blank name, 1 for one to use, -1 when cleaning leaves no base name.
int prepare_typed_name(char* name) {
  size_t n = strlen(name);
  size_t start = 0;
  while (start < n && name[start] == ' ') start++;
  while (n > start && name[n - 1] == ' ') n--;
  memmove(name, name + start, n - start);
  name[n - start] = 0;
  if (!name[0]) return 0;
  // A usable name keeps its case, inner blanks and length; only the others are forced into 8.3
  // form.
  if (typed_name_usable(name)) return 1;
  validate_file_name(name);
  if (!name[0] || name[0] == '.') return -1;
  return 1;
}

int validate_file_name(char* name) {
  // A return of 0 means no message was shown, not that name is unchanged: it may have been
  // upper-cased or shortened.
  if (!clean_file_name(name)) return 0;
  show_face(FACE_IGNORED);
  int h = screen_rows / 2;
  current_attr = ATTR_YELLOW;
  draw_box(46, h - 1, 75, h + 2, BOX_CLEAR);
  put_text(47, h, tx(TX_BAD_CHARS_IGNORED));
  ok_button(58, h + 1);
  reset_attr();
  return 1;
}
