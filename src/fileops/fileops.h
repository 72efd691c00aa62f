// The file operations on the marked files of the active pane, and the two
// services the copy engine uses as well (copy/ may call them: they draw
// only through the screen layer and read only the shared state).
#pragma once
#include <cstdint>

// ---- services.cpp ---------------------------------------------------------
// Takes one waiting key without waiting: ESC says "やめちゃった。", beeps
// and gives 1; any other key is dropped (0).  Polled between files and
// between blocks.
int check_escape();
// 1 for mark order, 0 for list order.  Marks numbered from the top down
// need no question (0); otherwise (none marked too) the menu "処理の順番は？"
// asks, its frame at (x - 1, y - 1), ESC refused.
int ask_processing_order(int x, int y);

// ---- operations.cpp: the file operation menu and its frame -----------------
// Operation codes (the first argument of file_operation).
enum : int {
  FILE_OP_MENU = 0, FILE_OP_MOVE = 2, FILE_OP_COPY = 3, FILE_OP_DELETE = 4,
  FILE_OP_PACK = 5, FILE_OP_EXECUTE = 6, FILE_OP_TIME = 7, FILE_OP_ATTRIB = 8,
};
// Flags: no delete confirmation (the tree operations' delete of a
// directory's files); the read-only question is still asked.  Afterwards
// only the list is drawn again: the walk draws the rest.  FILE_OP_FRESH:
// the caller read the table just before (the tree delete's walk), so a
// file it shows as neither read-only nor a directory goes by its listed
// host name alone, without a stat of its own first; the walk reads the
// directory again itself, so no refresh follows (only the list is drawn).
enum : int { FILE_OP_QUIET = 0x01, FILE_OP_FRESH = 0x02 };
// The operation on the marked files of the active pane (in the file window
// with none marked: on the file under the cursor).  With FILE_OP_MENU it is
// the F key's handler: nothing unless key_scan is F, else the " File "
// menu.  1 when the operation ran to its end (also: no files at all), 0
// when not applicable, cancelled or stopped with ESC.  Every change of the
// disk ends in the common refresh; the cursor stays on its file.
int file_operation(int operation, int flags);

// Calls into areas that land beside this one, connected by whoever owns
// them (null: not there yet; copy and move then say so, execute finds no
// association).
// The copy engine: operation 0 copy, 1 move; `report` 1.  Non-zero when
// something was done (the refresh follows).
extern int (*fileops_copy_hook)(int operation, int report);
// The association lookup of the definition file (pane, file index, skip,
// shift): the position of the match after `skip` with the command parsed
// into command_line and exec_flags, 0 when none.
extern int (*fileops_association_hook)(int pane, int file, int skip, int shift);
// What runs command_line with exec_flags (run_command; tests look at what
// is handed over).
extern void (*fileops_command_runner)();

// ---- stamp.cpp: parsing the time stamp and the attributes ---------------------
// The stamp dialog's text (as edited) applied to date and time, which hold
// the starting stamp: a year of two digits is 2000-2079 for 00-79 and
// 1980-1999 for 80-99, of four digits 1980-2107 as typed, anything else
// keeps the year; month 1..12, the day clamped to the month's length;
// hour, minute and seconds clamped.  Parts left out keep their value.
void stamp_parse(const char* text, uint16_t* date, uint16_t* time);
// The attribute byte of the letters R, H, S, A found in the text (any case).
uint8_t attributes_parse(const char* text);

// ---- pack.cpp: the archiver's name list ----------------------------------------
// The response file's host name, in the private runtime directory (whose
// path, ending in '/', is state_block->temp_dir while the file exists).
constexpr char RESPONSE_FILE_NAME[] = "QVﾃﾝﾎﾟﾗﾘ.ｳﾋｮ";
