// The file list window: the active pane's file table in the
// right-hand window, its cursor line, marks, extension colours, counter
// line and the position gauge on the bottom row.
#pragma once
#include <cstdint>

// ---- filewin.cpp: geometry, lines and the whole list ---------------------
// Columns of the window in the current layout (narrow_trees) and
// its rows for screen_rows.
struct FileWindowLayout {
  int mark_column;   // 43 [35]
  int line_column;   // 44 [36]: first column of a file line
  int blank_width;   // 36 [44]: columns blanked for an empty row
  int first_row;     // screen row of list row 1 (always 2)
  int list_rows;     // screen_rows - 4
};
FileWindowLayout file_window_layout();
constexpr int FILE_LINE_COLUMNS = 36;  // mark column .. last column of the time

// draw_file_line skip flags (the time or attributes are always drawn).
enum : int {
  SKIP_NAME = 0x01, SKIP_DOT = 0x02, SKIP_EXTENSION = 0x04,
  SKIP_SIZE = 0x08, SKIP_DATE = 0x10,
};
void draw_file_line(int pane, int index, int x, int y, int skip);
// The size column: "%8ld" up to 99,999,999, then "%7lluK", M, G from the
// exact size.  out holds 9 bytes.
void format_file_size(char* out, uint64_t size);
// The exact size of an entry (from file_exact_size when it is there).
uint64_t file_entry_size(int pane, int index);
void draw_file_list();
// List row r (1-based) of the active pane as draw_file_list draws it: the
// cursor line (and the gauge) where the cursor is and the list focused.
void draw_list_row(int r);
void draw_cursor_line(uint8_t attr);
void show_file_cursor();
void hide_file_cursor();

// ---- filewin_cursor.cpp: cursor placement and movement --------------------
void file_home(int pane);
int file_cursor_index(int pane);
void file_place_cursor(int pane, int target, int preferred);
void file_cursor_up(int count);
void file_cursor_down(int count);
// Scroll the active pane's file list while the tree window keeps the
// focus (the file cursor ends on list row 1).
void file_list_forward(int count);
void file_list_back(int count);
// The list after an operation on marked files put its cursor on the next
// file, the screen showing it with the cursor at old_top / old_row, as
// draw_file_list would show it now; only the file at the old cursor may
// have changed (its mark, its line).  The unchanged rows are moved, the
// old and new cursor rows and the rows scrolled in drawn; the counters are
// the caller's, drawn after every file.  A jump of a page or more, or
// back up, is a full redraw.
void file_list_step(int old_top, int old_row);

// ---- filewin_figures.cpp: counter line, extension colours, gauge ----------
void draw_file_counters();

// Extension colour table (filled from the definition file): an
// attribute and an extension of at most 3 characters; the first entry with
// an empty text ends the table.
struct ExtColour {
  uint8_t attr;
  char ext[4];
};
static_assert(sizeof(ExtColour) == 5);
constexpr int EXT_COLOUR_CAPACITY = 80;
extern ExtColour ext_colour_table[EXT_COLOUR_CAPACITY];
// 1-based table position of the extension (blanks removed), 0 if none;
// compared with the upper-cased copies ext_colour_prepare made.
int ext_colour_lookup(const char* ext);
// Takes the upper-cased copies of the table's extensions, once after the
// table was built; the list still shows each entry's own text.
void ext_colour_prepare();

void show_position_gauge(int position, int maximum, int focused);
