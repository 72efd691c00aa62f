// Shift JIS (CP932) <-> UTF-8, used only at the platform's edges: the
// terminal, host file names, and the program's own texts, which are
// written in the source as UTF-8 and turned into Shift JIS once.
#pragma once
#include <cstddef>
#include <string>

// Converts UTF-8 to CP932; characters without a CP932 form become '?'
// unless `ok` is given, in which case *ok is set to false instead.
std::string sjis_from_utf8(const char* utf8, size_t length, bool* ok = nullptr);
std::string sjis_from_utf8(const std::string& utf8, bool* ok = nullptr);
// Converts CP932 to UTF-8; bytes that are not valid CP932 become U+FFFD
// unless `ok` is given (then *ok is false).
std::string utf8_from_sjis(const char* sjis, size_t length, bool* ok = nullptr);
std::string utf8_from_sjis(const std::string& sjis, bool* ok = nullptr);

// A program text: a UTF-8 literal turned into Shift JIS on first use and
// kept for the life of the process.
#define SJ(literal) ([]() -> const char* { \
    static const std::string sj_text_ = sjis_from_utf8(literal); \
    return sj_text_.c_str(); }())
