// Shift-JIS-aware character and string routines, clipping a text to
// display columns, drive-root and parent-path routines, and turning what
// the user typed into a legal 8.3 name.  Every walk steps over a lead byte
// and its trail byte together and has a fixed upper bound.
#pragma once
#include <cstdint>

#include "platform/sjis.h"

// The characters a file name may not contain.
constexpr char INVALID_NAME_CHARS[] = "\\/,+=|;:*?<>\"[]";

// ---- character tests (1 or 0) --------------------------------------------
// is_sjis_lead, is_sjis_trail, is_sjis_pair and is_halfwidth_kanji are in
// platform/sjis.h.
int is_upper_ascii(uint8_t b);
int is_lower_ascii(uint8_t b);
int is_digit_ascii(uint8_t b);
int is_alpha_ascii(uint8_t b);
int is_alnum_ascii(uint8_t b);

// ---- characters and strings ----------------------------------------------
uint8_t to_upper_ascii(uint8_t b);
uint8_t to_lower_ascii(uint8_t b);
void str_to_upper(char* s);
void str_to_lower(char* s);
void copy_append(char* dst, const char* a, const char* b);
void copy_append_two(char* dst, const char* a, const char* b, const char* c);
void append_two(char* dst, const char* a, const char* b);
// flags bit 0: drop the characters of set (else keep only them); bit 1:
// keep double-byte characters.  Returns 1 when a single-byte character was
// dropped.
enum : int { FILTER_DROP = 0x01, FILTER_KEEP_DOUBLE = 0x02 };
int filter_chars(char* s, const char* set, int flags);
void strip_blanks(char* s);
// 1-based position of the first single-byte c, or 0.
int find_char(const char* s, uint8_t c);
int count_char(const char* s, uint8_t c);
int common_prefix(int n, const char* a, const char* b);
void delete_first_char(char* s);
void insert_char(char* p, char c, char end);
void insert_two_chars(char* p, char c1, char c2, char end);
uint16_t parse_decimal(const char* s);
uint16_t min_unsigned(uint16_t a, uint16_t b);
uint16_t clamp_unsigned(uint16_t v, uint16_t high, uint16_t low);

// Display columns first_col .. first_col + width - 1 of s into path_buf
// (padded with blanks to width when pad is set).
const char* clip_text(const char* s, int first_col, int width, int pad);

// ---- paths ---------------------------------------------------------------
void drive_root(char* dst, int drive);
void cut_last_component(char* path);

// ---- names ---------------------------------------------------------------
// Turns user input into a legal 8.3 name in place; shows the notice when a
// forbidden character was removed.  Input longer than 31 bytes is cut to
// 31 on a character boundary first.  Returns 1 when the notice was shown.
int validate_file_name(char* name);
// The cleaning alone, without the notice (1: something was removed).
int clean_file_name(char* name);
// 1 when a typed name can be the host name as it stands: a valid Linux
// name (no '/', no control characters, not "." or "..", at most 255 bytes
// in UTF-8) without the characters a DOS path reserves (\ : * ? " < > |),
// in whole Shift JIS characters.
int typed_name_usable(const char* name);
// A name the user typed for a new entry, in place: blanks at its ends go;
// a usable name stays as typed, any other is cleaned by
// validate_file_name.  0: nothing was typed (cancel quietly); -1: the
// cleaned name is empty or would be hidden (a leading dot); 1: go on.
int prepare_typed_name(char* name);
