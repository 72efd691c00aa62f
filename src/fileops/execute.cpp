// Execute: the commands the definition file associates with each marked
// file, each run in memory and followed by the after-command refresh.
#include <cstring>

#include "commands/commands.h"
#include "fileops/fileops.h"
#include "fileops/fileops_internal.h"
#include "files/filetable.h"
#include "startup/state.h"

namespace {

// %F, %FN and %FE (any case) stand for the file being processed, whatever
// window has the focus; %% is passed on for the command execution.  DOS
// names hold no '%', so nothing put in is taken for a placeholder again.
void expand_file(char* text, const char* name) {
  char out[COMMAND_LINE_BYTES];
  const char* dot = std::strchr(name, '.');
  const size_t base = dot ? (size_t)(dot - name) : std::strlen(name);
  const char* ext = dot ? dot + 1 : "";
  size_t n = 0;
  auto put = [&](const char* s, size_t len) {
    for (size_t i = 0; i < len && n + 1 < sizeof out; i++) out[n++] = s[i];
  };
  for (size_t i = 0; text[i] && i < COMMAND_LINE_BYTES; i++) {
    if (text[i] != '%') {
      put(text + i, 1);
      continue;
    }
    const char next = text[i + 1];
    if (next == '%') {
      put("%%", 2);
      i++;
    } else if (next == 'F' || next == 'f') {
      const char kind = text[i + 2];
      if (kind == 'N' || kind == 'n') {
        put(name, base);
        i += 2;
      } else if (kind == 'E' || kind == 'e') {
        put(ext, std::strlen(ext));
        i += 2;
      } else {
        put(name, std::strlen(name));
        i++;
      }
    } else {
      put(text + i, 1);
    }
  }
  out[n] = 0;
  std::memcpy(text, out, n + 1);
}

}  // namespace

int execute_file(int index) {
  const int pane = fileop.pane;
  char name[13];
  std::memcpy(name, fileop.name, sizeof name);
  int skip = 0;
  while (index >= 0 && fileops_association_hook) {
    const int position = fileops_association_hook(pane, index, skip, 0);
    if (position <= 0) break;
    skip = position;
    expand_file(command_line, name);
    state_block->exec_flags |= EXEC_M;
    fileops_command_runner();
    after_command();
    index = find_entry_name(pane, name);
  }
  command_line[0] = 0;
  return index;
}
