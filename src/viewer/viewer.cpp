// The viewer: opening, the first pass that measures every display line,
// the window over the file, the keys and the hand-off to the editor.
#include "viewer/viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "dispatch/mainscreen.h"
#include "ems/ems.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "tree/tree.h"

ViewState view;

namespace {

constexpr uint32_t MARK_STEP = 1024;  // a file offset kept every this many lines
constexpr uint32_t TABLE_FIRST = 65536;
constexpr uint32_t TABLE_MAX = 0xFFFFFFF0u;

// ---- the buffers of one viewing ----------------------------------------------

void free_view() {
  free(view.line_table);
  free(view.line_marks);
  free(view.text);
  view.line_table = nullptr;
  view.line_marks = nullptr;
  view.text = nullptr;
  view.table_size = view.marks_size = 0;
}

// Room for entries 0 .. n - 1 (and their offset marks); 0 when the
// memory is not there, which ends the table where it is.
int table_room(uint64_t n) {
  if (n <= view.table_size) return 1;
  if (n > TABLE_MAX) return 0;
  uint64_t size = (uint64_t)view.table_size + view.table_size / 2;
  if (size < n) size = n;
  if (size > TABLE_MAX) size = TABLE_MAX;
  uint8_t* t = (uint8_t*)realloc(view.line_table, size);
  if (!t) return 0;
  memset(t + view.table_size, 0, size - view.table_size);
  view.line_table = t;
  view.table_size = (uint32_t)size;
  const uint32_t marks = (uint32_t)(size / MARK_STEP + 1);
  if (marks > view.marks_size) {
    uint64_t* m = (uint64_t*)realloc(view.line_marks, marks * sizeof(uint64_t));
    if (!m) return 0;
    view.line_marks = m;
    view.marks_size = marks;
  }
  return 1;
}

// Reads `count` bytes at `offset` into the window at `at`; a failed read
// counts as the end of the data.
uint32_t read_at(uint64_t offset, uint32_t at, uint32_t count) {
  uint32_t done = 0;
  if (dos_read_at(view.handle, offset, view.text + at, count, &done) != DOS_OK) done = 0;
  return done;
}

// The whole window from chunk b; what is not data is zero.
void load_window(uint64_t b) {
  view.base = b;
  const uint32_t n = read_at(b * VIEW_CHUNK, 0, VIEW_WINDOW);
  view.text_valid = n;
  memset(view.text + n, 0, VIEW_WINDOW - n);
}

// ---- first pass ----------------------------------------------------------------

void pass_progress(uint32_t k) {
  view.top = view.last = k;
  draw_view_position();
}

// Measures every display line into the table, drawing the first rows at
// once and counting the lines while the rest is read.
void first_pass() {
  StateBlock* s = state_block;
  const uint8_t mode = s->viewer_mode;
  s->viewer_mode = 2;
  const int lines = view.lines;
  uint8_t* buf = view.text;
  uint64_t buf_offset = 0;  // file offset of buf[0]
  uint32_t have = 0, pos = 0;
  int at_end = 0;
  uint32_t k = 0;
  uint32_t flushed = clock_ms();
  for (;;) {
    if (!at_end && have - pos <= VIEW_LINE_MAX) {
      memmove(buf, buf + pos, have - pos);
      buf_offset += pos;
      have -= pos;
      pos = 0;
      const uint32_t want = VIEW_WINDOW - have;
      const uint32_t n = read_at(buf_offset + have, have, want);
      if (n < want) at_end = 1;
      have += n;
    }
    if (!table_room((uint64_t)k + 2)) break;
    if (k % MARK_STEP == 0) view.line_marks[k / MARK_STEP] = buf_offset + pos;
    int eof = 0;
    const int len = view_fold_line(buf + pos, have - pos, at_end, view.tab, &eof);
    if (len == 0) break;
    view.line_table[k] = (uint8_t)len;
    if (k < (uint32_t)lines) view_draw_bytes((int)k, buf + pos, len, (int)(have - pos), view.tab, s->viewer_attr_bits);
    pos += (uint32_t)len;
    k++;
    if (k == (uint32_t)lines) {
      pass_progress(k);
      wait_vsync();  // the first page is shown before the rest is read
      flushed = clock_ms();
    } else if (k > (uint32_t)lines && k % 16 == 0 && clock_ms() - flushed >= 100) {
      pass_progress(k);
      wait_vsync();
      flushed = clock_ms();
    }
    if (eof) break;
  }
  view.line_table[k] = 0;
  view.data_end = buf_offset + pos;
  view.last = k ? k - 1 : 0;
  // The table is final: give back what the growth left over.
  if (uint8_t* t = (uint8_t*)realloc(view.line_table, (size_t)k + 2)) {
    view.line_table = t;
    view.table_size = k + 2;
  }
  s->viewer_mode = mode;
  view.chunks = view.data_end / VIEW_CHUNK;
  view.top = 0;
  view.top_offset = 0;
  load_window(0);
  draw_view_screen();
}

// ---- the window follows the top line ---------------------------------------------

void keep_window() {
  if (view.top_offset > 3 * VIEW_CHUNK && view.base + 3 < view.chunks) {
    memmove(view.text, view.text + VIEW_CHUNK, 3 * VIEW_CHUNK);
    view.top_offset -= VIEW_CHUNK;
    view.base++;
    if (view.text_valid == VIEW_WINDOW) {
      view.text_valid = 3 * VIEW_CHUNK + read_at(view.base * VIEW_CHUNK + 3 * VIEW_CHUNK, 3 * VIEW_CHUNK, VIEW_CHUNK);
    } else {
      view.text_valid = view.text_valid > VIEW_CHUNK ? view.text_valid - VIEW_CHUNK : 0;
    }
    memset(view.text + view.text_valid, 0, VIEW_WINDOW - view.text_valid);
  } else if (view.top_offset < VIEW_CHUNK && view.base > 0) {
    memmove(view.text + VIEW_CHUNK, view.text, 3 * VIEW_CHUNK);
    view.top_offset += VIEW_CHUNK;
    view.base--;
    if (read_at(view.base * VIEW_CHUNK, 0, VIEW_CHUNK) < VIEW_CHUNK) {
      load_window(view.base);  // the file shrank under us
    } else {
      view.text_valid = view.text_valid + VIEW_CHUNK > VIEW_WINDOW ? VIEW_WINDOW : view.text_valid + VIEW_CHUNK;
    }
  }
}

// File offset of display line k, from the nearest offset mark.
uint64_t line_file_offset(uint32_t k) {
  uint32_t i = k / MARK_STEP * MARK_STEP;
  uint64_t off = view.line_marks[k / MARK_STEP];
  for (; i < k; i++) off += view.line_table[i];
  return off;
}

// ---- keys -------------------------------------------------------------------

void help_box() {
  // Rows 14-20 on 25 rows and more; a shorter screen keeps the box whole,
  // as far above the last row as there.
  const int top = std::min(14, screen_rows - 11);
  current_attr = ATTR_GREEN;
  draw_box(52, top, 79, top + 6, BOX_ROUND | BOX_CLEAR);
  reset_attr();
  put_text(55, top + 1, tx(TX_VIEW_HELP_1));
  put_text(56, top + 2, tx(TX_VIEW_HELP_2));
  put_text(54, top + 3, tx(TX_VIEW_HELP_3));
  put_text(54, top + 4, tx(TX_VIEW_HELP_4));
  put_text(54, top + 5, tx(TX_VIEW_HELP_5));
  beep(2);
  wait_key(KEY_RAW);
  draw_view_screen();
}

// The next key; a resized terminal re-lays the view meanwhile, keeping
// the top line.
void view_wait_key() {
  for (;;) {
    if (screen_take_resize()) {
      view.lines = screen_rows;
      draw_view_screen();
    }
    if (bios_key(1)) break;
    console_idle_wait(1000);
  }
  poll_key(KEY_RAW);
}

}  // namespace

