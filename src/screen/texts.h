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
  TX_DIR_UNREADABLE, TX_LINK_OUTSIDE,

  // ---- tree -------------------------------------------------------------
  TX_DEPTH_FORMAT, TX_TREE_TOO_MANY, TX_TREE_TOO_DEEP, TX_TREE_FILE_BROKEN, TX_TREE_FILE_UNWRITABLE,
  TX_TREE_FILE_WRITTEN,
  // the tree operations and the statistics box
  TX_STAT_SUBDIRS, TX_STAT_FILES, TX_STAT_BYTES, TX_STAT_DISK, TX_TREE_ROOT_REFUSED,
  TX_TREE_OP_COPY, TX_TREE_OP_MOVE, TX_TREE_OP_DELETE, TX_TREE_OP_PACK, TX_TREE_MENU_TITLE,
  TX_TREE_MENU_SUBTITLE, TX_TREE_PACK_COMMAND, TX_TREE_CURDIR_1, TX_TREE_CURDIR_2, TX_TREE_CURDIR_3,
  TX_TREE_SUBDIRS_1, TX_TREE_SUBDIRS_2, TX_TREE_FINAL_1, TX_TREE_FINAL_2, TX_TREE_DELETE_FAILED,
  TX_TREE_LINK_FOUND,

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
  TX_EXECUTE_TITLE, TX_EXECUTE_PATH, TX_EXECUTE_COMMAND, TX_SHELL_F10, TX_SHELL_EXIT,
  TX_NO_INTERPRETER, TX_RUN_DAYS, TX_RUN_HOURS, TX_RUN_MINUTES, TX_RUN_SECONDS,
  TX_RUN_CLOCK_WARNING, TX_RUN_DONE, TX_COMMAND_TOO_LONG, TX_COMMAND_NOT_STARTED,
  TX_DEF_TOO_LARGE, TX_DEF_TOO_MANY, TX_COMMAND_MENU_TITLE,

  // ---- fileops ----------------------------------------------------------
  TX_STOPPED, TX_ORDER_QUESTION, TX_ORDER_MARKS, TX_ORDER_LIST,
  TX_OP_COPY, TX_OP_MOVE, TX_OP_DELETE, TX_OP_TIME, TX_OP_ATTRIB, TX_OP_PACK, TX_OP_EXECUTE,
  TX_OP_MENU_TITLE, TX_OP_MENU_SUBTITLE, TX_DELETE_CONFIRM, TX_READ_ONLY_FOUND,
  TX_READ_ONLY_KEEP, TX_READ_ONLY_DELETE, TX_READ_ONLY_TITLE, TX_STAMP_PROMPT1,
  TX_STAMP_PROMPT2, TX_STAMP_DATE_FORMAT, TX_STAMP_TIME_FORMAT, TX_ATTR_PROMPT1,
  TX_ATTR_PROMPT2, TX_ATTR_PRESET, TX_ARCHIVE_PROMPT, TX_PACK_COMMAND,

  // ---- copy -------------------------------------------------------------
  TX_SAME_DIRECTORY, TX_WRITE_PROTECTED, TX_OPEN_FAILED, TX_RENAME_FAILED, TX_DISK_FULL,
  TX_DONE_SUFFIX, TX_DIVIDE_BY_ZERO, TX_BUFFER_LABEL, TX_ELAPSED_LABEL, TX_EXPECTED_LABEL,
  TX_SAME_OVERWRITE_ALL, TX_SAME_NEWER_ONLY, TX_SAME_DECIDE_LATER, TX_SAME_SKIP_ALL,
  TX_SAME_TITLE, TX_SAME_COUNT, TX_COMPARE_TITLE, TX_SOURCE_SUFFIX, TX_DEST_SUFFIX,
  TX_ASK_OVERWRITE, TX_ASK_RENAME, TX_ASK_SKIP, TX_WHICH_TITLE, TX_WHICH_SOURCE,
  TX_WHICH_DEST, TX_NEW_NAME_LABEL, TX_MOVE_SOURCES_KEPT,

  // ---- viewer -----------------------------------------------------------
  TX_VIEW_TITLE, TX_VIEW_OPEN_FAILED, TX_VIEW_POSITION,
  TX_VIEW_HELP_1, TX_VIEW_HELP_2, TX_VIEW_HELP_3, TX_VIEW_HELP_4, TX_VIEW_HELP_5,

  // ---- utilities --------------------------------------------------------
  // directory jump, rename, volume label
  TX_JUMP_TITLE, TX_NO_SUCH_DRIVE, TX_NAME_CHANGE_FAILED, TX_LABEL_DELETE, TX_LABEL_CREATE,
  TX_CALC_TITLE, TX_CALC_PROMPT, TX_CALC_ANSWER, TX_CALC_STORED, TX_CALC_EQUALS_MISPLACED,
  TX_CALC_DIVIDE_BY_ZERO, TX_CALC_NUMBER_ERROR, TX_CALC_NOT_OPERATOR, TX_CALC_IMPOSSIBLE,

  TX_COUNT
};

// The text in Shift JIS; "" for an id outside the table.
const char* tx(int id);
// The text as written in the source (UTF-8), for the rare caller that
// writes to the host (stderr) rather than to the screen.
const char* tx_utf8(int id);
