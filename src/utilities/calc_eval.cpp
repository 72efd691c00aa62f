// The calculator's formulas: three rewriting passes turn the typed line
// into a token string (variables upper case, pi as 'p', brackets as
// parentheses, implicit products as '*'), which an operator-precedence
// evaluator with an operator stack and a value stack reduces.  Every
// operator associates to the left, so 2^3^2 is 64.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/names.h"
#include "platform/sjis.h"
#include "screen/frame.h"
#include "screen/texts.h"
#include "utilities/utilities.h"

namespace {

constexpr char OPERATOR_SET[] = "()[]{}123456789.0+-/*^,;:";
constexpr uint8_t PI_LEAD = 0x83, PI_TRAIL = 0xCE;  // the double-byte pi
constexpr uint8_t YEN = 0xA5;                       // the half-width middle dot
constexpr char STACK_BOTTOM = 0x01;
constexpr double PI_VALUE = 3.1415926535897932;

bool in_operator_set(uint8_t c) { return c != 0 && std::strchr(OPERATOR_SET, c) != nullptr; }
bool is_number_char(uint8_t c) { return (c >= '0' && c <= '9') || c == '.'; }
bool is_variable(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool is_function(uint8_t c) { return c == 'c' || c == 'e' || c == 'l' || c == 's' || c == 't'; }

// The class of a token: its kind for the operands, its precedence for the
// operators.
int token_class(uint8_t c) {
  if (is_number_char(c)) return -1;
  if (is_variable(c)) return -2;
  if (c == 'p') return -3;
  switch (c) {
    case 0: case STACK_BOTTOM: case ',': case ':': case ';': return 0;
    case ')': return 1;
    case '(': return 2;
    case '+': case '-': return 3;
    case '*': case '/': return 4;
    case '^': return 5;
  }
  return is_function(c) ? 2 : -4;
}

// Pass 1, in place: pi to the double-byte pi, the function words kept,
// other letters to variables, everything outside the operators removed.
// A double-byte character other than pi goes as a whole, so that its
// second byte is never read as a letter.
void rewrite_letters(char* s) {
  size_t i = 0;
  while (s[i]) {
    const uint8_t c = (uint8_t)s[i];
    const uint8_t next = (uint8_t)s[i + 1];
    if (c == ' ' || c == YEN) { i++; continue; }
    if (c == PI_LEAD && next == PI_TRAIL) { i += 2; continue; }
    if (c == 'p' && next == 'i') {
      s[i] = (char)PI_LEAD;
      s[i + 1] = (char)PI_TRAIL;
      i += 2;
      continue;
    }
    if (!std::strncmp(s + i, "sin", 3) || !std::strncmp(s + i, "cos", 3) ||
        !std::strncmp(s + i, "tan", 3)) {
      i += 3;
      continue;
    }
    if (c >= 'a' && c <= 'z') { s[i++] = (char)(c - 'a' + 'A'); continue; }
    if (c == '=' || in_operator_set(c)) { i++; continue; }
    const size_t n = is_sjis_pair(c, next) ? 2 : 1;
    std::memmove(s + i, s + i + n, std::strlen(s + i + n) + 1);
  }
}

// Pass 2, copying: brackets to parentheses, the middle dot to '*', a
// doubled '=' to one, pi to 'p'.
void rewrite_brackets(const char* s, char* out) {
  size_t o = 0;
  for (size_t i = 0; s[i]; i++) {
    const uint8_t c = (uint8_t)s[i];
    if (c == ' ') continue;
    if (c == '{' || c == '[') out[o++] = '(';
    else if (c == '}' || c == ']') out[o++] = ')';
    else if (c == YEN) out[o++] = '*';
    else if (c == '=' && o > 0 && out[o - 1] == '=') continue;
    else if (c == PI_LEAD && (uint8_t)s[i + 1] == PI_TRAIL) { out[o++] = 'p'; i++; }
    else out[o++] = (char)c;
  }
  out[o] = 0;
}

// Pass 3, copying: a '*' after an operand that another operand follows;
// '=' only after a variable that begins a statement or an assignment.
int rewrite_products(const char* s, char* out) {
  size_t o = 0;
  for (size_t i = 0; s[i]; i++) {
    const uint8_t c = (uint8_t)s[i];
    const int cls = token_class(c);
    if (cls == -1 || cls == -2 || cls == -3 || c == ')') {
      out[o++] = (char)c;
      const uint8_t n = (uint8_t)s[i + 1];
      if (is_variable(n) || n == 'p' || n == '(' || is_function(n) ||
          (is_number_char(n) && !is_number_char(c)))
        out[o++] = '*';
    } else if (c == '=') {
      if (o == 0 || !is_variable((uint8_t)out[o - 1]) ||
          (o > 1 && !std::strchr(",;:=", out[o - 2]))) {
        out[o] = 0;
        return 0;
      }
      out[o++] = '=';
    } else if (in_operator_set(c)) {
      out[o++] = (char)c;
    }
  }
  out[o] = 0;
  return 1;
}

struct Stacks {
  char ops[CALC_STACK_DEPTH];
  double vals[CALC_STACK_DEPTH];
  int nops, nvals;
};

CalcResult fail(uint8_t face, uint16_t text) { return {CALC_ERROR, 0.0, face, text}; }
CalcResult impossible() { return fail(FACE_PUZZLED, TX_CALC_IMPOSSIBLE); }

bool push_op(Stacks& s, char op) {
  if (s.nops >= CALC_STACK_DEPTH) return false;
  s.ops[s.nops++] = op;
  return true;
}
bool push_val(Stacks& s, double v) {
  if (s.nvals >= CALC_STACK_DEPTH) return false;
  s.vals[s.nvals++] = v;
  return true;
}

double apply_function(char f, double v) {
  switch (f) {
    case 's': return std::sin(v);
    case 'c': return std::cos(v);
    case 't': return std::tan(v);
    case 'l': return std::log(v);
    case 'e': return std::exp(v);
  }
  return v;
}

}  // namespace

int calc_tokenize(const char* formula, char* out) {
  char text[CALC_FORMULA_MAX + 1];
  char copied[CALC_FORMULA_MAX + 1];
  std::strncpy(text, formula, CALC_FORMULA_MAX);
  text[CALC_FORMULA_MAX] = 0;
  str_to_lower(text);
  rewrite_letters(text);
  rewrite_brackets(text, copied);
  return rewrite_products(copied, out);
}

CalcResult calc_eval_tokens(const char* tokens, double* variables) {
  // The sign before ')' is turned into '*' in place: work on a copy.
  char tok[CALC_TOKENS_BYTES];
  std::strncpy(tok, tokens, CALC_TOKENS_BYTES - 1);
  tok[CALC_TOKENS_BYTES - 1] = 0;

  Stacks s;
  bool marked[CALC_VARIABLES] = {};
  bool have_value = false;
  double last = 0.0;
  uint8_t pending_face = 0;
  uint16_t pending_text = 0;
  size_t pos = 0;

  s.nops = 1;
  s.ops[0] = STACK_BOTTOM;
  s.nvals = 0;
  bool expect = true;  // an operand is expected

  for (;;) {
    if (s.nvals > s.nops) return fail(FACE_PUZZLED, TX_CALC_NUMBER_ERROR);
    if (expect) {
      while (is_variable((uint8_t)tok[pos]) && tok[pos + 1] == '=') {
        marked[tok[pos] - 'A'] = true;
        pos += 2;
      }
      size_t at = pos;
      bool negative = false;
      const uint8_t c = (uint8_t)tok[pos];
      if (c == '+' || c == '-') {
        const uint8_t n = (uint8_t)tok[pos + 1];
        if (n == ')') {
          // "-)": the number 1 with the sign, multiplied into what follows.
          if (!push_val(s, c == '-' ? -1.0 : 1.0)) return impossible();
          tok[pos] = '*';
          expect = false;
          continue;
        }
        if (is_number_char(n) || is_variable(n) || n == 'p') {
          negative = c == '-';
          at = pos + 1;
        }
      }
      const uint8_t o = (uint8_t)tok[at];
      bool operand = true;
      double v = 0.0;
      if (is_number_char(o)) {
        size_t end = at;
        while (is_number_char((uint8_t)tok[end])) end++;
        const auto [ptr, ec] = std::from_chars(tok + at, tok + end, v);
        if (ec != std::errc{} || ptr != tok + end) return fail(FACE_PUZZLED, TX_CALC_NUMBER_ERROR);
        pos = end;
      } else if (is_variable(o)) {
        v = variables[o - 'A'];
        pos = at + 1;
      } else if (o == 'p') {
        v = PI_VALUE;
        pos = at + 1;
      } else {
        operand = false;
      }
      if (operand) {
        if (!push_val(s, negative ? -v : v)) return impossible();
        expect = false;
        continue;
      }
    }

    // An operator, or the end of a statement.
    const uint8_t c = (uint8_t)tok[pos];
    const int cls = token_class(c);
    if (c == '(' || is_function(c)) {
      if (!push_op(s, (char)c) || !push_val(s, 0.0)) return impossible();
      pos++;
      expect = true;
      continue;
    }
    if (expect) {
      if (c == '-' && s.nops > 1) {
        char& top = s.ops[s.nops - 1];
        if (top == '+') top = '-';
        else if (top == '-') top = '+';
      }
      if (cls != 0) {  // an operator where an operand belongs: ignored
        pos++;
        continue;
      }
      if (s.nops > 1) s.nops--;  // a trailing operator is dropped
    }
    if (cls < 0) {
      pending_face = FACE_IGNORED;
      pending_text = TX_CALC_NOT_OPERATOR;
      pos++;
      continue;
    }
    if (s.nops != s.nvals && !(s.nops == 1 && s.nvals == 0)) {
      pending_face = FACE_PUZZLED;
      pending_text = TX_CALC_IMPOSSIBLE;
    }

    bool closed = false;
    while (!closed && token_class((uint8_t)s.ops[s.nops - 1]) >= cls) {
      const char top = s.ops[s.nops - 1];
      if (top == STACK_BOTTOM) {
        // The end of a statement; an empty one (nothing typed between
        // the separators) has no value and assigns nothing.
        if (s.nvals > 0) {
          last = s.vals[s.nvals - 1];
          have_value = true;
          for (int i = 0; i < CALC_VARIABLES; i++)
            if (marked[i]) variables[i] = last;
        }
        for (bool& m : marked) m = false;
        if (c == 0) {
          if (!have_value) {
            if (pending_text) return fail(pending_face, pending_text);
            return {CALC_EMPTY, 0.0, FACE_IDLE, 0};
          }
          if (std::isnan(last)) return impossible();
          return {CALC_VALUE, last, FACE_GRIN, 0};
        }
        s.nops = 1;
        s.nvals = 0;
        break;
      }
      if (s.nvals < 2) return impossible();
      const double right = s.vals[--s.nvals];
      double& left = s.vals[s.nvals - 1];
      s.nops--;
      switch (top) {
        case '+': left += right; break;
        case '-': left -= right; break;
        case '*': left *= right; break;
        case '/':
          if (right == 0.0) return fail(FACE_LAST_WARNING, TX_CALC_DIVIDE_BY_ZERO);
          left /= right;
          break;
        case '^': left = std::pow(left, right); break;
        default:
          // '(' or a function: the inner value goes to its placeholder.
          left = apply_function(top, right);
          if (c == ')') closed = true;
          break;
      }
    }
    pos++;
    if (cls == 0) {
      expect = true;
      continue;
    }
    expect = false;
    if (c != ')') {
      if (!push_op(s, (char)c)) return impossible();
      expect = true;
    }
  }
}

CalcResult calc_evaluate(const char* formula, double* variables) {
  char tokens[CALC_TOKENS_BYTES];
  if (!calc_tokenize(formula, tokens)) return fail(FACE_LAST_WARNING, TX_CALC_EQUALS_MISPLACED);
  return calc_eval_tokens(tokens, variables);
}

void calc_format_result(char* out, double value) {
  char number[40];
  const auto r = std::to_chars(number, number + sizeof number - 1, value,
                               std::chars_format::general, 16);
  *r.ptr = 0;
  const char* head = tx(TX_CALC_ANSWER);
  std::snprintf(out, 64, "%s%-30s", head, number);
}