void view_go_end() {
  if (view.last + 2 <= (uint32_t)view.lines) return;
  const uint32_t target = view.last + 2 - (uint32_t)view.lines;
  if (target <= view.top) return;
  const uint64_t off = line_file_offset(target);
  // The window base the step-by-step walk would reach: at most the last
  // full window, and as far as keeps the top within the last three chunks.
  uint64_t b = view.base;
  const uint64_t need = off > 3 * VIEW_CHUNK ? (off - 3 * VIEW_CHUNK + VIEW_CHUNK - 1) / VIEW_CHUNK : 0;
  const uint64_t most = view.chunks >= 3 ? view.chunks - 3 : 0;
  const uint64_t want = need < most ? need : most;
  if (want > b) b = want;
  view.top = target;
  view.top_offset = (uint32_t)(off - b * VIEW_CHUNK);
  load_window(b);
  draw_view_screen();
}

void view_go_start() {
  if (view.base > 0) load_window(0);
  view.top = 0;
  view.top_offset = 0;
  draw_view_screen();
}

int view_key() {
  const bool shift = key_shift & SHIFT_SHIFT;
  const bool ctrl = key_shift & SHIFT_CTRL;
  const int lines = view.lines;
  switch (key_scan) {
    case SCAN_ESC: return 0;
    case SCAN_RETURN: return 0;
    case SCAN_UP:
      if (shift) {
        scroll_back(lines - 1, 1);
        draw_view_screen();
      } else {
        scroll_back(1, 0);
      }
      break;
    case SCAN_DOWN:
      if (shift) {
        scroll_forward(lines - 1, 1);
        draw_view_screen();
      } else {
        scroll_forward(1, 0);
      }
      break;
    case SCAN_LEFT:
      if (view.top > 0) {
        scroll_back(lines / 2, 1);
        draw_view_screen();
      }
      break;
    case SCAN_RIGHT:
      if (!at_view_end()) {
        scroll_forward(lines / 2, 1);
        draw_view_screen();
      }
      break;
    case SCAN_ROLL_UP:
      if (ctrl) {
        if (!at_view_end()) view_go_end();
      } else {
        scroll_forward(lines / 2, 0);
      }
      break;
    case SCAN_ROLL_DOWN:
      if (ctrl) {
        if (view.top > 0) view_go_start();
      } else {
        scroll_back(lines / 2, 0);
      }
      break;
    case SCAN_SPACE:
      state_block->viewer_mode = (uint8_t)((state_block->viewer_mode + 1) % 3);
      draw_view_screen();
      beep(0);
      break;
    case SCAN_UNDERSCORE:
      state_block->viewer_attr_bits ^= 0x08;
      draw_view_screen();
      beep(0);
      break;
    case SCAN_K:
      // The calculator comes with the utilities.
      break;
    case SCAN_HELP: help_box(); break;
    default: break;
  }
  return 1;
}

