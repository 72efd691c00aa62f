// The default QVEL.DEF, in the definition-file language and read by the
// same loader as the user's own.  Its commands are ordinary Linux tools
// run by the shell; the file names in them are placeholders, which the
// command runner turns into the real host names.
#include "commands/default_definitions.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/drives.h"
#include "platform/sjis.h"

namespace {

// "@H" and "@Q" stand for the drive letters of the home directory and of
// Qvel's own directory; a line with a letter that does not exist is left
// out.
const char kDefaultDefinitions[] =
    "QVEL.DEF  Qvel の定義ファイル\n"
    ";\n"
    "; Qvel は起動のときにこのファイルを読みます。\n"
    "; 書き換えたら、Qvel を起動し直してください。\n"
    "; 行の頭が英字・数字・'*'・'.'・'+' の行が定義で、それ以外の行（空白や ';'、\n"
    "; 日本語で始まる行、空行）は注釈です。\n"
    "; 一行は 79 文字まで、定義は 200 行までです。\n"
    "; '*' と大文字一つの行が節の始まりで、\"*E\" でファイルが終わります。\n"
    ";\n"
    "; 何かを実行する定義は  キー  オプション文字  \"コマンド\"  \"表示名\"  の形です。\n"
    "; オプション文字:\n"
    ";   W  実行のあと時間を表示してキーを待つ  N  実行のあとカーソルを下へ\n"
    ";   L  実行せずに eXecute で編集する       M  メモリー内で実行する\n"
    ";   C  実行中もカーソルを消したまま        F  キー表示の行を消したまま\n"
    "; コマンドの中の置き換え:\n"
    ";   %F  カーソルのファイル   %FN  その拡張子なしの名前   %FE  その拡張子\n"
    ";   %1  このペインのディレクトリー   %2  反対側のペインのディレクトリー\n"
    ";   %C  eXecute で編集するときのカーソル位置   %%  % そのもの\n"
    "; コマンドはシェルが実行します。$VISUAL、$EDITOR、$PAGER は環境変数です。\n"
    "\n"
    "; ---- 設定 ----\n"
    "*S\n"
    "; FGW: ファンクションキー表示の幅（5 か 6）\n"
    "FGW5\n"
    "; TW: ツリーの字下げ（0〜5）\n"
    "TW1\n"
    "; Be: ビープ（0 で鳴らさない）\n"
    "Be1\n"
    "; ScSa: キーに触らないで何分たったら実行するか（0 でしない）とそのコマンド\n"
    "ScSa0 \"\"\n"
    "; ED: SHIFT+RETURN で印を付けたファイルを開くエディター（空白は取り除かれます）\n"
    "ED \"${VISUAL:-${EDITOR:-vi}}\"\n"
    "; Aexe: 起動したとき一度だけ実行   Eexe: Y か Q で終了するとき実行\n"
    "Aexe \"\"\n"
    "Eexe \"\"\n"
    "; Copy_EMS: 1 で EMS もコピーのバッファーに使う\n"
    "Copy_EMS1\n"
    "; T4: タブ幅 4 で表示する拡張子\n"
    "T4 \".C.H.CPP.PY\"\n"
    "\n"
    "; ---- 拡張子の色 ----\n"
    "; C の次の数字が色: 1 青  2 赤  3 紫  4 緑  5 水色  6 黄  7 白\n"
    "*C\n"
    "; 実行できるもの\n"
    "C6 \".SH.EXE.COM.BAT.PY.PL\"\n"
    "; アーカイブ\n"
    "C3 \".ZIP.LZH.GZ.TGZ.TAR.XZ.BZ2.7Z\"\n"
    "; ソース\n"
    "C4 \".C.H.CPP.HPP.CC.JS.TS.RS.GO\"\n"
    "; 画像\n"
    "C5 \".PNG.JPG.JPE.GIF.BMP.SVG.WEB\"\n"
    "\n"
    "; ---- ファンクションキー ----\n"
    "; F01〜F10 が f･1〜f･10、F11〜F20 が SHIFT、F21〜F30 が CTRL と一緒。\n"
    "; 二つ目の \"\" が表示名です。\n"
    "*F\n"
    "F01 \"${VISUAL:-${EDITOR:-vi}} %F\" \"edit\"\n"
    "F02 \"${PAGER:-less} %F\" \"view\"\n"
    "F03 W \"make\" \"make\"\n"
    "F04 W \"git status\" \"git\"\n"
    "F05 \"tar tvf %F | ${PAGER:-less}\" \"tar\"\n"
    "F06 W \"ls -l\" \"ls\"\n"
    "F07 W \"df -h .\" \"df\"\n"
    "F11 L \"%C %F\" \"exec\"\n"
    "F13 W \"make clean\" \"clean\"\n"
    "F14 \"git log --stat | ${PAGER:-less}\" \"log\"\n"
    "F15 \"unzip -l %F | ${PAGER:-less}\" \"unzip\"\n"
    "\n"
    "; ---- コマンドメニュー（XFER）----\n"
    "; 行の頭の一字がそのキーです。\n"
    "*M\n"
    "e   \"${VISUAL:-${EDITOR:-vi}} %F\" \"エディターで開く\"\n"
    "v   \"${PAGER:-less} %F\" \"ページャーで見る\"\n"
    "m W \"make\" \"make\"\n"
    "g W \"git status\" \"git status\"\n"
    "d   \"git diff | ${PAGER:-less}\" \"git diff\"\n"
    "t   \"tar tvf %F | ${PAGER:-less}\" \"アーカイブの中身\"\n"
    "l W \"ls -la\" \"詳しい一覧\"\n"
    "u W \"du -sh .\" \"ディレクトリーの容量\"\n"
    "\n"
    "; ---- 拡張子ごとのプログラム ----\n"
    "; '.' の行は RETURN、'+' の行は SHIFT+RETURN で実行します。\n"
    "; 同じ拡張子の行は順に全部実行します。\n"
    "*X\n"
    ".TXT \"${VISUAL:-${EDITOR:-vi}} %F\"\n"
    ".MD  \"${VISUAL:-${EDITOR:-vi}} %F\"\n"
    ".C   \"${VISUAL:-${EDITOR:-vi}} %F\"\n"
    ".H   \"${VISUAL:-${EDITOR:-vi}} %F\"\n"
    ".CPP \"${VISUAL:-${EDITOR:-vi}} %F\"\n"
    ".LZH \"lha l %F | ${PAGER:-less}\"\n"
    ".TAR \"tar tvf %F | ${PAGER:-less}\"\n"
    ".GZ  \"(tar tvf %F || gzip -l %F) 2>&1 | ${PAGER:-less}\"\n"
    ".ZIP \"unzip -l %F | ${PAGER:-less}\"\n"
    "+TXT \"${PAGER:-less} %F\"\n"
    "+MD  \"${PAGER:-less} %F\"\n"
    "\n"
    "; ---- ディレクトリージャンプ（NFER）----\n"
    "*J\n"
    "h \"@H:\\\" \"ホーム\"\n"
    "q \"@Q:\\\" \"Qvel の設定\"\n"
    "*E\n";

// The drive of a host directory when it is a drive's root, else 0.
char root_letter(const char* host_dir) {
  if (!host_dir || !*host_dir) return 0;
  const char* rest = nullptr;
  const int drive = drive_of_host_path(host_dir, &rest);
  if (drive < 0 || !rest || *rest) return 0;
  return (char)('A' + drive);
}

}  // namespace

