// The Unicode glyph for every cell of text memory, shared by both console
// backends so that the headless screen reads exactly as the terminal draws.
#pragma once
#include <cstdint>
#include <string>

// Glyph of a single-byte cell (ASCII, half-width katakana, the PC-98
// graphics 0x80-0x9F and 0xE0-0xFF, arrows for 0x1C-0x1F, fixed pictures
// for the other control bytes).  Never a control character.
uint32_t glyph_single(uint8_t c);
// Glyph of a JIS code (row in the high byte).  Rows 0x29..0x2B are the
// half-width kanji-ROM rows (one cell); all others take two cells.  *wide
// is set to 1 when the glyph itself is two terminal columns wide.
uint32_t glyph_jis(uint16_t jis, int* wide);
// A Shift-JIS pair as put_text would store it: cells it takes (1 or 2) and
// its glyph; 0 cells when the pair is not valid.
int glyph_sjis(uint16_t pair, uint32_t* cp, int* wide);

// The cell at x of a row of `cols` stored words: how many cells the glyph
// covers (1 or 2), its code point and whether it is two columns wide.  An
// orphaned half is drawn as a blank or a fixed replacement.
int glyph_at(const uint16_t* row, int x, int cols, uint32_t* cp, int* wide);

// East Asian wide or fullwidth (ambiguous counts as narrow).
int glyph_is_wide(uint32_t cp);
void glyph_append_utf8(std::string* out, uint32_t cp);
// A row as UTF-8: a two-column glyph is followed by nothing, a one-column
// glyph standing for a double-width character by a blank.
std::string glyph_row_utf8(const uint16_t* row, int cols);

// Shift-JIS pair <-> JIS code without validity checks beyond the ranges.
uint16_t glyph_sjis_to_jis(uint16_t pair);
uint16_t glyph_jis_to_sjis(uint16_t jis);
