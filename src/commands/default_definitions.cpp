// The default QVEL.DEF, in the definition-file language and read by the
// same loader as the user's own.  Its commands are ordinary Linux tools.
#include "commands/default_definitions.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/sjis.h"

namespace {

const char kDefaultDefinitions[] =
    "QVEL.DEF  Qvel の定義ファイル（Linux 用の初期値）\n"
    "; 行頭が英数字、'*'、'.'、'+' でない行は注釈です。\n"
    "; 設定\n"
    "*S\n"
    "FGW5\n"
    "TW1\n"
    "Be1\n"
    "ScSa0\n"
    "ED \"vi\"\n"
    "; 拡張子の色（C の次の数字: 1 青 2 赤 3 紫 4 緑 5 水色 6 黄 7 白）\n"
    "*C\n"
    "C6 \".SH.PY.PL\"\n"
    "C5 \".TXT.MD.DOC\"\n"
    "C4 \".C.CPP.H\"\n"
    "C3 \".ZIP.LZH.GZ.TGZ.XZ\"\n"
    "; ファンクションキー（F01〜F10、SHIFT は F11〜、CTRL は F21〜）\n"
    "*F\n"
    "F01 W \"ls -l\" \"ls -l\"\n"
    "F02 W \"df -h .\" \"df\"\n"
    "; コマンドメニュー（XFER）\n"
    "*M\n"
    "a W \"ls -la\" \"詳しい一覧\"\n"
    "d W \"du -sh .\" \"ディレクトリの容量\"\n"
    "; 拡張子ごとのプログラム（RETURN、SHIFT+RETURN は '+'）\n"
    "*X\n"
    ".TXT \"less %F\"\n"
    ".MD \"less %F\"\n"
    "; ディレクトリージャンプ\n"
    "*J\n"
    "*E\n";

}  // namespace

int write_default_definitions(const char* host_dir) {
  std::string text;
  for (const char* p = kDefaultDefinitions; *p; p++) {
    if (*p == '\n') text += '\r';
    text += *p;
  }
  text = sjis_from_utf8(text);
  std::string path = std::string(host_dir) + "/QVEL.DEF";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  int ok = close(fd) == 0 && done == text.size();
  if (!ok) unlink(path.c_str());
  return ok;
}
