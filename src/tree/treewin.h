// The tree window of each pane: composing and drawing tree lines, the
// cursor bar with its existence check, moving and scrolling, the counter,
// scrolling the file list from the tree, and the keys of the tree window.
#pragma once
#include <cstdint>

#include "files/filewin.h"

constexpr int TREE_MARGIN = 5;
constexpr uint8_t ATTR_TREE_CURRENT = 0x81;
constexpr uint8_t ATTR_TREE_CURSOR = 0xC5;
constexpr uint8_t ATTR_TREE_INACTIVE = 0xC9;
constexpr uint8_t ATTR_TREE_COUNTER = 0xE9;

// Shift-JIS codes of the branch glyphs (half-width, one column each).
constexpr uint16_t TREE_GLYPH_VERTICAL = 0x8645;
constexpr uint16_t TREE_GLYPH_BRANCH = 0x865F;
constexpr uint16_t TREE_GLYPH_CORNER = 0x8657;
constexpr uint16_t TREE_GLYPH_HORIZONTAL = 0x8643;

// ---- treewin.cpp: geometry, lines, cursor bar -----------------------------------
// Inside width (19, 15 with narrow_trees), left column, rows (screen_rows - 3).
int tree_window_width();
int tree_window_left(int pane);
int tree_window_rows();
// The one tree-line composer, for every tree line on the screen (the tree
// window, the line make directory opens, later rename and the tree
// operations): each branch mark of `marks` (' ' ':' '+' '=') as its glyph
// followed by tree_width extension cells, then `name` ("" for none), cut
// and blank-padded to width columns, as Shift JIS into out (at least
// 2 * width + 1 bytes).
void tree_compose_marks(const char* marks, const char* name, int width, char* out);
// The node's line through the composer; a blank line for a node above
// tree_last.
void tree_compose_line(int pane, int node, int width, char* out);
void tree_draw_line(int pane, int node, int x, int y, int width);
void tree_draw_window(int pane);
// The active bar, the check that its directory exists (the cursor climbs
// to the nearest existing ancestor and the tree is corrected), the gauge.
void tree_draw_cursor(int pane);
void tree_draw_plain(int pane);
void tree_draw_inactive(int pane);
// " Tree%3d" with tree_last + 1 of the pane, and for any number.
void tree_draw_counter(int pane);
void tree_draw_count(int count);

// ---- treewin_move.cpp: moving and placing the cursor -----------------------------
enum : int { MOVE_DOWN = 1, MOVE_READ = 2 };
// 0 when impossible (beep), else 1.
int tree_move(int pane, int count, int flags);
// Moves one row per pass while CTRL is held, then reads the list once.
void tree_move_repeat(int pane);
void tree_place_cursor(int pane, int node, int row);
void tree_show_node(int pane, int node);
// file_list_forward and file_list_back (the list scrolled while the tree
// keeps the focus) are in files/filewin.h.

// ---- treewin_keys.cpp: keys while the tree window has the focus ------------------
// Each works on the active pane (the dispatcher binds them).
void tree_key_up();           // up
void tree_key_down();         // down
void tree_key_page_up();      // SHIFT + up
void tree_key_page_down();    // SHIFT + down
void tree_key_repeat();       // CTRL + up / down
void tree_key_roll_up();      // ROLL UP: down by roll_step
void tree_key_roll_down();    // ROLL DOWN: up by roll_step
void tree_key_to_last();      // CTRL + ROLL UP
void tree_key_to_root();      // CTRL + ROLL DOWN
void tree_key_list_forward(); // SHIFT + ROLL UP
void tree_key_list_back();    // SHIFT + ROLL DOWN
void tree_key_switch_pane();  // left, right, TAB
// The whole table by key_scan and key_shift: 1 when the key was one of it.
int tree_window_key();
