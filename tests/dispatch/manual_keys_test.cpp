// The manual pages name every key of the main screen: each entry of the
// dispatcher's table (read from its source, so that a key added there and
// not to the pages fails here) must be named in the pages' key list, and
// its PC keyboard key in their keyboard mapping.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a key is called: its PC-98 key top, and the key of a PC keyboard
// (empty where it is the same key: letters and digits).
struct KeyName {
  std::string pc98;
  std::string pc;
};

// Keys by their scan-code constant (screen/screen.h).  A single letter or
// digit after SCAN_ names itself.
const std::map<std::string, KeyName>& named_scans() {
  static const std::map<std::string, KeyName> names = {
      {"SCAN_UP", {"↑", "Up"}},
      {"SCAN_DOWN", {"↓", "Down"}},
      {"SCAN_LEFT", {"←", "Left"}},
      {"SCAN_RIGHT", {"→", "Right"}},
      {"SCAN_TAB", {"TAB", "Tab"}},
      {"SCAN_ROLL_UP", {"ROLL UP", "Page Down"}},
      {"SCAN_ROLL_DOWN", {"ROLL DOWN", "Page Up"}},
      {"SCAN_RETURN", {"RETURN", "Enter"}},
      {"SCAN_SPACE", {"SPACE", "Space"}},
      {"SCAN_HOME", {"HOME/CLR", "Home"}},
      {"SCAN_HELP", {"HELP", "End"}},
      {"SCAN_XFER", {"XFER", "F11"}},
      {"SCAN_NFER", {"NFER", "F12"}},
      {"SCAN_ESC", {"ESC", "Esc"}},
      {"SCAN_BS", {"BS", "Backspace"}},
      {"SCAN_INS", {"INS", "Insert"}},
      {"SCAN_DEL", {"DEL", "Delete"}},
      {"SCAN_MINUS", {"-", ""}},
      {"SCAN_CARET", {"^", ""}},
      {"SCAN_YEN", {"¥", "backslash"}},
      {"SCAN_F1", {"f·1", "F1"}},
      {"SCAN_F10", {"f·10", "F10"}},
      {"SCAN_SHIFT_F1", {"SHIFT+f·1", "Shift+F1"}},
      {"SCAN_SHIFT_F10", {"SHIFT+f·10", "Shift+F10"}},
      {"SCAN_CTRL_F1", {"CTRL+f·1", "Ctrl+F1"}},
      {"SCAN_CTRL_F10", {"CTRL+f·10", "Ctrl+F10"}},
  };
  return names;
}

// A key written as a number: the digits and the function keys.
bool name_of_code(unsigned code, KeyName* out) {
  if (code >= 0x01 && code <= 0x09) {
    *out = {std::to_string(code), ""};
    return true;
  }
  static const struct {
    unsigned first;
    const char* pc98;
    const char* pc;
  } fkeys[] = {{0x62, "f·", "F"}, {0x82, "SHIFT+f·", "Shift+F"}, {0x92, "CTRL+f·", "Ctrl+F"}};
  for (const auto& f : fkeys)
    if (code >= f.first && code < f.first + 10) {
      const std::string n = std::to_string(code - f.first + 1);
      *out = {f.pc98 + n, f.pc + n};
      return true;
    }
  return false;
}

struct Binding {
  std::string token;  // as written in the table
  KeyName name;
};

