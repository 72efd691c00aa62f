// The definition file QVEL.DEF: the loader into the table of 200 lines of
// 80 bytes, the lookups by section and setting, the definition-entry
// reader, the builds taken from the table (function-key labels, extension
// colours, the beep switch, the idle command) and the users of the table
// that run something: function keys, associations, the command menu.
//
// A stored line of 80 bytes or more has no terminator, so every reader
// here stops at the end of its entry, whatever the entry holds.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "dispatch/mainscreen.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/dos.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"

uint8_t idle_minutes = 0;
char idle_command[COMMAND_LINE_BYTES] = {};
uint8_t idle_flags = 0;
char fkey_labels[FKEY_LABELS][FKEY_LABEL_BYTES] = {};

namespace {

int drawn_bank = -1;  // label bank on screen; -1: draw at the next call

const char* line_at(int i) { return def_table + i * DEF_LINE_BYTES; }

bool is_lead(uint8_t b) { return is_sjis_lead(b) != 0; }

// The end of the text part of an entry: its line end, terminator or the
// entry's end.
bool line_end(uint8_t c) { return c == 0 || c == '\r' || c == '\n'; }

// A definition entry, read into the caller's buffers (COMMAND_LINE_BYTES
// each), so that the builds leave a pending command untouched.
uint8_t read_entry(const char* line, int column, char* command, char* aux) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(line);
  uint8_t flags = 0;
  command[0] = aux[0] = 0;
  int i = column < 0 ? 0 : column;
  for (; i < DEF_LINE_BYTES && p[i] != '"'; i++) {
    if (is_lead(p[i])) {
      i++;
      continue;
    }
    switch (to_upper_ascii(p[i])) {
      case 'C': flags |= EXEC_C; break;
      case 'F': flags |= EXEC_F; break;
      case 'W': flags |= EXEC_W; break;
      case 'N': flags |= EXEC_N; break;
      case 'L': flags |= EXEC_L; break;
      case 'M': flags |= EXEC_M; break;
    }
  }
  // Quoted texts end at the closing quote, or else at the line's end, so
  // an unclosed quote never carries the CR LF into a command.
  char* out[2] = {command, aux};
  for (int t = 0; t < 2; t++) {
    while (i < DEF_LINE_BYTES && p[i] != '"' && !line_end(p[i])) i++;
    if (i >= DEF_LINE_BYTES || p[i] != '"') break;
    i++;
    int n = 0;
    while (i < DEF_LINE_BYTES && p[i] != '"' && !line_end(p[i])) out[t][n++] = (char)p[i++];
    out[t][n] = 0;
    if (i >= DEF_LINE_BYTES || p[i] != '"') break;
    i++;
  }
  return flags;
}

bool begins_with(const char* line, const char* name) {
  size_t n = strlen(name);
  return n <= (size_t)DEF_LINE_BYTES && memcmp(line, name, n) == 0;
}

// First line of the settings section: after "*S", or the top of the table
// when the file has no "*S" line.  Its end is the next line beginning
// with '*'.
int settings_start() {
  int s = find_def_section('S');
  return s ? s : 0;
}

bool valid_table() { return def_table != nullptr; }

// A stored line starts with a letter, a digit, '*', '.' or '+'.
bool definition_line(uint8_t c) { return is_alnum_ascii(c) || c == '*' || c == '.' || c == '+'; }

// Runs the command the last read entry left: through the eXecute prompt
// with L, else at once; then the refresh.
void run_entry() {
  if (state_block->exec_flags & EXEC_L)
    execute_prompt();
  else
    run_command();
  after_command();
}

}  // namespace

// ---- the table ---------------------------------------------------------------

