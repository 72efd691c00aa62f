// Dialogs and selection menus: the two-choice dialog, the choice bar, the
// vertical selection menu with hot keys, the OK button and the history list.
// All draw through the screen layer, read keys with wait_key and return a
// small number; none leaves a colour behind.
#pragma once
#include <cstdint>

// ---- two-choice dialog (dialog.cpp) --------------------------------------
// Bit 0 of flags: ESC cancels (result 0); without it ESC is ignored.
enum : int { ASK_ESC = 0x01 };
// x1, x2, y are 1-based.  Returns 1 first, 2 second, 0 cancelled.
int ask_two_choice(int x1, int x2, int y, uint16_t hot1, uint16_t hot2,
                   const char* label1, const char* label2, uint8_t attr1, uint8_t attr2,
                   int flags);
// "Yes.いい" at x, "No.だめ" at x + 10 (1-based); RETURN alone answers 1.
int ask_yes_no(int x, int y, int flags);
// "Go! やれ！" at x, "No.やめてくれ～" at x + 12 (1-based).
int ask_go_no(int x, int y, int flags);

// ---- choice bar (dialog.cpp) ---------------------------------------------
// An item is a record of `stride` bytes: byte 0 attribute, byte 1 column,
// byte 2 hot-key scan code, bytes 3.. the NUL-terminated label.  Drawn on
// the 0-based `row`.  Bit 0 of flags: ESC is ignored (without it ESC
// returns 0).  Returns the 1-based item, 0 cancelled.
enum : int { BAR_NO_ESC = 0x01 };
int choice_bar(int count, int stride, int row, const char* items, int flags);

// ---- selection menu (dialog_menu.cpp) ------------------------------------
// An item is a record of `stride` bytes: byte 0 attribute, bytes 1.. the
// NUL-terminated text, whose first character (letter or digit, any case)
// is its hot key.  The frame is drawn in the caller's current_attr from
// (x, y - [subtitle]) to (x + w + 2, y + count + 1), 0-based.  A menu that
// would reach below the screen offers only the items that fit; one wider
// than the screen is cut to it.  Returns the 1-based item, 0 for ESC (or
// when nothing could be shown or the save buffer could not be had).
enum : int {
  MENU_NO_ESC = 0x01,   // ESC refused with beep 4
  MENU_ROUND = 0x02,    // rounded frame instead of the thick one
  MENU_SAVE = 0x04,     // save the rows under the menu, restore them after
  MENU_QUIET = 0x08,    // no opening beep
};
int select_menu(int count, int stride, int x, int y, const char* items, int initial,
                int flags, const char* title, const char* subtitle);

// ---- OK button and waits (dialog.cpp) ------------------------------------
// " 了解 " in cyan reverse at (x, y); waits for any key, a shift key or
// about ten seconds.  The key is consumed.
void ok_button(int x, int y);
// wait_any_key with the flags and 60 seconds.
void wait_a_minute(int flags);

// ---- history lists (dialog_history.cpp) ----------------------------------
// Ten NUL-terminated texts of `stride` bytes, most recent first; an empty
// entry ends the list.
constexpr int HISTORY_LIST_ENTRIES = 10;
void history_clear(char* list, int stride);
// Puts text at the front (cut on a character boundary to stride - 1
// bytes); an equal entry moves to the front, else entry 9 is dropped.
// An empty text is not added (it would hide the whole list).
void history_add(char* list, int stride, const char* text);
// Menu of the entries with digit hot keys, each cut to `width` columns.
// Returns 1 with the full chosen entry in path_buf, 0 on ESC or an empty
// list (nothing drawn then).
int history_menu(const char* list, int x, int y, int stride, int width);