// The entries of `bindings[]` in src/dispatch/dispatch.cpp; a failure
// says what the test could not read.
std::vector<Binding> table_keys(std::string* error) {
  std::string src = read_file(std::string(QVL_SOURCE_DIR) + "/src/dispatch/dispatch.cpp");
  src = std::regex_replace(src, std::regex("//[^\n]*"), "");
  const size_t start = src.find("bindings[] = {");
  if (start == std::string::npos) {
    *error = "no `bindings[] = {` table in src/dispatch/dispatch.cpp: this test reads the key table there";
    return {};
  }
  const size_t open = src.find('{', start);
  const size_t end = src.find("};", open);
  const std::string body = src.substr(open + 1, end - open - 1);
  std::vector<Binding> keys;
  const std::regex entry(R"(\{\s*([A-Za-z_0-9]+)\s*,\s*[A-Za-z_0-9:]+\s*\})");
  size_t entries = 0;
  for (char c : body) entries += c == '{';
  for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::string token = (*it)[1];
    Binding b{token, {}};
    const auto named = named_scans().find(token);
    if (named != named_scans().end()) {
      b.name = named->second;
    } else if (std::regex_match(token, std::regex("SCAN_[A-Z0-9]"))) {
      b.name = {token.substr(5), ""};
    } else if (std::regex_match(token, std::regex("0[xX][0-9A-Fa-f]+|[0-9]+"))) {
      if (!name_of_code(std::stoul(token, nullptr, 0), &b.name)) {
        *error = "dispatch.cpp binds the scan code " + token +
                 ", which this test cannot name: add its key to name_of_code() here and to both manual pages";
        return {};
      }
    } else {
      *error = "dispatch.cpp binds " + token +
               ", which this test cannot name: add it to named_scans() here (its PC-98 key top and PC key) "
               "and to both manual pages";
      return {};
    }
    keys.push_back(b);
  }
  if (keys.size() != entries) {
    *error = "read " + std::to_string(keys.size()) + " of the " + std::to_string(entries) +
             " entries of bindings[] in dispatch.cpp: an entry is written in a form this test does not know "
             "(it reads {SCAN_X, handler} and {0x62, handler})";
    return {};
  }
  return keys;
}

