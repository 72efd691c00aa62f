// Message boxes: the centred box through which every area
// reports, and its error, information and not-implemented forms.
#include <cstring>

#include "files/names.h"
#include "platform/console.h"
#include "platform/sjis.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"

namespace {

// Reports to the user through a five-row box centred on the screen, drawn over whatever is there.
// message_box does the drawing, the wait and the giving back of the covered cells; the other boxes
// only choose its colours, title and style, or first enter the main screen when it is not shown.
// Texts are Shift JIS and are cut by frame_cut_length to fit the fixed buffers.
constexpr int BOX_ROWS = 5;

// Copies at most max_bytes of text into out, never splitting a character.
void copy_cut(char* out, const char* text, int max_bytes) {
  int length = frame_cut_length(text, max_bytes);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

// Steps a character at a time and stops before the one that would pass max_bytes: "A" and a
// double-byte character with max_bytes 2 give 1. A lead byte without a valid trail counts as one
// byte.
int frame_cut_length(const char* text, int max_bytes) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  int i = 0;
  while (i < max_bytes && p[i] != 0) {
    int step = is_sjis_lead(p[i]) && is_sjis_trail(p[i + 1]) ? 2 : 1;
    if (i + step > max_bytes) break;
    i += step;
  }
  return i;
}

void message_box(const char* text, const char* title, uint8_t frame_attr,
                 uint8_t title_attr, uint8_t text_attr, int flags) {
  char shown[MESSAGE_TEXT_MAX + 1];
  copy_cut(shown, text, MESSAGE_TEXT_MAX);
  // Ten bytes give h = 5: the frame spans columns 32 to 45 and the text 34 to 43. An odd length
  // rounds down, and its last byte takes the blank at the right.
  const int h = static_cast<int>(std::strlen(shown)) / 2;
  static_assert(MESSAGE_TEXT_MAX / 2 + 3 <= 40, "the frame must start at column 0 or right of it");
  uint8_t saved[SCREEN_COLS * BOX_ROWS * 4];
  const bool save = (flags & MSG_SAVE) != 0;
  int top = 0;
  // Drawn again, on what lies under it then, after a resize while it waits.
  for (bool first = true;; first = false) {
    top = screen_rows / 2 - 4;
    // Saved afresh on each pass, because a resize redraws the main screen below and may move top.
    if (save) save_rect(0, top, SCREEN_COLS - 1, top + BOX_ROWS - 1, saved);
    current_attr = frame_attr;
    // The mask matters: MSG_SAVE has the same value as BOX_CLEAR.
    draw_box(40 - h - 3, top, 40 + h, top + BOX_ROWS - 1, (flags & 3) | BOX_CLEAR);
    current_attr = title_attr;
    put_text(40 - h, top, title);
    current_attr = text_attr;
    put_text(40 - h - 1, top + 1, shown);
    if (first) beep(5);
    reset_attr();
    if (!(flags & MSG_OK)) break;
    // The OK button of ok_button, whose wait also watches for a resize.
    current_attr = ATTR_CYAN_REVERSE;
    put_text(36, top + 3, tx(TX_OK_BUTTON));
    reset_attr();
    // A key, a shift key or the timeout closes the box; after a resize the timeout starts anew.
    if (!wait_any_key(KEY_CLOCK | KEY_LABELS | KEY_RESIZE, 9)) break;
  }
  if (save) restore_rect(0, top, SCREEN_COLS - 1, top + BOX_ROWS - 1, saved);
}

void error_box(const char* text) {
  message_box(text, " error ", ATTR_RED, ATTR_RED, ATTR_RED, int{BOX_THICK} | MSG_SAVE | MSG_OK);
}

void info_box(const char* text) {
  // Style 3 sets both frame bits; draw_box tests BOX_ROUND first, so the corners are round.
  message_box(text, "", ATTR_CYAN, ATTR_WHITE, ATTR_WHITE, 3 | MSG_SAVE | MSG_OK);
}

void early_info_box(const char* text) {
  screen_enter_main();
  con_clear();
  info_box(text);
  screen_leave_main();
}

void seen_info_box(const char* text) {
  if (screen_main_shown()) info_box(text);
  else early_info_box(text);
}

void seen_error_box(const char* text) {
  if (screen_main_shown()) {
    error_box(text);
    return;
  }
  screen_enter_main();
  con_clear();
  error_box(text);
  screen_leave_main();
}

void info_box_joined(const char* first, const char* second) {
  char joined[128];
  copy_cut(joined, first, 127);
  const int used = static_cast<int>(std::strlen(joined));
  copy_cut(joined + used, second, 127 - used);
  info_box(joined);
}

void not_implemented_box(const char* name) {
  const uint8_t previous = face_index;
  show_face(FACE_NOT_IMPLEMENTED);
  char text[128];
  copy_cut(text, name, 80);
  const int used = static_cast<int>(std::strlen(text));
  copy_cut(text + used, tx(TX_NOT_IMPLEMENTED), 127 - used);
  message_box(text, " m(__)m ", ATTR_RED, ATTR_RED, ATTR_RED, int{BOX_THICK} | MSG_SAVE | MSG_OK);
  show_face(previous);
}
