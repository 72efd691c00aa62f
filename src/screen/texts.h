// Every text the program shows, by id.  The texts are written once, in
// UTF-8, in texts.cpp (each beside its id) and turned into Shift JIS once;
// this header has no dependencies, so every area may include it.
#pragma once
#include <cstdint>

enum TextId : uint16_t {
  // ---- standard texts (indexed by the operations' codes) --------------
  TX_PRESS_ANY_KEY = 0, TX_NO_MEMORY, TX_COPY, TX_MOVE, TX_DELETE, TX_RESERVE,
  TX_FAILED, TX_COULD_NOT, TX_NOT_FOUND, TX_TEMP_FILE_FAILED,
  TX_STANDARD_END,  // the standard texts end here

  // ---- screen -----------------------------------------------------------
  TX_YES = TX_STANDARD_END, TX_NO, TX_GO, TX_NO_STOP, TX_OK_BUTTON, TX_HISTORY_TITLE,
  TX_HEAD_DATE, TX_HEAD_TIME, TX_HEAD_ATTR, TX_NOT_IMPLEMENTED,

  // ---- files ------------------------------------------------------------
  TX_INVALID_DRIVE, TX_DRIVE_NOT_READY, TX_NO_FILES, TX_BAD_CHARS_IGNORED,

  // ---- tree -------------------------------------------------------------
  TX_DEPTH_FORMAT, TX_TREE_TOO_MANY, TX_TREE_FILE_BROKEN, TX_TREE_FILE_UNWRITABLE,
  TX_TREE_FILE_WRITTEN,

  // ---- dispatch ---------------------------------------------------------
  TX_CURDIR_MOVED, TX_WRITE_PROTECT_STATUS, TX_RESCAN_START, TX_MAKE_TREE_FAILED,
  TX_SETTINGS_TITLE, TX_SETTINGS_SUBTITLE, TX_SET_FKEY, TX_SET_TAB, TX_SET_ATTR, TX_SET_RELOAD,
  TX_SET_WIDE, TX_TAB_CHANGED, TX_WIDE_TITLE, TX_INFO_TITLE, TX_INFO_VERSION, TX_INFO_CRT,
  TX_INFO_30ROWS, TX_INFO_HIRES, TX_INFO_NORMAL, TX_INFO_DOS, TX_INFO_EMS, TX_UTIL_TITLE,
  TX_UTIL_SUBTITLE, TX_UTIL_CALC, TX_UTIL_DISKCOPY, TX_UTIL_FORMAT, TX_UTIL_DUMP,
  TX_UTIL_FORMAT_NAME, TX_UTIL_DUMP_NAME, TX_BEEP_TITLE, TX_MASK_TITLE, TX_HELP_1, TX_HELP_2,
  TX_HELP_3, TX_HELP_4, TX_HELP_5, TX_HELP_6, TX_HELP_7,

  // ---- ems --------------------------------------------------------------
  TX_EMS_FRAME_FAILED,

  // ---- startup ----------------------------------------------------------
  TX_EXIT_YES, TX_EXIT_NO, TX_EXIT_CHANGE, TX_EXIT_TITLE, TX_TREE_INFO_BAD,
  TX_MCB_BROKEN, TX_NO_LAUNCHER, TX_EXE_UNUSABLE, TX_NO_EMS, TX_EMS_OFF_MODE,
  TX_AMBIGUOUS_WIDE,

  // ---- commands ---------------------------------------------------------

  // ---- fileops ----------------------------------------------------------
  TX_STOPPED, TX_ORDER_QUESTION, TX_ORDER_MARKS, TX_ORDER_LIST,

  // ---- copy -------------------------------------------------------------

  // ---- viewer -----------------------------------------------------------

  // ---- utilities --------------------------------------------------------
  TX_CALC_TITLE, TX_CALC_PROMPT, TX_CALC_ANSWER, TX_CALC_STORED, TX_CALC_EQUALS_MISPLACED,
  TX_CALC_DIVIDE_BY_ZERO, TX_CALC_NUMBER_ERROR, TX_CALC_NOT_OPERATOR, TX_CALC_IMPOSSIBLE,

  TX_COUNT
};

// The text in Shift JIS; "" for an id outside the table.
const char* tx(int id);
// The text as written in the source (UTF-8), for the rare caller that
// writes to the host (stderr) rather than to the screen.
const char* tx_utf8(int id);