int def_parse(const char* data, int size) {
  if (!valid_table()) return 0;
  memset(def_table, 0, DEF_TABLE_BYTES);
  if (!data || size < 8) return 0;
  // The name's 8 bytes; a ninth would be the line end or a blank.
  static const char kHeader[] = "QVEL.DEF";
  for (int i = 0; i < 8; i++)
    if (to_upper_ascii((uint8_t)data[i]) != (uint8_t)kHeader[i]) return 0;
  int result = DEF_LOADED;
  int pos = 0;
  while (pos < size && data[pos] != '\n') pos++;
  pos++;
  int stored = 0;
  while (pos < size) {
    const uint8_t first = (uint8_t)data[pos];
    const bool keep = definition_line(first);
    if (keep && first == '*' && pos + 1 < size && data[pos + 1] == 'E') break;
    if (keep && stored == DEF_LINES) {
      result |= DEF_TOO_MANY;
      break;
    }
    // The whole line is consumed, also the part past an entry's 80 bytes.
    const char* nl = (const char*)memchr(data + pos, '\n', (size_t)(size - pos));
    const int end = nl ? (int)(nl - data) + 1 : size;
    if (keep) {
      char* entry = def_table + stored * DEF_LINE_BYTES;
      const int n = end - pos < DEF_LINE_BYTES ? end - pos : DEF_LINE_BYTES;
      memcpy(entry, data + pos, (size_t)n);
      for (int k = 0; k < n; k++)
        if (entry[k] == '\t') entry[k] = ' ';
      stored++;
    }
    pos = end;
  }
  return result;
}

int find_def_section(int letter) {
  if (!valid_table()) return 0;
  for (int i = 0; i < DEF_LINES; i++) {
    const char* line = line_at(i);
    if (line[0] == '*' && (uint8_t)line[1] == (uint8_t)letter && is_upper_ascii((uint8_t)letter))
      return i + 1;
  }
  return 0;
}

const char* def_setting_line(const char* name) {
  if (!valid_table()) return nullptr;
  for (int i = settings_start(); i < DEF_LINES; i++) {
    const char* line = line_at(i);
    if (line[0] == '*') break;
    if (begins_with(line, name)) return line;
  }
  return nullptr;
}

int find_setting(const char* name) {
  const char* line = def_setting_line(name);
  return line ? (int)((line - def_table) / DEF_LINE_BYTES) : 0;
}

void parse_def_entry(const char* line, int column) {
  state_block->exec_flags = read_entry(line, column, command_line, aux_text);
}

// ---- builds --------------------------------------------------------------------

void apply_beep_setting() {
  if (!valid_table()) return;
  for (int i = settings_start(); i < DEF_LINES; i++) {
    const char* line = line_at(i);
    if (line[0] == '*') break;
    if (line[0] == 'B' && line[1] == 'e') beep_enabled = line[2] != '0';
  }
}

void build_fkey_labels() {
  const int width = state_block->fkey_label_width == 6 ? 6 : 5;
  for (auto& label : fkey_labels) {
    memset(label, ' ', (size_t)width);
    label[width] = 0;
  }
  const int start = find_def_section('F');
  if (!start) return;
  char command[COMMAND_LINE_BYTES], aux[COMMAND_LINE_BYTES];
  for (int i = start; i < DEF_LINES; i++) {
    const char* line = line_at(i);
    if (line[0] == '*') break;
    const uint8_t tens = (uint8_t)line[1], units = (uint8_t)line[2];
    if (line[0] != 'F' || tens < '0' || tens > '3' || !is_digit_ascii(units)) continue;
    const int number = (tens - '0') * 10 + (units - '0');
    if (number < 1 || number > FKEY_LABELS) continue;
    read_entry(line, 3, command, aux);
    if (!command[0]) continue;
    const char* label = clip_text(aux[0] ? aux : command, 0, width, 1);
    memcpy(fkey_labels[number - 1], label, (size_t)width);
    fkey_labels[number - 1][width] = 0;
  }
}

void build_ext_colours() {
  memset(ext_colour_table, 0, sizeof ext_colour_table);
  const int start = find_def_section('C');
  int used = 0;
  char command[COMMAND_LINE_BYTES], aux[COMMAND_LINE_BYTES];
  for (int i = start; start && i < DEF_LINES && used < EXT_COLOUR_CAPACITY; i++) {
    const char* line = line_at(i);
    if (line[0] == '*') break;
    if (line[0] != 'C') continue;
    const uint8_t attr = (uint8_t)((uint8_t)line[1] * 32 + 1);
    read_entry(line, 2, command, aux);
    for (int k = 0; command[k] && used < EXT_COLOUR_CAPACITY; k++) {
      if (command[k] != '.') continue;
      int n = 0;
      while (n < 3 && command[k + 1 + n] && command[k + 1 + n] != '.' && command[k + 1 + n] != ' ')
        n++;
      if (!n) continue;
      ExtColour& e = ext_colour_table[used++];
      e.attr = attr;
      memcpy(e.ext, command + k + 1, (size_t)n);
    }
  }
  ext_colour_prepare();
}

