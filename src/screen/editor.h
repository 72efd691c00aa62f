// The one-line editor: edits command_line in place inside a field of fixed
// width, Shift-JIS characters as units, scrolling horizontally, moving and
// deleting by characters, words or to the ends of the line.  Keys come
// through DOS console input so that converted input-method text arrives
// here; the function-key and editing-key strings are redefined while it
// runs so that every editing key produces one control code.
#pragma once
#include <cstdint>

enum : int {
  EDIT_UPDOWN = 0x01,    // up and down end the editing (history recall)
  EDIT_BRACKETS = 0x02,  // '[' before and ']' after the field
  EDIT_HELP = 0x04,      // HELP ends the editing
};

enum : int {
  EDIT_ESC = -1,    // cancelled; command_line keeps its edits
  EDIT_UP = -2,     // only with EDIT_UPDOWN
  EDIT_DOWN = -3,   // only with EDIT_UPDOWN
  EDIT_HELPKEY = -4,  // only with EDIT_HELP
};

// Field at (x, y), 0-based, `width` columns; the cursor starts at byte
// `cursor` of command_line (beyond the end: at the end; inside a
// double-byte character: before it).  `maximum` is the most bytes the text
// may reach (0 or more than 127: 127).  Returns an EDIT_ code, or on RETURN
// the cursor's byte position + 1 - the scroll offset (1 or more).
int edit_line(int x, int y, int cursor, int width, int maximum, int flags, uint8_t attr);

// ---- key strings (editor_keys.cpp) ---------------------------------------
// Saves the console's function-key and editing-key strings and redefines
// them to the editor's codes (0x01 every function key, 0x02 ROLL UP ..
// 0x0C SHIFT+HOME/CLR).  Calls do not nest: a second save before the
// restore keeps the first saved set.
void editor_keys_redefine();
// Puts the saved strings back; nothing when none are saved.
void editor_keys_restore();
