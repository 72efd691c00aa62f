// The calculator's formulas: rewriting, precedence, variables, statements
// and the refusals, one table; then the box itself driven by keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/sjis.h"
#include "screen/dialog_script.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"
#include "utilities/utilities.h"

namespace {

constexpr double PI = 3.1415926535897932;

// The outcome decides which columns count: value is compared only for CALC_VALUE and text only for
// CALC_ERROR, so the unused one is left 0. The face is compared in each case, also for CALC_EMPTY.
struct CalcCase {
  const char* name;
  std::string formula;  // UTF-8
  int outcome;
  double value;         // CALC_VALUE
  int text;             // CALC_ERROR
  int face;
};

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// The formula is converted to Shift-JIS before the calculator sees it. vars belongs to the caller
// and is both read and written, so passing the same array again carries assignments from one
// formula to the next.
CalcResult evaluate(const std::string& utf8, double* vars) {
  const std::string sj = sjis_from_utf8(utf8);
  return calc_evaluate(sj.c_str(), vars);
}

// Rows worth tracing: 2^3^2 is (2^3)^2 = 64, not 2^9 = 512. In -2^2 the sign belongs to the
// number, giving 4. In 1+2)*3 the stray parenthesis closes everything before it, so 3*3 = 9. In
// 1+あ2x the kana is dropped and x is still 0, leaving 1+2*0 = 1. For nesting, 58 open parentheses
// must work and 61 must be refused; the depths between are not pinned down.
const std::vector<CalcCase> cases = {
    {"implicit product before a parenthesis", "2(3+4)", CALC_VALUE, 14, 0, FACE_GRIN},
    {"pi after a number", "2pi", CALC_VALUE, 2 * PI, 0, FACE_GRIN},
    {"full-width pi", "2π", CALC_VALUE, 2 * PI, 0, FACE_GRIN},
    {"chained assignment", "A=B=2", CALC_VALUE, 2, 0, FACE_GRIN},
    {"power associates to the left", "2^3^2", CALC_VALUE, 64, 0, FACE_GRIN},
    {"precedence", "1+2*3^2-4/2", CALC_VALUE, 17, 0, FACE_GRIN},
    {"trailing operator dropped", "3+", CALC_VALUE, 3, 0, FACE_GRIN},
    {"operator in operand position ignored", "3+*2", CALC_VALUE, 5, 0, FACE_GRIN},
    {"open parenthesis closed at the end", "(1+2", CALC_VALUE, 3, 0, FACE_GRIN},
    {"brackets and braces", "[1+2]*{3}", CALC_VALUE, 9, 0, FACE_GRIN},
    {"unmatched close parenthesis", "1+2)*3", CALC_VALUE, 9, 0, FACE_GRIN},
    {"division by zero", "1/0", CALC_ERROR, 0, TX_CALC_DIVIDE_BY_ZERO, FACE_LAST_WARNING},
    {"two decimal points", "1.2.3", CALC_ERROR, 0, TX_CALC_NUMBER_ERROR, FACE_PUZZLED},
    {"a lone point", ".", CALC_ERROR, 0, TX_CALC_NUMBER_ERROR, FACE_PUZZLED},
    {"sign before a parenthesis flips nothing after '*'", "3*-(2)", CALC_VALUE, 6, 0, FACE_GRIN},
    {"sign before a parenthesis flips a minus", "5-(-(2))", CALC_VALUE, 3, 0, FACE_GRIN},
    {"negative number", "-2^2", CALC_VALUE, 4, 0, FACE_GRIN},
    {"signed variable", "A=3,-A", CALC_VALUE, -3, 0, FACE_GRIN},
    {"statements, the last shown", "1,2;3:4", CALC_VALUE, 4, 0, FACE_GRIN},
    {"empty statements skipped", "1,,2,", CALC_VALUE, 2, 0, FACE_GRIN},
    {"equals after a number", "2=3", CALC_ERROR, 0, TX_CALC_EQUALS_MISPLACED, FACE_LAST_WARNING},
    {"equals after an expression", "A+B=3", CALC_ERROR, 0, TX_CALC_EQUALS_MISPLACED, FACE_LAST_WARNING},
    {"doubled equals is one", "A==4", CALC_VALUE, 4, 0, FACE_GRIN},
    {"sixty-one open parentheses", times("(", 61) + "1", CALC_ERROR, 0, TX_CALC_IMPOSSIBLE, FACE_PUZZLED},
    {"fifty-eight open parentheses still fit", times("(", 58) + "1", CALC_VALUE, 1, 0, FACE_GRIN},
    {"empty formula", "", CALC_EMPTY, 0, 0, FACE_IDLE},
    {"blanks only", "   ", CALC_EMPTY, 0, 0, FACE_IDLE},
    {"separators only", ",;:", CALC_EMPTY, 0, 0, FACE_IDLE},
    {"only an operator", "+", CALC_EMPTY, 0, 0, FACE_IDLE},
    {"other characters removed", "1+あ2x", CALC_VALUE, 3 * 0 + 1, 0, FACE_GRIN},
    {"function words contribute nothing", "sin(2)+cos3", CALC_VALUE, 5, 0, FACE_GRIN},
    {"middle dot multiplies", "3･4", CALC_VALUE, 12, 0, FACE_GRIN},
    {"128 implicit products", times("2A", 64), CALC_VALUE, 0, 0, FACE_GRIN},
};

class CalcTable : public ::testing::TestWithParam<CalcCase> {};

// GoogleTest finds this overload through the argument's type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const CalcCase& c, std::ostream* os) { *os << c.name; }

TEST_P(CalcTable, Evaluates) {
  const CalcCase& c = GetParam();
  // Fresh zeros for each case: no row can depend on an assignment made by another, and a letter
  // not yet assigned counts as 0.
  double vars[CALC_VARIABLES] = {};
  const CalcResult r = evaluate(c.formula, vars);
  // A wrong outcome ends the case here, because value and text mean something only for their own
  // outcome.
  ASSERT_EQ(r.outcome, c.outcome) << c.formula;
  if (c.outcome == CALC_VALUE) {
    EXPECT_NEAR(r.value, c.value, 1e-12) << c.formula;
  }
  if (c.outcome == CALC_ERROR) {
    EXPECT_EQ(r.text, c.text) << c.formula;
  }
  EXPECT_EQ(r.face, c.face) << c.formula;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// Each other character becomes '_', so two case names that differ only in punctuation would
// collide.
INSTANTIATE_TEST_SUITE_P(Formulas, CalcTable, ::testing::ValuesIn(cases),
                         [](const auto& param_info) {
                           std::string n;
                           for (char ch : std::string(param_info.param.name))
                             n += std::isalnum((unsigned char)ch) ? ch : '_';
                           return n;
                         });

TEST(Calc, VariablesKeepTheirValuesAndIgnoreCase) {
  double vars[CALC_VARIABLES] = {};
  EXPECT_EQ(evaluate("a=3", vars).value, 3);
  EXPECT_EQ(evaluate("2A", vars).value, 6);
  EXPECT_EQ(vars['A' - 'A'], 3);
  // The assignment chain runs from the right: B gets 2, then A gets the same 2 over its earlier 3.
  EXPECT_EQ(evaluate("A=B=2", vars).value, 2);
  EXPECT_EQ(vars['A' - 'A'], 2);
  EXPECT_EQ(vars['B' - 'A'], 2);
  // Both separators end a statement, and later statements see earlier assignments: x is 5, y is 6,
  // and xy is the product 5*6 = 30.
  EXPECT_EQ(evaluate("x=5;y=x+1,xy", vars).value, 30);
}

TEST(Calc, TokenStringHoldsEveryInsertedProduct) {
  // 129 characters, an implicit '*' after each but the last.
  std::string f = times("A", 129);
  char tokens[CALC_TOKENS_BYTES];
  ASSERT_EQ(calc_tokenize(f.c_str(), tokens), 1);
  // 129 letters and the 128 products between them make 257 characters.
  EXPECT_EQ(std::strlen(tokens), 2u * 129 - 1);
  // Longer formulas are read up to 129 bytes.
  f = times("2A", 100);
  ASSERT_EQ(calc_tokenize(f.c_str(), tokens), 1);
  // Strictly less, so that the terminator still fits in the buffer.
  EXPECT_LT(std::strlen(tokens), (size_t)CALC_TOKENS_BYTES);
}

TEST(Calc, RewritingPasses) {
  char tokens[CALC_TOKENS_BYTES];
  // One formula exercises several rewrites at once: blanks vanish, pi becomes the single token p,
  // brackets and braces become parentheses, letters turn upper case, and '*' is inserted between
  // neighbouring operands. The comma stays, and no product is inserted across it.
  const std::string f = sjis_from_utf8("2 pi [a] {b},x=1");
  ASSERT_EQ(calc_tokenize("a=2(b)3", tokens), 1);
  EXPECT_STREQ(tokens, "A=2*(B)*3");
  ASSERT_EQ(calc_tokenize(f.c_str(), tokens), 1);
  EXPECT_STREQ(tokens, "2*p*(A)*(B),X=1");
}

TEST(Calc, ResultFormat) {
  char line[64];
  calc_format_result(line, 2 * PI);
  // The number is padded with blanks to 30 columns: 17 characters and 13 blanks here, 5 and 25 for
  // 1e+20 below.
  EXPECT_EQ(utf8_from_sjis(line), "答 : 6.283185307179586             ");
  calc_format_result(line, 1e20);
  EXPECT_EQ(utf8_from_sjis(line), "答 : 1e+20" + std::string(25, ' '));
}

TEST(Calc, NotANumberIsRefused) {
  double vars[CALC_VARIABLES] = {};
  // A fractional power of a negative base has no real result, so the power yields NaN, which must
  // come back as an error and not as a value.
  const CalcResult r = evaluate("(-8)^0.5", vars);
  EXPECT_EQ(r.outcome, CALC_ERROR);
  EXPECT_EQ(r.text, TX_CALC_IMPOSSIBLE);
}

}  // namespace

namespace {

// Drives the real box: keys are queued first, then run_calculator consumes them while the wait
// hook samples the screen.
class CalcBox : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_reset(25);
    state_reset();
  }
  void TearDown() override { headless_wait_hook = nullptr; }
  // Static because the hook is a plain function without an object. It therefore outlives a single
  // test, and each test clears it before installing the hook.
  static inline std::vector<std::string> results;
  static void look() {
    // Row 11 is where the box shows its result. Only changes are recorded, so repeated waits on
    // the same screen add one entry.
    const std::string r = headless_row(11);
    if (results.empty() || results.back() != r) results.push_back(r);
  }
};

