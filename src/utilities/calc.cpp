// The calculator box: a formula line, its result under it, and a history
// of ten formulas.  The formula is command_line, which the line editor
// edits; variables and history are the box's own and start afresh each
// time it opens.
#include <cstdio>
#include <cstring>

#include "screen/dialog.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "utilities/utilities.h"

namespace {

// Runs a modal loop that edits command_line, evaluates it on a normal return and shows the answer
// on the next pass. Up and down reach the history instead, and ESC restores the saved screen
// cells. Variables, history and result are static, so run_calculator resets them at each opening.
constexpr int BOX_TOP = 8, BOX_BOTTOM = 12;
constexpr int FORMULA_ROW = 10, RESULT_ROW = 11;
constexpr int FORMULA_MAX = 127;

double calc_variables[CALC_VARIABLES];
char calc_history[HISTORY_LIST_ENTRIES * HISTORY_BYTES];
char calc_result[128];
uint8_t calc_saved[SCREEN_COLS * (BOX_BOTTOM - BOX_TOP + 1) * 4];

void draw_calculator() {
  draw_box(0, BOX_TOP, SCREEN_COLS - 1, BOX_BOTTOM, BOX_THICK | BOX_CLEAR);
  put_text(5, BOX_TOP, tx(TX_CALC_TITLE));
  put_text(3, BOX_TOP + 1, tx(TX_CALC_PROMPT));
}

void set_result(const CalcResult& r) {
  if (r.outcome == CALC_VALUE) calc_format_result(calc_result, r.value);
  else if (r.outcome == CALC_ERROR) std::snprintf(calc_result, sizeof calc_result, "%s", tx(r.text));
  else calc_result[0] = 0;
  // An empty formula blanks the result but leaves the face as it was.
  if (r.outcome != CALC_EMPTY) show_face(r.face);
}

}  // namespace

void run_calculator() {
  for (double& v : calc_variables) v = 0.0;
  history_clear(calc_history, HISTORY_BYTES);
  calc_result[0] = 0;
  std::strcpy(command_line, "  ");
  save_rect(0, BOX_TOP, SCREEN_COLS - 1, BOX_BOTTOM, calc_saved);
  draw_calculator();
  for (;;) {
    // Each pass repaints the result row, so the branches below need only change calc_result and
    // continue.
    clear_span(4, RESULT_ROW, 66);
    put_text(5, RESULT_ROW, calc_result);
    beep(1);
    const int r = edit_line(2, FORMULA_ROW, (int)std::strlen(command_line), SCREEN_COLS - 4,
                            FORMULA_MAX, EDIT_UPDOWN, ATTR_WHITE_UNDERLINE);
    if (r == EDIT_ESC) break;
    // Tested before the plain arrows, since SHIFT + down also returns EDIT_DOWN and would
    // otherwise open the history menu.
    if (r == EDIT_DOWN && (key_shift & SHIFT_SHIFT)) {
      if (command_line[0]) {
        history_add(calc_history, HISTORY_BYTES, command_line);
        info_box(tx(TX_CALC_STORED));
        show_face(FACE_GRIN);
      }
      calc_result[0] = 0;
      continue;
    }
    if (r == EDIT_UP || r == EDIT_DOWN) {
      if (history_menu(calc_history, 16, screen_rows / 2 - 1, HISTORY_BYTES, 40)) {
        // The menu hands its choice over in path_buf; it is only put up for editing, not evaluated
        // yet.
        std::snprintf(command_line, COMMAND_LINE_BYTES, "%s", path_buf);
        calc_result[0] = 0;
      }
      draw_calculator();
      continue;
    }
    // Any other negative return goes back to editing without evaluating.
    if (r < 0) continue;
    // The same variables go in every time, so after A=5 a later A*2 gives 10 until the box closes.
    set_result(calc_evaluate(command_line, calc_variables));
  }
  restore_rect(0, BOX_TOP, SCREEN_COLS - 1, BOX_BOTTOM, calc_saved);
}
