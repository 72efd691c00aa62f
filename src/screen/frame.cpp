// The main screen frame: the regions of both layouts, the free-space
// figures and the access lamps in the bottom borders.
#include <cstdio>
#include <cstring>

#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"

uint8_t narrow_trees = 0;

namespace {

// The lamp each pane shows, so that a redraw of the frame (which blanks
// the lamp cells with the free-space figures) puts the same lamps back.
int lamp_mode[2] = {LAMP_IDLE, LAMP_IDLE};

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
