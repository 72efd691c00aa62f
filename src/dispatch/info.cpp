// The information screen: the version, the screen rows and mode, the DOS
// version the program is shown, and the pages of the EMS store.
#include <cstdio>
#include <cstring>

#include "dispatch/mainscreen.h"
#include "dispatch/settings.h"
#include "ems/ems.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"

namespace {

// The version number: the tag after the product name ("Qvel1.06").
const char* version_number() {
  static char number[sizeof state_block->version_tag + 1];
  std::memcpy(number, state_block->version_tag, sizeof state_block->version_tag);
  number[sizeof state_block->version_tag] = 0;
  const char* n = number;
  while (*n && !(*n >= '0' && *n <= '9')) n++;
  return n;
}

}  // namespace

void info_screen() {
  const int r = screen_rows / 2 - 5;
  char line[64];
  beep(1);
  show_face(FACE_GRIN);
  draw_box(24, r, 52, r + 7, BOX_THICK | BOX_CLEAR);
  put_text(26, r, tx(TX_INFO_TITLE));
  std::snprintf(line, sizeof line, tx(TX_INFO_VERSION), version_number());
  put_text(26, r + 1, line);
  std::snprintf(line, sizeof line, tx(TX_INFO_CRT), (int)screen_rows);
  put_text(26, r + 2, line);
  put_text(37, r + 2, tx(crt_mode_bit6 ? TX_INFO_30ROWS : hires_mode ? TX_INFO_HIRES : TX_INFO_NORMAL));
  std::snprintf(line, sizeof line, tx(TX_INFO_DOS), dos_version[0], dos_version[1]);
  put_text(26, r + 3, line);
  const int used = ems_handle ? ems_handle_pages(ems_handle) : 0;
  const int free_pages = ems_present() ? ems_free_pages() : 0;
  std::snprintf(line, sizeof line, tx(TX_INFO_EMS), used, free_pages);
  put_text(26, r + 4, line);
  ok_button(36, r + 6);
  redraw_screen();
  key_scan = SCAN_I;
}
