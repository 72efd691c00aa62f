// The main screen frame: its regions in both layouts, the
// status faces, the standard texts, the hooks to the whole-screen redraw, the figures
// and lamps of the bottom borders, and the message boxes through which
// every area reports.
#pragma once
#include <cstdint>

// ---- frame.cpp: regions, frames, free space, lamps ------------------------
// The layout switch: 0 = trees 21 columns wide, else 17 (the file window
// takes the freed columns).  No screen switches it.
extern uint8_t narrow_trees;

// Every column and row of the main screen's regions for the current
// layout and screen_rows.
struct FrameLayout {
  int tree_left[2];          // left frame column of each tree window: 0, 21 [17]
  int tree_right[2];         // right frame column: 20 [16], 41 [33]
  int title_column[2];       // 2, 23 [19]
  int free_label_column[2];  // "free": 2, 23; -1 when narrow
  int free_figure_column[2]; // 6, 27 [2, 19]
  int lamp_column[2];        // 18, 39 [14, 31]
  int status_column;         // 42 [34], 30 columns
  int clock_column;          // 72
  int file_left;             // file window frame, 42 [34] .. 79
  int heading_base;          // b = 41 [33]: headings at b+3, b+18, b+26, b+33
  int bottom_row;            // R - 2: bottom borders
  int label_row;             // R - 1: function-key labels and the gauge
};
FrameLayout frame_layout();

// The whole main screen (redraw_screen, draw_main_frame,
// redraw_frame_and_list) is composed above the pane windows, in
// dispatch/mainscreen.h; the layers below reach it through the hooks of
// screen/screen.h (screen_redraw_main and its kin).
void draw_free_space(int pane);
// Lamp modes: 0 the drive-state letter, 1 'R' (reading), 2 'W' (writing).
enum : int { LAMP_IDLE = 0, LAMP_READ = 1, LAMP_WRITE = 2 };
void show_access_lamp(int mode0, int mode1);

// ---- frame_figure.cpp: figures ------------------------------------------
constexpr int FIGURE_COLUMNS = 13;
// Writes n in 13 columns: thousands-grouped below 10^9 (the three
// formats), ungrouped up to 12 digits, then scaled with K, M, G (binary
// units, rounded up) so that no digit is ever lost.
void put_figure(int x, int y, uint64_t n);
// The same text into out (at least 14 bytes).
void format_figure(char* out, uint64_t n);
// n right-aligned in `columns` columns: as it is while it has at most
// `columns` digits, else ceil(n / 1024^k) in columns - 1 digits followed by
// K, M, G, T, P or E.  out holds columns + 1 bytes.
void format_scaled(char* out, int columns, uint64_t n);

// ---- frame_face.cpp: faces and standard texts -----------------------------
enum : uint8_t {
  FACE_IDLE = 0, FACE_SCANNING = 1, FACE_WRITING = 2, FACE_FAILURE = 3,
  FACE_COPYING = 4, FACE_MOVING = 5, FACE_DELETING = 6, FACE_QUIT = 7,
  FACE_NOT_IMPLEMENTED = 8, FACE_IGNORED = 9, FACE_GRIN = 10,
  FACE_LAST_WARNING = 11, FACE_BORED = 12, FACE_SLEEPING = 13,
  FACE_PUZZLED = 14, FACE_TIRED = 15, FACE_WHICH = 16, FACE_WRONG = 17,
  FACE_COUNT = 18,
  FACE_NONE = 0xFF,
};
constexpr int FACE_COLUMNS = 30;  // " " and the face padded to 29
extern uint8_t face_index;
// face_index := index; the face on the status line in current_attr.
void show_face(int index);
// The face's text in Shift JIS; "" for an index without a face.
const char* face_text(int index);

enum : int {
  TEXT_PRESS_ANY_KEY = 0, TEXT_NO_MEMORY = 1,
  TEXT_COPY = 2, TEXT_MOVE = 3, TEXT_DELETE = 4, TEXT_RESERVE = 5,
  TEXT_FAILED = 6, TEXT_COULD_NOT = 7, TEXT_NOT_FOUND = 8,
  TEXT_TEMP_FILE_FAILED = 9,
  STANDARD_TEXT_COUNT = 10,
};
// Standard text by index, in Shift JIS ("" outside the table).
const char* standard_text(int index);

// ---- frame_box.cpp: message boxes -----------------------------------------
// Style flags: bits 0-1 the frame style of draw_box, then:
constexpr int MSG_SAVE = 0x04, MSG_OK = 0x08;
// The longest text a box holds: a longer one is cut on a character
// boundary, so the frame never starts left of column 0.
constexpr int MESSAGE_TEXT_MAX = 74;
void message_box(const char* text, const char* title, uint8_t frame_attr,
                 uint8_t title_attr, uint8_t text_attr, int flags);
void error_box(const char* text);
void info_box(const char* text);
// info_box for a start-up that has not shown the main screen yet: the
// main screen is shown for the box and left again after it, so the
// console lines that follow stay visible.
void early_info_box(const char* text);
// A box where it is seen: info_box or error_box, each as early_info_box
// while the main screen is not shown yet.
void seen_info_box(const char* text);
void seen_error_box(const char* text);
// info_box of the two texts joined (cut to 127 bytes).
void info_box_joined(const char* first, const char* second);
// "<name>機能は未完成です。" with face 8, the face before it restored.
void not_implemented_box(const char* name);
// Length of the longest prefix of a Shift-JIS text with at most max_bytes
// bytes that does not split a double-byte character.
int frame_cut_length(const char* text, int max_bytes);
