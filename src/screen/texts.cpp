// The program's texts: one table, id beside text, in UTF-8 as a reader
// sees them, converted to Shift JIS in one pass on first use.
#include "screen/texts.h"

#include <iterator>
#include <string>

#include "platform/sjis.h"

namespace {

// One row of the table below. The lookups go by a row's position alone and never read the stored
// id; it is there so that texts_in_order can prove at compile time that position and id agree.
struct TextEntry {
  TextId id;
  // Points at a string literal, which lives as long as the program, so tx_utf8 can hand it out
  // without a copy.
  const char* utf8;
};

// Row n must hold the text of id n: TX_COPY is 2 and stands in the third row. TX_STANDARD_END
// takes no row of its own, because TX_YES has the same value, 10, and is the eleventh row. A new
// text therefore goes into the enum and into this table at the same place. When rewording a row
// with conversions such as %s or %2ld, keep their kind and order, since the code that fills them
// in relies on both.
constexpr TextEntry kTexts[] = {
    // ---- standard texts ---------------------------------------------------
    {TX_PRESS_ANY_KEY, "何かキーを押してほし～なぁ～。"},
    {TX_NO_MEMORY, "メモリ～が足りなぁ～い"},
    {TX_COPY, "コピー"},
    {TX_MOVE, "移動"},
    {TX_DELETE, "削除"},
    {TX_RESERVE, "確保"},
    {TX_FAILED, "失敗しました。"},
    {TX_COULD_NOT, "できませんでした。"},
    {TX_NOT_FOUND, "の場所がわかりませんでした。m(__)m"},
    {TX_TEMP_FILE_FAILED, "テンポラリーファイル制作に失敗しました。"},

    // ---- screen -----------------------------------------------------------
    {TX_YES, "Yes.いい"},
    {TX_NO, "No.だめ"},
    {TX_GO, "Go! やれ！"},
    {TX_NO_STOP, "No.やめてくれ～"},
    {TX_OK_BUTTON, " 了解 "},
    {TX_HISTORY_TITLE, " ﾋｽﾄﾘｰ "},
    {TX_HEAD_DATE, "日付"},
    {TX_HEAD_TIME, "時刻"},
    {TX_HEAD_ATTR, "属性"},
    {TX_NOT_IMPLEMENTED, "機能は未完成です。"},

    // ---- files ------------------------------------------------------------
    {TX_INVALID_DRIVE, "無効なドライブです。"},
    {TX_DRIVE_NOT_READY, "ドライブの準備ができてないよ～"},
    {TX_NO_FILES, "ファイルが無いよ～"},
    {TX_BAD_CHARS_IGNORED, "不適切な文字は無視しました。"},
    {TX_DIR_UNREADABLE, "読めないディレクトリです"},
    {TX_LINK_OUTSIDE, "ドライブ外へのリンクです"},

    // ---- tree -------------------------------------------------------------
    {TX_DEPTH_FORMAT, "Depth %d行,%d"},
    {TX_TREE_TOO_MANY, "ディレクトリが多すぎて、ツリーは途中までです。"},
    {TX_TREE_TOO_DEEP, "階層が深すぎて、ＤＯＳのパスに収まりません。"},
    {TX_TREE_FILE_BROKEN, "qvel.dirが壊れてるので、初期化します。"},
    {TX_TREE_FILE_UNWRITABLE, "qvel.dirが書けません。"},
    {TX_TREE_FILE_WRITTEN, "qvel.dirを書き込みました。"},
    {TX_STAT_SUBDIRS, "下層ディレクトリー数"},
    {TX_STAT_FILES, "総ファイル数"},
    {TX_STAT_BYTES, "総ファイルサイズ"},
    {TX_STAT_DISK, "総ディスクサイズ"},
    {TX_TREE_ROOT_REFUSED, "￥ は処理できないよ～。"},
    {TX_TREE_OP_COPY, "C こぴ～"},
    {TX_TREE_OP_MOVE, "M 移動　"},
    {TX_TREE_OP_DELETE, "D 削除"},
    {TX_TREE_OP_PACK, "P 圧縮　"},
    {TX_TREE_MENU_TITLE, "Tree"},
    {TX_TREE_MENU_SUBTITLE, "Ｔｒｅｅの操作"},
    {TX_TREE_PACK_COMMAND, "lha a -d1 %1n "},
    {TX_TREE_CURDIR_1, "おや～、カレントディレクトリーが"},
    {TX_TREE_CURDIR_2, "削除の対象になってますね～"},
    {TX_TREE_CURDIR_3, "本当に削除しちゃっていいですか？"},
    {TX_TREE_SUBDIRS_1, "下層ディレクトリーも削除します。"},
    {TX_TREE_SUBDIRS_2, "削除してもいいですか？"},
    {TX_TREE_FINAL_1, "最終確認！"},
    {TX_TREE_FINAL_2, "削除しちゃうよ～。"},
    {TX_TREE_DELETE_FAILED, "削除に失敗しました。"},
    {TX_TREE_LINK_FOUND, "リンクに変わったので中止します。"},

    // ---- dispatch ---------------------------------------------------------
    {TX_CURDIR_MOVED, "カレントディレクトリーを移動しました。"},
    // Ours: the drive list's status for a write-protected floppy.
    {TX_WRITE_PROTECT_STATUS, " ﾗｲﾄ ﾌﾟﾛﾃｸﾄ "},
    {TX_RESCAN_START, "再検索を開始します。"},
    {TX_MAKE_TREE_FAILED, "ツリー製作に失敗しました。"},
    {TX_SETTINGS_TITLE, " Qvel "},
    {TX_SETTINGS_SUBTITLE, "環境変更"},
    {TX_SET_FKEY, "F Function 0 桁"},
    {TX_SET_TAB, "T TAB 0 桁"},
    {TX_SET_ATTR, "A file Attr disp"},
    {TX_SET_RELOAD, "D qvel.def 再ロード"},
    {TX_SET_WIDE, "W tree Wide"},
    {TX_TAB_CHANGED, "0桁に変更しました。"},
    {TX_WIDE_TITLE, " Wide "},
    {TX_INFO_TITLE, " 【Infomation】 "},
    {TX_INFO_VERSION, "Qvel version %s"},
    {TX_INFO_CRT, "CRT %2d行 :"},
    {TX_INFO_30ROWS, "30行 BIOS"},
    {TX_INFO_HIRES, "Hi resolution"},
    {TX_INFO_NORMAL, "Normal mode"},
    {TX_INFO_DOS, "DOS version %d.%02d"},
    {TX_INFO_EMS, "EMS used:free %3d:%d"},
    {TX_UTIL_TITLE, " Utility "},
    {TX_UTIL_SUBTITLE, "Qvelのおまけ"},
    {TX_UTIL_CALC, "K 計算機能"},
    {TX_UTIL_DISKCOPY, "C ディスクコピー"},
    {TX_UTIL_FORMAT, "F ディスクフォーマット"},
    {TX_UTIL_DUMP, "D ディスクダンプ"},
    {TX_UTIL_FORMAT_NAME, "フォーマット"},
    {TX_UTIL_DUMP_NAME, "ダンプ"},
    {TX_BEEP_TITLE, " Beep "},
    {TX_MASK_TITLE, " dame mask "},
    {TX_HELP_1, "esc Qvelの終了        ←,→  窓の切り替え"},
    {TX_HELP_2, "(shift+)(CTRL+)↑,↓,up,down  カーソルの移動"},
    {TX_HELP_3, " L,D,1234567890-^  ドライブの変更"},
    {TX_HELP_4, " [A] Qvelの環境変更     [M] ﾃﾞｨﾚｸﾄﾘｰの制作"},
    {TX_HELP_5, " [W] Tree情報の書き込み [X] 外部コマンド実行"},
    {TX_HELP_6, " [F] ファイルの操作     [S] DOS Shell"},
    {TX_HELP_7, "→ 詳しくはマニュアルを読んでね。"},

    // ---- ems --------------------------------------------------------------
    {TX_EMS_FRAME_FAILED, "物理アドレスを取得に失敗しました。"},

    // ---- startup ----------------------------------------------------------
    {TX_EXIT_YES, "Y.いい。"},
    {TX_EXIT_NO, "N.だめ。"},
    {TX_EXIT_CHANGE, "Q.変更。"},
    {TX_EXIT_TITLE, "Qvelを終了します。"},
    {TX_TREE_INFO_BAD, "Tree情報に異常発見。"},
    {TX_MCB_BROKEN, "MCBが壊れてます。"},
    {TX_NO_LAUNCHER, "qvl.comが認識できませんでした。"},
    {TX_EXE_UNUSABLE, "qvl.exeが使用できません。\n"},
    {TX_NO_EMS, "ＥＭＳが無いよ～。\n"},
    {TX_EMS_OFF_MODE, "現在、ＥＭＳ使用しないモードです～。"},
    {TX_AMBIGUOUS_WIDE, "端末の曖昧幅文字が全角です。半角にしてね～。"},

    // ---- commands ---------------------------------------------------------
    {TX_EXECUTE_TITLE, " eXecute "},
    {TX_EXECUTE_PATH, " path="},
    {TX_EXECUTE_COMMAND, "command>"},
    {TX_SHELL_F10, "Shell   [f･10]を押すとQvelに戻ってきます。\n"},
    // Ours: a shell in which f·10 cannot be bound.
    {TX_SHELL_EXIT, "Shell   exit か CTRL+D でQvelに戻ってきます。\n"},
    {TX_NO_INTERPRETER, "command.comの場所が判りません。"},
    {TX_RUN_DAYS, "\n %ld日 %2ld時間 %2ld分 %2ld"},
    {TX_RUN_HOURS, "\n%2ld時間 %2ld分 %2ld"},
    {TX_RUN_MINUTES, "\n%2ld分 %2ld"},
    {TX_RUN_SECONDS, "\n%2ld"},
    {TX_RUN_CLOCK_WARNING,
     "\n\x1b[4;31m 警告！\x1b[33m\n\n\tシステムクロックが変更された可能性があります。\n"
     "\tぜひ、調べるようにして下さい。\x1b[37m\n %ld"},
    {TX_RUN_DONE, " 秒実行しました。 %s"},
    // Ours: a command that is refused or never started.
    {TX_COMMAND_TOO_LONG, "コマンドが長すぎます。(125文字まで)"},
    {TX_COMMAND_NOT_STARTED, "コマンドを起動できませんでした。"},
    {TX_DEF_TOO_LARGE, "qvel.defのサイズが大きいなぁ"},
    {TX_DEF_TOO_MANY, "定義が２００個を越えてます。"},
    {TX_COMMAND_MENU_TITLE, " command menu "},

    // ---- fileops ----------------------------------------------------------
    {TX_STOPPED, "やめちゃった。"},
    {TX_ORDER_QUESTION, "処理の順番は？"},
    {TX_ORDER_MARKS, "M  マーク順"},
    {TX_ORDER_LIST, "U  上から順"},
    {TX_OP_COPY, "C コピ～"},
    {TX_OP_MOVE, "M 移動"},
    {TX_OP_DELETE, "D 削除"},
    {TX_OP_TIME, "T 時刻の変更"},
    {TX_OP_ATTRIB, "A 属性の変更"},
    {TX_OP_PACK, "P 圧縮"},
    {TX_OP_EXECUTE, "x 実行"},
    {TX_OP_MENU_TITLE, " File "},
    {TX_OP_MENU_SUBTITLE, "ファイルの操作"},
    {TX_DELETE_CONFIRM, "削除しちゃうよ～"},
    {TX_READ_ONLY_FOUND, "リードオンリーファイルがあります。"},
    {TX_READ_ONLY_KEEP, "N  削除しない。"},
    {TX_READ_ONLY_DELETE, "D  削除する。"},
    {TX_READ_ONLY_TITLE, "Read Only file"},
    {TX_STAMP_PROMPT1, "マークファイルの時刻を"},
    {TX_STAMP_PROMPT2, "      指定して下さい。"},
    {TX_STAMP_DATE_FORMAT, "%4d年 %02d/%02d "},
    {TX_STAMP_TIME_FORMAT, "%2d:%02d:%02d"},
    {TX_ATTR_PROMPT1, "マークファイルの属性を"},
    {TX_ATTR_PROMPT2, "指定して下さい。"},
    {TX_ATTR_PRESET, " R H S A "},
    {TX_ARCHIVE_PROMPT, "書庫ファイル名を入力してね。"},
    {TX_PACK_COMMAND, "lha a"},

    // ---- copy -------------------------------------------------------------
    {TX_SAME_DIRECTORY, "同一ディレクトリーですよ～。^^;"},
    {TX_WRITE_PROTECTED, "ライトプロテクトです。"},
    {TX_OPEN_FAILED, "オープンに失敗。"},
    {TX_RENAME_FAILED, "renameに失敗しました。"},
    {TX_DISK_FULL, "空き容量が無いので中断するね。"},
    {TX_DONE_SUFFIX, "しちゃった。"},
    {TX_DIVIDE_BY_ZERO, "あ、０で割り算しちゃった～。"},
    {TX_BUFFER_LABEL, "BUFFER"},
    {TX_ELAPSED_LABEL, "経過時間"},
    {TX_EXPECTED_LABEL, "終了予定"},
    {TX_SAME_OVERWRITE_ALL, "U  ぜんぶ上書きだぁ！"},
    {TX_SAME_NEWER_ONLY, "A  新しいファイルのみ"},
    {TX_SAME_DECIDE_LATER, "L  あとで考える。：）"},
    {TX_SAME_SKIP_ALL, "N  同名は%sしない。"},
    {TX_SAME_TITLE, " 選択してね。"},
    {TX_SAME_COUNT, " 同名ファイル %d個。"},
    {TX_COMPARE_TITLE, " あとで考えるモード、比較情報 "},
    {TX_SOURCE_SUFFIX, "元"},
    {TX_DEST_SUFFIX, "先"},
    {TX_ASK_OVERWRITE, "U 上書きだぁ！"},
    {TX_ASK_RENAME, "R 名前の変更。"},
    {TX_ASK_SKIP, "N %sしない。"},
    {TX_WHICH_TITLE, " どっちを？ "},
    {TX_WHICH_SOURCE, "S %s元 "},
    {TX_WHICH_DEST, "D %s先 "},
    {TX_NEW_NAME_LABEL, "変更名"},
    {TX_MOVE_SOURCES_KEPT, "移動元を消せなかったファイルがあるよ。"},

    // ---- viewer -----------------------------------------------------------
    {TX_VIEW_TITLE, " Pim : file Zura systemⅣ"},
    {TX_VIEW_OPEN_FAILED, "オープン失敗！T^T"},
    {TX_VIEW_POSITION, "%lu/%lu"},
    // The file's place is filled in by the command runner (quoted).
    {TX_VIEW_HELP_1, "esc,return   ぴむ、終了"},
    {TX_VIEW_HELP_2, "↑,↓       画面の移動"},
    {TX_VIEW_HELP_3, "CTRL up,down  先頭,終端"},
    {TX_VIEW_HELP_4, "space         表示変更 1"},
    {TX_VIEW_HELP_5, "shift + _     表示変更 2"},

    // ---- utilities --------------------------------------------------------
    // directory jump, rename, volume label
    {TX_JUMP_TITLE, " directory jump "},
    {TX_NO_SUCH_DRIVE, "ドライブがありません。"},
    {TX_NAME_CHANGE_FAILED, "ファイル名変更に失敗しました。"},
    {TX_LABEL_DELETE, "ラベルを削除します。"},
    {TX_LABEL_CREATE, "ラベルを制作します。"},
    {TX_CALC_TITLE, " す～ぱぁー計算機能 "},
    {TX_CALC_PROMPT, "計算式を入力して下さい。"},
    {TX_CALC_ANSWER, "答 : "},
    {TX_CALC_STORED, "式を記憶しました。"},
    {TX_CALC_EQUALS_MISPLACED, "＝の位置が異常です。"},
    {TX_CALC_DIVIDE_BY_ZERO, "０で除算しました。"},
    {TX_CALC_NUMBER_ERROR, "文字数値変換にえらーが発生！"},
    {TX_CALC_NOT_OPERATOR, "非演算子です。"},
    {TX_CALC_IMPOSSIBLE, "計算不可能。"},
};

// Walks the rows at compile time and stops at the first whose id differs from its index. With the
// rows of TX_COPY and TX_MOVE swapped, i = 2 meets id 3 and the result is false. A row left out in
// the middle shows up the same way, because the rows after it move up by one, and so does a row
// entered twice, because its second copy comes one place too late.
constexpr bool texts_in_order() {
  // The bound is the number of rows present, not TX_COUNT, so a table that is too short is still
  // read only within its end and is left to the count test below.
  for (size_t i = 0; i < std::size(kTexts); i++)
    if (kTexts[i].id != i) return false;
  // Reached when the ids run 0, 1, 2 and so on without a gap. Rows missing at the very end don't
  // disturb that, so true alone doesn't mean that the table is complete.
  return true;
}
// Both halves are needed. Without the last row, TX_CALC_IMPOSSIBLE, the remaining rows would still
// be in order and only the count would differ. Together they let the lookups use an id directly as
// an index, with no search and no test for a missing row at run time; a mismatch stops the build.
static_assert(texts_in_order() && std::size(kTexts) == TX_COUNT,
              "every id has its text, in the order of the ids");

// Each text is converted when it is first used: a start shows a few
// dozen of them, and the conversion of all would cost more than the rest
// of the first frame's drawing.
const std::string& converted(int id) {
  // Static and of fixed size, so no string ever moves: the pointers that tx gives out point into
  // these strings and would dangle if the table could grow or drop entries.
  static std::string table[TX_COUNT];
  // A flag apart from the string, so that a text whose conversion comes out empty also counts as
  // done. Being static, the flags all start as false.
  static bool ready[TX_COUNT];
  // The id is used unchecked here; tx has tested its range before. The test and the filling below
  // take no lock, so two threads must not ask for the same text's first use at the same time.
  if (!ready[id]) {
    // Happens once per id. Assigning again later could move the characters and invalidate pointers
    // that callers already hold.
    table[id] = sjis_from_utf8(kTexts[id].utf8);
    // Set only after the string is stored: should the conversion throw, the flag stays false and
    // the next call tries again.
    ready[id] = true;
  }
  // Handed back by reference, since tx takes a pointer into the string; from a returned copy that
  // pointer would be dead as soon as tx returned.
  return table[id];
}

}  // namespace

// The result stays valid and unchanged for the rest of the run, and results for different ids
// don't share a buffer, so a caller can hold several at once, as build_exit_items does with its
// three. A caller that wants to alter a text copies it first.
const char* tx(int id) {
  // Tested before anything is indexed. The parameter is a plain int, so negative values can arrive
  // as well as TX_COUNT and above. The answer is an empty string and not a null pointer, so
  // callers can pass it straight on to string functions.
  if (id < 0 || id >= TX_COUNT) return "";
  return converted(id).c_str();
}

// Reads the constant table only: nothing is converted or stored, so it needs no earlier call and,
// unlike tx, has no first use to guard against other threads.
const char* tx_utf8(int id) {
  // The range test is repeated because this path indexes kTexts itself and doesn't pass through
  // tx.
  if (id < 0 || id >= TX_COUNT) return "";
  return kTexts[id].utf8;
}
