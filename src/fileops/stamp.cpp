// New time stamp and new attributes for the marked files: the dialogs, the
// parsing of what was typed, and the per-file action.
#include <cstdio>
#include <cstring>

#include "dispatch/mainscreen.h"
#include "fileops/fileops.h"
#include "fileops/fileops_internal.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"

namespace {

// Bounds both the dialog's input and the scan in cut_position, so a text the dialog accepts is
// searched to its end.
constexpr int STAMP_TEXT_MAX = 25;
constexpr char STAMP_CHARS[] = "1234567890 /:";

struct AttributeLetter {
  char letter;
  uint8_t bit;
};
constexpr AttributeLetter kAttributeLetters[] = {
    {'R', DOS_ATTR_READ_ONLY}, {'H', DOS_ATTR_HIDDEN}, {'S', DOS_ATTR_SYSTEM}, {'A', DOS_ATTR_ARCHIVE}};

// Position of the last blank before the first `stop` (or the end), at most
// STAMP_TEXT_MAX characters in; 0 when there is none.
int cut_position(const char* s, char stop) {
  // 0 stands for a blank at the very start as well as for none: either way nothing precedes the
  // cut.
  int blank = 0;
  for (int i = 0; i < STAMP_TEXT_MAX && s[i] && s[i] != stop; i++)
    if (s[i] == ' ') blank = i;
  return blank;
}

// month must be 1..12, as it indexes the table. The century rule matters in this range: 2000 is a
// leap year, 2100 is not.
int days_in_month(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// The year field (years since 1980) for what was typed; -1 keeps it.
int year_field(const char* part) {
  const size_t digits = std::strlen(part);
  if (digits == 0 || digits > 4) return -1;
  int value = 0;
  for (size_t i = 0; i < digits; i++) value = value * 10 + (part[i] - '0');
  // 24 gives 44, that is 2024; 85 gives 5, that is 1985. Three digits fall through to -1.
  if (digits <= 2) return value < 80 ? value + 20 : value - 80;
  if (digits == 4 && value >= 1980 && value <= 2107) return value - 1980;
  return -1;
}

}  // namespace

// Cuts the text at blanks into year, date and time. "2024 5/17 13:45" is cut at 4 into "2024" and
// " 5/17 13:45", the latter at 5 into " 5/17" and " 13:45". A lone number has no '/' to make it a
// date and ends up as the time.
void stamp_parse(const char* input, uint16_t* date, uint16_t* time) {
  char text[COMMAND_LINE_BYTES];
  std::snprintf(text, sizeof text, "%s", input);
  filter_chars(text, STAMP_CHARS, 0);
  char year_part[COMMAND_LINE_BYTES], date_part[COMMAND_LINE_BYTES], time_part[COMMAND_LINE_BYTES];
  int cut = cut_position(text, '/');
  std::snprintf(date_part, sizeof date_part, "%s", text + cut);
  text[cut] = 0;
  std::snprintf(year_part, sizeof year_part, "%s", text);
  cut = cut_position(date_part, ':');
  // A date typed without the blank after it has no blank to cut at but the
  // one before it: what holds '/' is the date, never a time.
  if (std::strchr(date_part + cut, '/')) cut = (int)std::strlen(date_part);
  std::snprintf(time_part, sizeof time_part, "%s", date_part + cut);
  date_part[cut] = 0;
  strip_blanks(year_part);
  strip_blanks(date_part);
  strip_blanks(time_part);

  // The packed date holds the years since 1980 from bit 9, the month in bits 5-8 and the day in
  // bits 0-4.
  int year = *date >> 9, month = (*date >> 5) & 15, day = *date & 31;
  const int typed_year = year_field(year_part);
  if (typed_year >= 0) year = typed_year;
  const int slash = find_char(date_part, '/');
  // find_char counts from 1, so slash - 1 is the '/' itself and date_part + slash the text after
  // it.
  if (slash) {
    date_part[slash - 1] = 0;
    month = clamp_unsigned(parse_decimal(date_part), 12, 1);
    day = clamp_unsigned(parse_decimal(date_part + slash), 31, 1);
  }
  // A month or day that was not typed comes unchecked from the starting stamp; month 0 would index
  // before the table in days_in_month.
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  if (day < 1) day = 1;
  // Checked against the new year, even if only that was typed: February 29 moved from 2024 to 2023
  // becomes the 28th.
  const int last_day = days_in_month(1980 + year, month);
  if (day > last_day) day = last_day;
  *date = static_cast<uint16_t>(year << 9 | month << 5 | day);

  const int colon = find_char(time_part, ':');
  // With no time typed, *time stays as it was; the date is already stored.
  if (!colon && !time_part[0]) return;
  int hour, minute = 0, halves = 0;
  if (!colon) {
    // A number without ':' is the hour alone: "7" gives 7:00:00.
    hour = min_unsigned(parse_decimal(time_part), 23);
  } else {
    time_part[colon - 1] = 0;
    hour = min_unsigned(parse_decimal(time_part), 23);
    char* rest = time_part + colon;
    const int second_colon = find_char(rest, ':');
    if (second_colon) rest[second_colon - 1] = 0;
    minute = min_unsigned(parse_decimal(rest), 59);
    // Seconds are stored in units of two, so an odd one is rounded down: 45 gives 22, read back as
    // 44.
    if (second_colon) halves = min_unsigned(parse_decimal(rest + second_colon) / 2, 29);
  }
  *time = static_cast<uint16_t>(hour << 11 | minute << 5 | halves);
}

// Other characters are ignored and a text without any of the letters gives 0. The result is a
// whole new set, not merged with a file's present attributes.
uint8_t attributes_parse(const char* input) {
  char text[COMMAND_LINE_BYTES];
  std::snprintf(text, sizeof text, "%s", input);
  str_to_upper(text);
  uint8_t attributes = 0;
  for (const AttributeLetter& a : kAttributeLetters)
    if (find_char(text, static_cast<uint8_t>(a.letter))) attributes |= a.bit;
  return attributes;
}

// Runs once before the loop over the marked files; 0 keeps that loop from starting. The stamp left
// in fileop is what stamp_file gives each file.
int stamp_prepare() {
  const int y = screen_rows / 2;
  if (state_block->show_attributes == 1) {
    state_block->show_attributes = 0;
    redraw_frame_and_list();
  }
  draw_box(43, y - 4, 78, y, BOX_THICK | BOX_CLEAR);
  beep(2);
  put_text(45, y - 3, tx(TX_STAMP_PROMPT1));
  put_text(45, y - 2, tx(TX_STAMP_PROMPT2));
  // The starting stamp is that of the file under the cursor, so parts left out of the text take
  // its values for all marked files, not each file's own.
  const FileEntry& e = file_table[fileop.pane][file_cursor_index(fileop.pane)];
  fileop.stamp_date = e.date;
  fileop.stamp_time = e.time;
  const int n = std::snprintf(command_line, sizeof command_line, tx(TX_STAMP_DATE_FORMAT), (e.date >> 9) + 1980,
                              (e.date >> 5) & 15, e.date & 31);
  // The time is appended only if the date fitted; otherwise the remaining size would wrap round to
  // a huge value.
  if (n > 0 && n < (int)sizeof command_line)
    std::snprintf(command_line + n, sizeof command_line - n, tx(TX_STAMP_TIME_FORMAT), e.time >> 11,
                  (e.time >> 5) & 63, (e.time & 31) * 2);
  const int r = edit_line(45, y - 1, 9, STAMP_TEXT_MAX, STAMP_TEXT_MAX, EDIT_BRACKETS, ATTR_WHITE_UNDERLINE);
  if (r <= 0) {
    command_line[0] = 0;
    return 0;
  }
  stamp_parse(command_line, &fileop.stamp_date, &fileop.stamp_time);
  command_line[0] = 0;
  return 1;
}

// A file replaced or gone since the table was read is skipped without a message; the loop still
// takes its mark off.
void stamp_file(int index) {
  if (!fileop_entry_unchanged(index)) return;
  dos_set_path_time(fileop.source_path, fileop.stamp_date, fileop.stamp_time);
}

// The counterpart of stamp_prepare: it switches show_attributes on where that one switches it off,
// and neither puts it back, even when cancelled.
int attributes_prepare() {
  const int y = screen_rows / 2;
  if (state_block->show_attributes == 0) {
    state_block->show_attributes = 1;
    redraw_frame_and_list();
  }
  draw_box(46, y - 1, 70, y + 3, BOX_THICK | BOX_CLEAR);
  beep(2);
  put_text(48, y, tx(TX_ATTR_PROMPT1));
  put_text(54, y + 1, tx(TX_ATTR_PROMPT2));
  std::snprintf(command_line, sizeof command_line, "%s", tx(TX_ATTR_PRESET));
  const int r = edit_line(49, y + 2, 6, 18, 18, EDIT_BRACKETS, ATTR_WHITE_UNDERLINE);
  if (r <= 0) {
    command_line[0] = 0;
    return 0;
  }
  fileop.new_attributes = attributes_parse(command_line);
  command_line[0] = 0;
  return 1;
}

void attributes_file(int index) {
  if (!fileop_entry_unchanged(index)) return;
  dos_set_attr(fileop.source_path, fileop.new_attributes);
}