TEST_F(CalcBox, StoresRecallsAndEvaluates) {
  results.clear();
  headless_wait_hook = look;
  headless_input("x=1+1");
  headless_key(SCAN_DOWN, 0, SHIFT_SHIFT);   // stored
  headless_key(SCAN_RETURN, 0x0D);           // the notice's OK
  headless_key(SCAN_HOME, 0);                // the line emptied
  headless_input("7");
  headless_key(SCAN_RETURN, 0x0D);           // 7
  headless_key(SCAN_UP, 0);                  // the history
  headless_key(SCAN_RETURN, 0x0D);           // its first entry
  headless_key(SCAN_RETURN, 0x0D);           // x=1+1 again
  // The recalled formula is still in the line, so this appends to it. x holds 2 from the
  // evaluation just before, and 1+1*2 gives 3.
  headless_input("*x");
  headless_key(SCAN_RETURN, 0x0D);           // x=1+1*x = 3
  headless_key(SCAN_HOME, 0);
  headless_key(SCAN_RETURN, 0x0D);           // empty: empty result
  headless_key(SCAN_ESC, 0x1B);
  // Taken before the box opens, to compare with the screen after it closes.
  auto before = screen_rows_text();
  run_calculator();
  auto after = screen_rows_text();
  // Row 0 holds the faces and the clock; the box stood on rows 8..12.
  before.erase(before.begin());
  after.erase(after.begin());
  // A key left over would mean that the box closed early or that a dialog took fewer keys than the
  // script expects.
  EXPECT_EQ(headless_keys_pending(), 0);
  std::string all;
  for (const std::string& r : results) all += r + "\n";
  // The blank after the digit keeps a longer number such as 72 or 7.5 from matching.
  EXPECT_NE(all.find("答 : 7 "), std::string::npos) << all;
  EXPECT_NE(all.find("答 : 2 "), std::string::npos) << all;
  EXPECT_NE(all.find("答 : 3 "), std::string::npos) << all;
  EXPECT_EQ(results.back().find("答"), std::string::npos) << "the empty formula clears the result";
  EXPECT_EQ(after, before) << "the rows under the box are put back";
}

TEST_F(CalcBox, RefusalsShowTheirTextAndKeepTheFormula) {
  results.clear();
  headless_wait_hook = look;
  // One of the depths the formula table expects to be refused.
  headless_input(std::string(61, '(') + "1");
  headless_key(SCAN_RETURN, 0x0D);
  headless_key(SCAN_ESC, 0x1B);
  run_calculator();
  std::string all;
  for (const std::string& r : results) all += r + "\n";
  EXPECT_NE(all.find("計算不可能。"), std::string::npos) << all;
  EXPECT_EQ(face_index, FACE_PUZZLED);
  // The line is read after ESC has closed the box: the refused formula is still there, behind two
  // blanks.
  EXPECT_EQ(std::string(command_line).substr(0, 4), "  ((");
}

}  // namespace