// ---- the hand-off to the editor ------------------------------------------------

int view_editor_command(const char* dos_path, const char* host_path, uint32_t line) {
  // The file and the line are words of our own, added after the template,
  // so nothing in a file name is ever expanded or run.
  snprintf(command_line, sizeof command_line, "vz");
  command_clear_words();
  char number[16];
  snprintf(number, sizeof number, "-%lu", (unsigned long)line);
  if (!command_add_word(dos_path, host_path) || !command_add_word(number, number)) {
    command_clear_words();
    return 0;
  }
  state_block->exec_flags = 0;
  return 1;
}

// ---- opening ---------------------------------------------------------------

int view_setting_lists(const char* entry, const char* ext) {
  if (!ext[0]) return 0;
  const char* end = entry + 80;
  const char* q = (const char*)memchr(entry, '"', 80);
  if (!q) return 0;
  for (const char* p = q + 1; p < end && *p && *p != '"'; p++) {
    if (*p != '.') continue;
    char want[4] = {0};
    int m = 0;
    for (const char* r = p + 1; r < end && m < 3 && *r && *r != '.' && *r != ' ' && *r != '"'; r++) want[m++] = *r;
    str_to_upper(want);
    if (strcmp(want, ext) == 0) return 1;
  }
  return 0;
}