void apply_idle_setting() {
  idle_minutes = 0;
  idle_command[0] = 0;
  idle_flags = 0;
  const char* line = def_setting_line("ScSa");
  if (!line) return;
  if (is_digit_ascii((uint8_t)line[4])) idle_minutes = (uint8_t)(line[4] - '0');
  char aux[COMMAND_LINE_BYTES];
  idle_flags = read_entry(line, 5, idle_command, aux);
}

void def_apply() {
  const char* fgw = def_setting_line("FGW");
  state_block->fkey_label_width = fgw && fgw[3] == '6' ? 6 : 5;
  apply_beep_setting();
  build_fkey_labels();
  build_ext_colours();
  const char* tw = def_setting_line("TW");
  if (tw && tw[2] >= '0' && tw[2] <= '5') state_block->tree_width = (uint16_t)(tw[2] - '0');
  apply_idle_setting();
  drawn_bank = -1;
}

int load_definitions() {
  if (valid_table()) memset(def_table, 0, DEF_TABLE_BYTES);
  char path[DOS_PATH_MAX];
  snprintf(path, sizeof path, "%sQVEL.DEF", program_dir);
  // One byte more than is used tells a longer file.
  char* buffer = valid_table() ? (char*)malloc(DEF_FILE_MAX + 1) : nullptr;
  int handle = -1;
  uint32_t got = 0;
  bool read_ok = buffer && dos_open(path, DOS_OPEN_READ, &handle) == 0;  // 0: no error
  if (read_ok) {
    read_ok = dos_read(handle, buffer, DEF_FILE_MAX + 1, &got) == 0;
    dos_close(handle);
  }
  int result = 0;
  if (read_ok) {
    if (got > (uint32_t)DEF_FILE_MAX) {
      seen_error_box(tx(TX_DEF_TOO_LARGE));
      got = DEF_FILE_MAX;
    }
    result = def_parse(buffer, (int)got);
  }
  free(buffer);
  if (!result) {
    char text[128];
    snprintf(text, sizeof text, "\"%s\"%s", "QVEL.DEF", standard_text(TEXT_NOT_FOUND));
    seen_info_box(text);
    return 0;
  }
  if (result & DEF_TOO_MANY) seen_error_box(tx(TX_DEF_TOO_MANY));
  def_apply();
  return 1;
}

// ---- the label line --------------------------------------------------------------

void draw_fkey_labels(int flags) {
  if (!state_block) return;
  const int bank = (key_shift & SHIFT_CTRL) ? 20 : (key_shift & SHIFT_SHIFT) ? 10 : 0;
  if (flags & FKEY_FORCE) drawn_bank = -1;
  if (bank == drawn_bank) return;
  const int width = state_block->fkey_label_width == 6 ? 6 : 5;
  const int y = screen_rows - 1;
  int x = 0;
  for (int i = 0; i < 10; i++) {
    current_attr = ATTR_WHITE_REVERSE;
    char label[FKEY_LABEL_BYTES];
    memcpy(label, fkey_labels[bank + i], sizeof label);
    // An undefined key is a blank label: the line always covers its row.
    for (int k = (int)strnlen(label, (size_t)width); k < width; k++) label[k] = ' ';
    label[width] = 0;
    put_text(x, y, label);
    reset_attr();
    x += width;
    put_space(x++, y);
    if (i == 4) {
      put_space(x++, y);
      put_space(x++, y);
    }
  }
  drawn_bank = bank;
  if (flags & FKEY_CLICK) beep(0);
}

namespace {
// The waits keep the line following SHIFT and CTRL; a stale line is drawn
// whole.
void labels_from_wait(int force) { draw_fkey_labels(force ? FKEY_FORCE : FKEY_CLICK); }
[[maybe_unused]] const bool labels_hook_installed = (draw_fkey_labels_hook = labels_from_wait, true);
}  // namespace

// ---- users that run something --------------------------------------------------------

