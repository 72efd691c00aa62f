// Packing the marked files: the name list (host names, relative to the
// directory the archiver runs in), the response file in the private
// runtime directory, the archive name and the archiver's command.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "fileops/fileops.h"
#include "fileops/fileops_internal.h"
#include "files/names.h"
#include "platform/runtime_file.h"
#include "platform/sjis.h"
#include "screen/editor.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "startup/state.h"

namespace {

// The longest command the command execution takes, once expanded.
constexpr int PACK_COMMAND_MAX = 125;

// A word for sh in single quotes ('\'' for a quote inside), with every '%'
// doubled so that the command execution's placeholders leave it alone.
// 0 when it does not fit.
int quote_word(const char* word, char* out, size_t size) {
  size_t n = 0;
  auto put = [&](const char* s) {
    for (; *s; s++) {
      if (n + 1 >= size) return false;
      out[n++] = *s;
    }
    return true;
  };
  if (!put("'")) return 0;
  for (size_t i = 0; word[i]; i++) {
    const uint8_t b = static_cast<uint8_t>(word[i]);
    if (is_sjis_lead(b) && word[i + 1]) {
      const char pair[3] = {word[i], word[i + 1], 0};
      if (!put(pair)) return 0;
      i++;
    } else if (b == '\'') {
      if (!put("'\\''")) return 0;
    } else if (b == '%') {
      if (!put("%%")) return 0;
    } else {
      const char one[2] = {word[i], 0};
      if (!put(one)) return 0;
    }
  }
  if (!put("'")) return 0;
  out[n] = 0;
  return 1;
}

void remove_response_file() {
  runtime_file_remove(state_block->temp_dir, RESPONSE_FILE_NAME);
  state_block->temp_dir[0] = 0;
}

}  // namespace

void pack_prepare() {
  fileop.list_length = 0;
  fileop.list_refused = 0;
  work_buf[0] = 0;
}

void pack_file(int index) {
  (void)index;
  if (fileop.list_refused) return;
  char host[1024];
  if (dos_host_path(fileop.source_path, host, sizeof host) != DOS_OK) {
    fileop.list_refused = 1;
    return;
  }
  const char* slash = std::strrchr(host, '/');
  const char* name = slash ? slash + 1 : host;
  const size_t length = std::strlen(name);
  // One line per name: a name holding a line end would become two.
  if (length == 0 || std::strpbrk(name, "\r\n") || fileop.list_length + length + 3 > (size_t)WORK_BUF_BYTES) {
    fileop.list_refused = 1;
    return;
  }
  std::memcpy(work_buf + fileop.list_length, name, length);
  fileop.list_length += length;
  work_buf[fileop.list_length++] = '\r';
  work_buf[fileop.list_length++] = '\n';
  work_buf[fileop.list_length] = 0;
}

void pack_finish() {
  const int y = screen_rows / 2;
  state_block->temp_dir[0] = 0;
  if (fileop.list_refused ||
      runtime_file_write(RESPONSE_FILE_NAME, work_buf, fileop.list_length, state_block->temp_dir,
                         sizeof state_block->temp_dir) != 0) {
    error_box(tx(TX_TEMP_FILE_FAILED));
    remove_response_file();
    return;
  }
  // The response path as the command's text: Shift JIS, and only when it
  // comes back as the same host path.
  const std::string host_path = std::string(state_block->temp_dir) + RESPONSE_FILE_NAME;
  bool sjis_ok = true;
  const std::string response = sjis_from_utf8(host_path, &sjis_ok);
  char quoted_response[COMMAND_LINE_BYTES];
  if (!sjis_ok || utf8_from_sjis(response) != host_path ||
      !quote_word(response.c_str(), quoted_response, sizeof quoted_response)) {
    error_box(tx(TX_TEMP_FILE_FAILED));
    remove_response_file();
    return;
  }
  draw_box(35, y, 60, y + 3, BOX_ROUND | BOX_CLEAR);
  put_text(36, y + 1, tx(TX_ARCHIVE_PROMPT));
  command_line[0] = 0;
  const int r = edit_line(38, y + 2, 0, 20, 20, EDIT_BRACKETS, ATTR_WHITE_UNDERLINE);
  if (r <= 0 || command_line[0] == 0) {
    command_line[0] = 0;
    remove_response_file();
    return;
  }
  validate_file_name(command_line);
  char archive[COMMAND_LINE_BYTES];
  std::snprintf(archive, sizeof archive, "%s", command_line);
  char quoted_archive[COMMAND_LINE_BYTES];
  const int n = archive[0] && quote_word(archive, quoted_archive, sizeof quoted_archive)
                    ? std::snprintf(path_buf, sizeof path_buf, tx(TX_PACK_COMMAND), quoted_archive, quoted_response)
                    : -1;
  if (n <= 0 || n > PACK_COMMAND_MAX) {
    command_line[0] = 0;
    error_box(tx(TX_TEMP_FILE_FAILED));
    remove_response_file();
    return;
  }
  std::snprintf(command_line, sizeof command_line, "%s", path_buf);
  state_block->exec_flags = EXEC_C | EXEC_F;
  fileops_command_runner();
  after_command();
  remove_response_file();
}
