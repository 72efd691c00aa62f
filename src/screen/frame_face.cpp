// The status faces: written once in UTF-8, each beside its index, and
// turned into Shift JIS on first use.  The standard texts are the first
// entries of the text table.
#include <cstring>
#include <iterator>
#include <string>

#include "platform/sjis.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"

uint8_t face_index = FACE_NONE;

namespace {

struct IndexedText {
  int index;
  const char* utf8;
};

constexpr IndexedText kFaces[] = {
    {FACE_IDLE, " (^^)v  Qvelですぅ～。"},
    {FACE_SCANNING, "(p_-) 検索中ですぅ"},
    {FACE_WRITING, "φ(..) 書き込み中"},
    {FACE_FAILURE, " T^T ﾀﾞｧｰ"},
    {FACE_COPYING, " (p_･)φ  こぴ～中"},
    {FACE_MOVING, "φ(･_･)φ  移動中"},
    {FACE_DELETING, "φ(･_･)  削除中"},
    {FACE_QUIT, " (^^)/~~~ ばいばぁ～い"},
    {FACE_NOT_IMPLEMENTED, " (^^ゞ ﾎﾟﾘﾎﾟﾘ  ごめんね～"},
    {FACE_IGNORED, "_(-.-)_ 無視。"},
    {FACE_GRIN, " (^_ｰ)v  へへへ"},
    {FACE_LAST_WARNING, "(-｡-;) 知らないよ～"},
    {FACE_BORED, "(･_･)  暇だ～"},
    {FACE_SLEEPING, " m(__)m zzz"},
    {FACE_PUZZLED, "(･･;  わなんな～い？"},
    {FACE_TIRED, "(-｡-;) ふぅ～疲れた。"},
    {FACE_WHICH, " (･･?  どれ？"},
    {FACE_WRONG, " m(^^; ﾁｮｯﾄ､ﾁｶﾞｳｮ_"},
};


template <size_t N>
constexpr bool indexed_in_order(const IndexedText (&table)[N]) {
  for (size_t i = 0; i < N; i++)
    if (table[i].index != static_cast<int>(i)) return false;
  return true;
}
static_assert(indexed_in_order(kFaces) && std::size(kFaces) == FACE_COUNT);
static_assert(static_cast<int>(STANDARD_TEXT_COUNT) == static_cast<int>(TX_STANDARD_END));

// The Shift-JIS forms of a table, made once.
template <size_t N>
const char* sjis_entry(const IndexedText (&table)[N], int index) {
  static std::string converted[N];
  static bool ready = false;
  if (!ready) {
    for (size_t i = 0; i < N; i++) converted[i] = sjis_from_utf8(table[i].utf8);
    ready = true;
  }
  if (index < 0 || index >= static_cast<int>(N)) return "";
  return converted[index].c_str();
}

void forget_face() { face_index = FACE_NONE; }

// The screen layer calls this when the main screen is entered, so that the
// next face is drawn even if it is the one shown before.
[[maybe_unused]] const bool face_hook_installed = (face_reset_hook = forget_face, true);

}  // namespace

const char* face_text(int index) { return sjis_entry(kFaces, index); }

const char* standard_text(int index) {
  return index >= 0 && index < STANDARD_TEXT_COUNT ? tx(index) : "";
}

void show_face(int index) {
  face_index = static_cast<uint8_t>(index);
  const FrameLayout layout = frame_layout();
  const char* face = face_text(index);
  int length = frame_cut_length(face, FACE_COLUMNS - 1);
  char line[FACE_COLUMNS + 1];
  line[0] = ' ';
  std::memcpy(line + 1, face, length);
  std::memset(line + 1 + length, ' ', FACE_COLUMNS - 1 - length);
  line[FACE_COLUMNS] = '\0';
  put_text(layout.status_column, 0, line);
}