void view_file(int pane, int index) {
  StateBlock* s = state_block;
  const uint8_t saved_tab = s->tab_width;
  int tab = saved_tab ? saved_tab : 1;
  // Extensions the T4 setting lists are viewed with tabs of 4.
  if (const char* line = def_setting_line("T4")) {
    char ext[4] = {0};
    int n = 0;
    const FileEntry& e = file_table[pane][index];
    for (int i = 0; i < 3; i++)
      if (e.extension[i] != ' ') ext[n++] = e.extension[i];
    if (view_setting_lists(line, ext)) tab = 4;
  }

  // The file lives in the directory the list was read from.
  tree_node_path(pane, tree_cursor_node(pane), PATH_ROOT_SLASH);
  char path[sizeof path_buf + 16];
  char name[16];
  format_entry_name(pane, index, name, 0);
  const size_t dir_len = strlen(path_buf);
  snprintf(path, sizeof path, "%s%s%s", path_buf, dir_len && path_buf[dir_len - 1] == '\\' ? "" : "\\", name);

  view = ViewState();
  view.tab = tab;
  view.lines = screen_rows;
  view.text = (uint8_t*)malloc(VIEW_WINDOW);
  if (!view.text || !table_room(TABLE_FIRST)) {
    free_view();
    show_face(FACE_FAILURE);
    info_box(tx(TX_NO_MEMORY));
    return;
  }
  if (dos_open(path, DOS_OPEN_READ, &view.handle) != DOS_OK) {
    free_view();
    error_box(tx(TX_VIEW_OPEN_FAILED));
    // Taken away by another program: the callers draw the list read again.
    main_screen_refresh_if_gone(pane, REFRESH_KEEP_MARKS | REFRESH_NO_REDRAW);
    return;
  }
  uint64_t size = 0;
  if (dos_file_length(view.handle, &size) != DOS_OK || size == 0) {
    dos_close(view.handle);
    free_view();
    return;
  }
  s->tab_width = (uint8_t)tab;
  reset_attr();
  for (int y = 0; y < screen_rows; y++) clear_span(0, y, SCREEN_COLS);
  first_pass();

  for (;;) {
    keep_window();
    view_wait_key();
    if (key_scan == SCAN_RETURN && (key_shift & SHIFT_SHIFT)) {
      char host[COMMAND_LINE_BYTES];
      const uint32_t line = view.top + (uint32_t)view.lines / 2;
      if (dos_host_path(path, host, sizeof host) != DOS_OK || !view_editor_command(path, host, line)) {
        beep(1);
        continue;
      }
      free_view();
      s->tab_width = saved_tab;
      dos_close(view.handle);
      run_command();
      after_command();
      return;
    }
    if (!view_key()) break;
  }
  dos_close(view.handle);
  show_face(FACE_IDLE);
  fkey_labels_stale = 1;
  wait_vsync();
  free_view();
  s->tab_width = saved_tab;
}

void open_file_under_cursor() {
  StateBlock* s = state_block;
  const int pane = s->active_pane & 1;
  if (s->file_focus == 0) {
    // A list left unread by an interrupted read belongs to another directory.
    if (list_stale[pane]) {
      if (read_directory(pane, tree_cursor_node(pane), READ_SYNC_TREE | READ_FILES)) redraw_screen();
      draw_file_list();
    }
    if (file_count[pane] != 0) {
      s->file_focus = 1;
      draw_main_frame();
      show_file_cursor();
    }
  } else if (file_count[pane] != 0) {
    const int shift = key_shift & SHIFT_SHIFT;
    const int index = file_cursor_index(pane);
    // SHIFT with marked files: the editor on them; then the associations
    // of the file's extension; without one, SHIFT marks the file for the
    // editor, and RETURN alone views it.
    if (shift && mark_count[pane]) {
      edit_marked_files(pane);
    } else if (run_associations(pane, index)) {
      // the programs of the extension ran
    } else if (shift) {
      set_mark(pane, index, 1);
      edit_marked_files(pane);
    } else {
      view_file(pane, index);
      fkey_labels_stale = 1;
      redraw_screen();
      show_file_cursor();
    }
  }
  key_scan = SCAN_RETURN;
  key_char = 0x0D;
}
