// The utilities: the calculator (and later the directory jump, rename and
// the volume label).  What the dispatcher and the viewer call.
#pragma once
#include <cstdint>

// ---- calc.cpp: the calculator box -------------------------------------------
// Opens the calculator across rows 8..12, runs until ESC, puts back what
// the box covered.  Variables and the formula history live only while it
// is open.  The main screen's K and the viewer's K call it.
void run_calculator();

// ---- calc_eval.cpp: rewriting and evaluation ----------------------------------
constexpr int CALC_VARIABLES = 26;
// The formula is read up to this many bytes; the token string can hold
// every character twice (an implicit '*' after each) and its end.
constexpr int CALC_FORMULA_MAX = 129;
constexpr int CALC_TOKENS_BYTES = 2 * CALC_FORMULA_MAX + 1;
// Depth of the operator and of the value stack.
constexpr int CALC_STACK_DEPTH = 60;

enum : int {
  CALC_EMPTY = 0,  // nothing to evaluate (an empty or all-blank formula)
  CALC_VALUE = 1,  // value holds the result of the last statement
  CALC_ERROR = 2,  // face and text say why
};

struct CalcResult {
  int outcome;
  double value;
  uint8_t face;   // status face to show
  uint16_t text;  // TX_ id of the message (CALC_ERROR)
};

// The three rewriting passes: lower case, then the token string in `out`
// (CALC_TOKENS_BYTES bytes).  0 when a '=' stands where no variable can be
// assigned (the formula must not be evaluated), else 1.
int calc_tokenize(const char* formula, char* out);
// Evaluates a token string; the variables A..Z are read and assigned.
CalcResult calc_eval_tokens(const char* tokens, double* variables);
// Both, as the Return key does.
CalcResult calc_evaluate(const char* formula, double* variables);
// The result line: "答 : " and the value as %-30.16g, in Shift JIS, the
// same in every locale.  out holds at least 64 bytes.
void calc_format_result(char* out, double value);
