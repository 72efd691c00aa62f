// The main screen frame: the regions of both layouts, the
// frames with their titles and headings, the whole redraw, the free-space
// figures and the access lamps in the bottom borders.
#include <cstdio>
#include <cstring>

#include "dispatch/drivelist.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treewin.h"
#include "screen/texts.h"

uint8_t narrow_trees = 0;

namespace {

// The lamp each pane shows, so that a redraw of the frame (which blanks
// the lamp cells with the free-space figures) puts the same lamps back.
int lamp_mode[2] = {LAMP_IDLE, LAMP_IDLE};


// The drive header: "A: " then the volume label and a blank, or the
// device description (from the drive list), cut to the room before the frame.
void tree_title(int pane, char* out, int room) {
  const int drive = pane_drive[pane] % 26;
  char text[64];
  if (drive_label[drive][0] != '\0')
    std::snprintf(text, sizeof text, "%c: %s ", 'A' + drive, drive_label[drive]);
  else
    std::snprintf(text, sizeof text, "%c: %s", 'A' + drive, drive_device_name(drive));
  int length = frame_cut_length(text, room);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

void draw_tree_frame(int pane, const FrameLayout& layout) {
  const int bottom = layout.bottom_row;
  current_attr = pane == pane_active() ? ATTR_CYAN : ATTR_WHITE;
  const bool focused = state_block->file_focus == 0 && pane == pane_active();
  draw_box(layout.tree_left[pane], 0, layout.tree_right[pane], bottom,
           focused ? BOX_THICK : 0);
  draw_free_space(pane);
  char title[32];
  tree_title(pane, title, layout.tree_right[pane] - layout.title_column[pane]);
  put_text(layout.title_column[pane], 0, title);
}

void draw_headings(const FrameLayout& layout) {
  const int b = layout.heading_base;
  char mask[40];
  std::snprintf(mask, sizeof mask, " mask:%s ", file_mask);
  current_attr = ATTR_GREEN;
  put_text(b + 3, 1, mask);
  current_attr = ATTR_CYAN;
  put_text(b + 18, 1, "size");
  put_text(b + 26, 1, tx(TX_HEAD_DATE));
  put_text(b + 33, 1, state_block->show_attributes ? tx(TX_HEAD_ATTR) : tx(TX_HEAD_TIME));
}

// The drive-state letter of a pane's drive, and its attribute.
uint16_t drive_state_letter(int pane, uint8_t* attr) {
  switch (drive_state[pane_drive[pane] % 26]) {
    case 0: *attr = ATTR_YELLOW_REVERSE; return 'P';
    case 2: *attr = ATTR_MAGENTA_REVERSE; return 'N';
    case 6: *attr = ATTR_MAGENTA_REVERSE; return 0xBC;  // half-width katakana SHI
    default: *attr = ATTR_WHITE; return ' ';
  }
}

void draw_lamp(int pane) {
  uint8_t attr = ATTR_WHITE;
  uint16_t letter = ' ';
  if (lamp_mode[pane] == LAMP_READ) {
    attr = ATTR_GREEN_REVERSE;
    letter = 'R';
  } else if (lamp_mode[pane] == LAMP_WRITE) {
    attr = ATTR_RED_REVERSE;
    letter = 'W';
  } else {
    letter = drive_state_letter(pane, &attr);
  }
  const FrameLayout layout = frame_layout();
  const uint8_t saved = current_attr;
  current_attr = attr;
  put_cell(layout.lamp_column[pane], layout.bottom_row, letter);
  current_attr = saved;
}

}  // namespace

FrameLayout frame_layout() {
  const bool narrow = narrow_trees != 0;
  const int c = narrow ? 16 : 20;  // right column of the left tree window
  const int b = narrow ? 33 : 41;  // right column of the right tree window
  const int pitch = c + 1;
  FrameLayout l{};
  for (int pane = 0; pane < 2; pane++) {
    l.tree_left[pane] = pitch * pane;
    l.tree_right[pane] = pane == 0 ? c : b;
    l.title_column[pane] = 2 + pitch * pane;
    l.free_label_column[pane] = narrow ? -1 : 2 + pitch * pane;
    l.free_figure_column[pane] = (narrow ? 2 : 6) + pitch * pane;
    l.lamp_column[pane] = (narrow ? 14 : 18) + pitch * pane;
  }
  l.status_column = b + 1;
  l.clock_column = 72;
  l.file_left = b + 1;
  l.heading_base = b;
  l.bottom_row = screen_rows - 2;
  l.label_row = screen_rows - 1;
  return l;
}

void draw_main_frame() {
  const FrameLayout layout = frame_layout();
  int style = 0;
  if (state_block->file_focus == 1) {
    current_attr = ATTR_GREEN;
    style = BOX_THICK;
  }
  draw_box(layout.file_left, 1, SCREEN_COLS - 1, layout.bottom_row, style);
  tree_draw_count(tree_last[pane_active()] + 1);
  draw_headings(layout);
  reset_attr();
  draw_file_counters();
  draw_tree_frame(0, layout);
  draw_tree_frame(1, layout);
  reset_attr();
}

void redraw_frame_and_list() {
  draw_main_frame();
  draw_file_list();
}

void redraw_screen() {
  wait_vsync();
  const FrameLayout layout = frame_layout();
  // The label line comes first: the gauges drawn below sit after the labels.
  if (draw_fkey_labels_hook) {
    draw_fkey_labels_hook(1);
  } else {
    clear_span(0, layout.label_row, SCREEN_COLS);
  }
  clock_invalidate();
  draw_file_list();
  draw_main_frame();
  show_face(FACE_IDLE);
  const int a = pane_active();
  tree_draw_window(1 - a);
  tree_draw_inactive(1 - a);
  tree_draw_window(a);
  tree_draw_cursor(a);
  tree_draw_counter(a);
}

void draw_free_space(int pane) {
  const FrameLayout layout = frame_layout();
  if (layout.free_label_column[pane] >= 0)
    put_text(layout.free_label_column[pane], layout.bottom_row, "free");
  const int drive = pane_drive[pane] % 26;
  put_figure(layout.free_figure_column[pane], layout.bottom_row,
             static_cast<uint64_t>(cluster_bytes[drive]) * free_clusters[drive]);
  // The figure's last blank is the lamp's cell: put the lamp back.
  draw_lamp(pane);
}

void show_access_lamp(int mode0, int mode1) {
  lamp_mode[0] = mode0;
  lamp_mode[1] = mode1;
  draw_lamp(0);
  draw_lamp(1);
  reset_attr();
}