int run_fkey() {
  int number;
  if (key_scan >= SCAN_F1 && key_scan <= SCAN_F10)
    number = key_scan - SCAN_F1 + 1;
  else if (key_scan >= SCAN_SHIFT_F1 && key_scan <= SCAN_SHIFT_F10)
    number = key_scan - SCAN_SHIFT_F1 + 11;
  else if (key_scan >= SCAN_CTRL_F1 && key_scan <= SCAN_CTRL_F10)
    number = key_scan - SCAN_CTRL_F1 + 21;
  else
    return 0;
  const char key[4] = {'F', (char)('0' + number / 10), (char)('0' + number % 10), 0};
  const int start = find_def_section('F');
  for (int i = start; start && i < DEF_LINES; i++) {
    const char* line = line_at(i);
    if (line[0] == '*') break;
    if (!begins_with(line, key)) continue;
    parse_def_entry(line, 3);
    run_entry();
  }
  return 1;
}

int find_association_ext(const char* extension, int skip, int shift) {
  const char kind = shift ? '+' : '.';
  strcpy(command_line, " %F ");
  if (!memcmp(extension, "   ", 3)) return 0;
  const int start = find_def_section('X');
  if (!start || skip < 0) return 0;
  for (int i = start + skip; i < DEF_LINES; i++) {
    const uint8_t* line = reinterpret_cast<const uint8_t*>(line_at(i));
    if (line[0] == '*') break;
    if (line[0] != (uint8_t)kind) continue;
    char ext[3] = {' ', ' ', ' '};
    bool double_byte = false;
    int col = 1;
    for (int n = 0; n < 3 && col < DEF_LINE_BYTES; n++) {
      const uint8_t c = line[col];
      if (c == ' ' || c < 0x20) break;
      if (is_lead(c)) {
        double_byte = true;
        col += 2;
        n++;
        continue;
      }
      ext[n] = (char)to_upper_ascii(c);
      col++;
    }
    if (double_byte || memcmp(ext, extension, 3) != 0) continue;
    parse_def_entry(line_at(i), col);
    return i - start + 1;
  }
  strcpy(command_line, " %F ");
  return 0;
}

int find_association(int pane, int file, int skip, int shift) {
  if (file < 0 || file >= file_count[pane & 1]) {
    strcpy(command_line, " %F ");
    return 0;
  }
  return find_association_ext(file_table[pane & 1][file].extension, skip, shift);
}

int run_associations(int pane, int file) {
  if (file < 0 || file >= file_count[pane & 1]) return 0;
  // The refresh after each command may re-read the list; the extension
  // stays the one of the file RETURN was pressed on.
  char extension[3];
  memcpy(extension, file_table[pane & 1][file].extension, 3);
  const int shift = key_shift & SHIFT_SHIFT;
  int ran = 0, position = 0;
  while ((position = find_association_ext(extension, position, shift)) != 0) {
    state_block->exec_flags |= EXEC_M;
    run_entry();
    ran = 1;
  }
  return ran;
}

int command_menu_items(char* items, uint8_t* lines) {
  const int start = find_def_section('M');
  int count = 0;
  char command[COMMAND_LINE_BYTES], aux[COMMAND_LINE_BYTES];
  for (int i = start; start && i < DEF_LINES && count < MENU_ITEMS_MAX; i++) {
    const char* line = line_at(i);
    if (line[0] == '*') break;
    if (!is_alnum_ascii((uint8_t)line[0])) continue;
    read_entry(line, 3, command, aux);
    char* item = items + count * MENU_ITEM_BYTES;
    memset(item, 0, MENU_ITEM_BYTES);
    item[0] = (char)ATTR_WHITE;
    item[1] = line[0];
    item[2] = ' ';
    const char* text = aux[0] ? aux : command;
    const int n = frame_cut_length(text, MENU_ITEM_BYTES - 4);
    memcpy(item + 3, text, (size_t)n);
    lines[count++] = (uint8_t)i;
  }
  return count;
}

int command_menu() {
  if (!valid_table() || !work_buf) return 0;
  char* items = reinterpret_cast<char*>(work_buf);
  uint8_t lines[MENU_ITEMS_MAX];
  const int count = command_menu_items(items, lines);
  const int choice =
      count ? select_menu(count, MENU_ITEM_BYTES, 19, 4, items, 1, 0, tx(TX_COMMAND_MENU_TITLE), "")
            : 0;
  if (choice < 1 || choice > count) {
    redraw_screen();
  } else {
    parse_def_entry(line_at(lines[choice - 1]), 1);
    aux_text[0] = 0;
    run_entry();
  }
  key_scan = SCAN_XFER;
  return 1;
}
