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
  command_line[0] = 0;
  if (!archive[0]) {
    remove_response_file();
    return;
  }
  // The archive and the list are words of ours, added after the command's
  // expansion: whatever the typed name or the runtime path hold ('%',
  // blanks, quotes, kanji), sh gets each as one argument.  An existing
  // archive is the host file its DOS name stands for.
  char full[sizeof fileop.source_dir + COMMAND_LINE_BYTES + 2];
  std::snprintf(full, sizeof full, "%s\\%s", fileop.source_dir, archive);
  char host[1024];
  std::string archive_host = utf8_from_sjis(archive);
  if (dos_host_path(full, host, sizeof host) == DOS_OK) {
    const char* slash = std::strrchr(host, '/');
    archive_host = slash ? slash + 1 : host;
  }
  // Never read as one of the archiver's options.
  if (archive_host[0] == '-') archive_host = "./" + archive_host;
  const std::string list_host = "@" + std::string(state_block->temp_dir) + RESPONSE_FILE_NAME;
  const std::string list_dos = sjis_from_utf8(list_host);
  command_clear_words();
  std::snprintf(command_line, sizeof command_line, "%s", tx(TX_PACK_COMMAND));
  if (!command_add_word(archive, archive_host.c_str()) || !command_add_word(list_dos.c_str(), list_host.c_str())) {
    command_clear_words();
    command_line[0] = 0;
    error_box(tx(TX_TEMP_FILE_FAILED));
    remove_response_file();
    return;
  }
  state_block->exec_flags = EXEC_C | EXEC_F;
  fileops_command_runner();
  command_clear_words();
  after_command();
  remove_response_file();
}