std::string default_definitions_text(char home_letter, char config_letter) {
  std::string text;
  std::string line;
  for (const char* p = kDefaultDefinitions; *p; p++) {
    if (*p != '\n') {
      line += *p;
      continue;
    }
    bool keep = true;
    for (size_t at; (at = line.find('@')) != std::string::npos && keep;) {
      const char letter = line[at + 1] == 'H' ? home_letter : config_letter;
      if (!letter) keep = false;
      else line.replace(at, 2, 1, letter);
    }
    if (keep) text += line + "\r\n";
    line.clear();
  }
  return sjis_from_utf8(text);
}

namespace {

int write_whole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  return done == text.size();
}

}  // namespace

int write_default_definitions_text(const char* host_dir, const std::string& text) {
  std::string path = std::string(host_dir) + "/QVEL.DEF";
  // Written unnamed and named only once whole, so that a start killed or
  // a disk filled meanwhile leaves no half file to be read ever after;
  // linking never replaces a file that is there.
  int fd = open(host_dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    int ok = write_whole(fd, text);
    if (ok) {
      char proc[64];
      snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
      ok = linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ||
           (errno != EEXIST && linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0);
    }
    close(fd);
    return ok;
  }
  // Without unnamed files: made under its name, and taken away on failure.
  fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  int ok = write_whole(fd, text);
  if (close(fd) != 0) ok = 0;
  if (!ok) unlink(path.c_str());
  return ok;
}

int write_default_definitions(const char* host_dir) {
  const char home = root_letter(getenv("HOME"));
  const char config = root_letter(drive_host_root(drive_program_drive()));
  return write_default_definitions_text(host_dir, default_definitions_text(home, config));
}