// A roff line as it reads: font changes gone, macro arguments joined as
// the macros print them, the escapes the pages use turned into their
// characters.  Comments give "".
std::string line_text(std::string line) {
  static const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\(ua", "↑"}, {"\\(da", "↓"}, {"\\(<-", "←"}, {"\\(->", "→"}, {"\\(pc", "·"},
      {"\\(Ye", "¥"}, {"\\(ha", "^"}, {"\\(rs", "\\"}, {"\\(en", "–"}, {"\\(dq", "\""},
      {"\\(*p", "π"}, {"\\-", "-"},   {"\\&", ""},     {"\\c", ""},     {"\\e", "\\"},
  };
  if (line.rfind(".\\\"", 0) == 0) return "";
  for (const auto& [from, to] : escapes)
    for (size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
  line = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), "");
  if (line.empty() || line[0] != '.') return line;
  std::smatch m;
  if (!std::regex_match(line, m, std::regex(R"(\.([A-Za-z]+)\s*(.*))"))) return "";
  const std::string macro = m[1];
  const bool alternating = macro.size() == 2 && std::string("BIR").find(macro[0]) != std::string::npos &&
                           std::string("BIR").find(macro[1]) != std::string::npos;
  std::vector<std::string> args;
  const std::regex arg(R"("([^"]*)\"?|(\S+))");
  const std::string rest = m[2];
  for (auto it = std::sregex_iterator(rest.begin(), rest.end(), arg); it != std::sregex_iterator(); ++it)
    args.push_back((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
  std::string out;
  for (size_t i = 0; i < args.size(); i++) out += (i && !alternating ? " " : "") + args[i];
  return out;
}

// Ranges "f·1 – f·10" written out as "f·1, f·2, …, f·10".
std::string expand_ranges(const std::string& text) {
  const std::regex range(R"(([^\s,()/"]*?)(\d+) – \1(\d+))");
  std::string out;
  auto from = text.cbegin();
  for (std::smatch m; std::regex_search(from, text.cend(), m, range); from = m.suffix().first) {
    out.append(from, m[0].first);
    const int first = std::stoi(m[2]), last = std::stoi(m[3]);
    for (int n = first; n <= last && last - first < 40; n++)
      out += (n > first ? ", " : "") + m[1].str() + std::to_string(n);
  }
  out.append(from, text.cend());
  return out;
}

// A page's text between `.\" BEGIN what` and `.\" END what`: with
// `tags_only`, only the tags of its .TP paragraphs (the key names, not the
// prose under them, where a letter may stand for anything).
std::string section(const std::string& roff, const std::string& what, bool tags_only) {
  const std::string begin = ".\\\" BEGIN " + what + "\n", end = ".\\\" END " + what + "\n";
  const size_t b = roff.find(begin), e = roff.find(end);
  if (b == std::string::npos || e == std::string::npos || e < b) return "";
  std::istringstream in(roff.substr(b + begin.size(), e - b - begin.size()));
  std::string out;
  bool tag_next = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".\\\"", 0) == 0) continue;
    const bool tag = tag_next;
    tag_next = line == ".TP";
    if (!tags_only || tag) out += line_text(line) + "\n";
  }
  return expand_ranges(out);
}

// `name` as a word of `text`: not part of a longer name ("T" is not in
// "TAB", "F1" not in "F10", "1" not in "f·1"); Japanese punctuation
// parts words too.
bool names(const std::string& text, const std::string& name) {
  static const std::vector<std::string> wide = {"。", "、", "（", "）", "：", "・"};
  auto apart_after = [&](size_t at) {
    if (at == text.size() || std::string(" \t\n,;:.()/+\"").find(text[at]) != std::string::npos) return true;
    for (const std::string& w : wide)
      if (text.compare(at, w.size(), w) == 0) return true;
    return false;
  };
  auto apart_before = [&](size_t at) {
    if (at == 0 || std::string(" \t\n,;:.()/+\"").find(text[at - 1]) != std::string::npos) return true;
    for (const std::string& w : wide)
      if (at >= w.size() && text.compare(at - w.size(), w.size(), w) == 0) return true;
    return false;
  };
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
    if (apart_before(at) && apart_after(at + name.size())) return true;
  return false;
}

class ManualKeys : public testing::TestWithParam<const char*> {};

TEST_P(ManualKeys, NamesEveryKeyOfTheDispatcherAndItsPcKey) {
  std::string error;
  const std::vector<Binding> keys = table_keys(&error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(keys.size(), 30u) << "the key table in dispatch.cpp looks empty";
  const std::string page = std::string("docs/man/") + GetParam();
  const std::string roff = read_file(std::string(QVL_SOURCE_DIR) + "/" + page);
  ASSERT_FALSE(roff.empty()) << page << " is missing";
  const std::string key_list = section(roff, "main-screen keys", true);
  const std::string mapping = section(roff, "keyboard mapping", false);
  ASSERT_FALSE(key_list.empty()) << page << " has no '.\\\" BEGIN main-screen keys' ... END section";
  ASSERT_FALSE(mapping.empty()) << page << " has no '.\\\" BEGIN keyboard mapping' ... END section";
  std::set<std::string> seen;
  for (const Binding& b : keys) {
    if (!seen.insert(b.name.pc98).second) continue;
    EXPECT_TRUE(names(key_list, b.name.pc98))
        << page << ": the key " << b.name.pc98 << " (" << b.token
        << " in dispatch.cpp's table) is not in the main-screen key list";
    if (!b.name.pc.empty()) {
      EXPECT_TRUE(names(mapping, b.name.pc))
          << page << ": the PC key " << b.name.pc << " of " << b.name.pc98 << " (" << b.token
          << ") is not in the keyboard mapping";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ManualKeys, testing::Values("qvl.1", "qvl.ja.1"),
                         [](const testing::TestParamInfo<const char*>& page) {
                           return std::string(page.param) == "qvl.1" ? std::string("English")
                                                                     : std::string("Japanese");
                         });

// The reader itself: a range is written out, a longer name does not
// count for a shorter one, and only tags count.
TEST(ManualKeysReader, ReadsRangesAndWholeNamesOnly) {
  const std::string text =
      section(".\\\" BEGIN k\n.TP\n.BR \"f\\(pc1\" \" \\(en \" \"f\\(pc10\" \", \" TAB\nT R\n.\\\" END k\n", "k", true);
  EXPECT_TRUE(names(text, "f·2"));
  EXPECT_TRUE(names(text, "f·10"));
  EXPECT_FALSE(names(text, "f·11"));
  EXPECT_FALSE(names(text, "T"));
  EXPECT_FALSE(names(text, "1"));
  EXPECT_TRUE(names(text, "TAB"));
  EXPECT_FALSE(names(text, "R"));  // under the tag, not in it
  EXPECT_TRUE(names(expand_ranges(line_text("Shift+F1 \\(en Shift+F10")), "Shift+F7"));
  EXPECT_FALSE(names(line_text("F10"), "F1"));
}

}  // namespace
