// The file viewer Pim: one file full-screen as text, folded at 80
// columns, with control bytes in caret form, marks for line ends and the
// end-of-file byte, and hex for bytes that are no text.  The file is read
// through a window of four chunks, so files of any size page alike.
#pragma once
#include <cstdint>

// ---- viewer.cpp: opening, keys, the hand-off to the editor ----------------
// Views entry `index` of the pane's file table (in the pane's current
// directory).  Returns when the user leaves; the caller redraws.
void view_file(int pane, int index);
// RETURN of the main screen: into the file window from the tree window,
// in the file window the associations, the editor or the viewer.  Leaves
// the key as a consumed RETURN.
void open_file_under_cursor();

// 1 when the first quoted text of a definition entry (80 bytes) lists
// the extension (blanks removed) after one of its dots: ".C.H" lists C.
int view_setting_lists(const char* entry, const char* ext);

// The editor command for the file at the display line: "vz FILE -<line>",
// the file and the line added as words of their own (the host path quoted
// for the shell).  0 when they do not fit (nothing is left set then).
int view_editor_command(const char* dos_path, const char* host_path, uint32_t line);

// ---- viewer_lines.cpp: folding -----------------------------------------------
// The longest display line: 79 columns of text and a CR LF, or a pair.
constexpr int VIEW_LINE_MAX = 162;
constexpr int VIEW_CHUNK = 16000;
constexpr int VIEW_WINDOW = 4 * VIEW_CHUNK;
// Bytes of the display line at p.  `avail` bytes are there; `at_end`
// says that no data follows them (else avail must be at least
// VIEW_LINE_MAX + 1).  *eof is set when the data ran out in this line.
int view_fold_line(const uint8_t* p, uint32_t avail, int at_end, int tab, int* eof);

// ---- viewer_draw.cpp: rows, the position display, the gauge -----------------
// Draws `length` bytes of a display line on a screen row (`valid` of them
// are there; the rest is drawn blank), then blanks the row to column 79.
void view_draw_bytes(int row, const uint8_t* p, int length, int valid, int tab, uint8_t attr_bits);
// x, y, n inner-plus-one cells, `visible` of `total` lines from `top`.
void draw_range_gauge(int x, int y, int n, uint32_t visible, uint32_t top, uint32_t total, uint8_t attr);

// ---- state of one viewing (tests look inside) ------------------------------
struct ViewState {
  uint8_t* line_table;     // bytes of display line k; 0 ends the file
  uint32_t table_size;     // entries allocated (grows with the file)
  uint64_t* line_marks;    // file offset of display line 1024 * i
  uint32_t marks_size;
  uint8_t* text;           // the window: VIEW_WINDOW bytes from base * VIEW_CHUNK
  uint32_t text_valid;     // bytes of the window that hold file data
  uint32_t top;            // display line on row 0
  uint32_t top_offset;     // its offset inside the window
  uint32_t last;           // last display line
  uint64_t chunks;         // c: the last chunk of the data the table covers
  uint64_t base;           // b: the window starts at base * VIEW_CHUNK
  uint64_t data_end;       // bytes the table covers
  int handle;
  int lines;               // screen rows in use
  int tab;
};
extern ViewState view;
// The display on row `row` (line top + row), the whole screen, the
// position, and the moves, as the keys use them.
void draw_view_line(int row, int k);
void draw_view_screen();
void draw_view_position();
void scroll_forward(int n, int quiet);
void scroll_back(int n, int quiet);
int at_view_end();
void view_go_end();
void view_go_start();
// Handles one key of the viewer (key_scan, key_shift); 0 when it leaves.
int view_key();
