// Calculator formulas of any bytes, one per line, sharing their variables
// as the box does.  Each line goes through the rewriting passes and the
// evaluator, and the same bytes go to the evaluator directly as a token
// string (odd orders the passes never produce, function letters).  The
// outcome must be one of the known ones with one of the known texts, the
// token string must end inside its buffer, and the result line must fit.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "screen/texts.h"
#include "utilities/utilities.h"

namespace {

[[noreturn]] void fail(const char* what) {
  fprintf(stderr, "calc: %s\n", what);
  abort();
}

void check(const CalcResult& r) {
  if (r.outcome == CALC_ERROR) {
    switch (r.text) {
      case TX_CALC_EQUALS_MISPLACED: case TX_CALC_DIVIDE_BY_ZERO: case TX_CALC_NUMBER_ERROR:
      case TX_CALC_NOT_OPERATOR: case TX_CALC_IMPOSSIBLE: break;
      default: fail("an error without its text");
    }
  } else if (r.outcome == CALC_VALUE) {
    char line[64 + 8];
    std::memset(line, 0x5A, sizeof line);
    calc_format_result(line, r.value);
    if (std::memchr(line, 0, 64) == nullptr) fail("result line longer than its buffer");
    for (size_t i = 64; i < sizeof line; i++)
      if (line[i] != 0x5A) fail("result line written past its buffer");
  } else if (r.outcome != CALC_EMPTY) {
    fail("unknown outcome");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double variables[CALC_VARIABLES] = {};
  size_t at = 0;
  while (at <= size) {
    size_t end = at;
    while (end < size && data[end] != '\n') end++;
    char formula[256];
    const size_t n = end - at < sizeof formula - 1 ? end - at : sizeof formula - 1;
    std::memcpy(formula, data + at, n);
    formula[n] = 0;

    char tokens[CALC_TOKENS_BYTES + 16];
    std::memset(tokens, 0x5A, sizeof tokens);
    calc_tokenize(formula, tokens);
    if (std::memchr(tokens, 0, CALC_TOKENS_BYTES) == nullptr) fail("token string overflows");
    for (size_t i = CALC_TOKENS_BYTES; i < sizeof tokens; i++)
      if (tokens[i] != 0x5A) fail("token string written past its buffer");

    check(calc_evaluate(formula, variables));
    check(calc_eval_tokens(formula, variables));
    at = end + 1;
  }
  return 0;
}
