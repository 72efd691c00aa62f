// QVEL.DEF as a user may write it: any bytes.  The loader and every
// lookup over the table it leaves must stay inside their entries, and
// what they hand on must be well formed: commands without a line end,
// labels of the label width, colour extensions of 1 to 3 characters.
#include <cstdint>
#include <cstring>

#include "commands/commands.h"
#include "files/filewin.h"
#include "fuzz_common.h"
#include "screen/screen.h"
#include "utilities/jump.h"

namespace {

void check_text(const char* text, const char* what) {
  const size_t n = strnlen(text, COMMAND_LINE_BYTES);
  if (n >= (size_t)DEF_LINE_BYTES) fuzz::fail(what, (int)n);
  if (memchr(text, '\r', n) || memchr(text, '\n', n)) fuzz::fail("line end in a quoted text", 0);
}

void check_entry() {
  check_text(command_line, "command longer than its line");
  check_text(aux_text, "second text longer than its line");
  if (state_block->exec_flags & ~0x3F) fuzz::fail("unknown option bit", state_block->exec_flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup_once();
  if (size > (size_t)DEF_FILE_MAX) return 0;
  const int r = def_parse(reinterpret_cast<const char*>(data), (int)size);
  if (r & ~(DEF_LOADED | DEF_TOO_MANY)) fuzz::fail("parse result", r);
  for (int i = 0; i < DEF_LINES; i++) {
    const char* line = def_table + i * DEF_LINE_BYTES;
    if (r == 0 && line[0]) fuzz::fail("a refused file left lines", i);
    if (memchr(line, '\t', DEF_LINE_BYTES)) fuzz::fail("tab kept", i);
  }
  def_apply();
  const int width = state_block->fkey_label_width;
  if (width != 5 && width != 6) fuzz::fail("label width", width);
  if (state_block->tree_width > 5) fuzz::fail("tree width", state_block->tree_width);
  if (idle_minutes > 9) fuzz::fail("idle minutes", idle_minutes);
  check_text(idle_command, "idle command longer than its line");
  for (int i = 0; i < FKEY_LABELS; i++)
    if (strlen(fkey_labels[i]) > (size_t)width) fuzz::fail("label wider than the width", i);
  for (int i = 0; i < EXT_COLOUR_CAPACITY && ext_colour_table[i].ext[0]; i++) {
    const char* e = ext_colour_table[i].ext;
    const size_t n = strnlen(e, 4);
    if (n < 1 || n > 3 || strchr(e, '.') || strchr(e, ' ')) fuzz::fail("colour extension", i);
    char upper[4] = {};
    memcpy(upper, e, n);
    str_to_upper(upper);
    if (ext_colour_lookup(upper) == 0) fuzz::fail("colour entry not found by its name", i);
  }
  for (int letter : {(int)'S', (int)'M', (int)'C', (int)'F', (int)'X', (int)'J', (int)'E', (int)'e', 0, 0xFF}) {
    const int s = find_def_section(letter);
    if (s < 0 || s > DEF_LINES) fuzz::fail("section index", letter);
  }
  for (const char* name : {"FGW", "TW", "ScSa", "Be", "Aexe", "Eexe", "ED", "Copy_EMS", "T4"}) {
    const char* line = def_setting_line(name);
    if (line && (line < def_table || line >= def_table + DEF_TABLE_BYTES)) fuzz::fail("setting", 0);
    if (line) {
      parse_def_entry(line, (int)strlen(name));
      check_entry();
    }
    const int index = find_setting(name);
    if (index < 0 || index >= DEF_LINES) fuzz::fail("setting index", index);
  }
  // Every line at every column, as any caller could read it.
  // Every stored line at the columns the readers use, and at its end.
  for (int i = 0; i < DEF_LINES && def_table[i * DEF_LINE_BYTES]; i++)
    for (int column : {1, 2, 3, 4, 5, DEF_LINE_BYTES - 1}) {
      parse_def_entry(def_table + i * DEF_LINE_BYTES, column);
      check_entry();
    }
  // Associations: positions rise and the search ends.
  static const char* const extensions[] = {"TXT", "C  ", "CPP", "GZ ", "   ", "\x82\xa0 "};
  for (const char* ext : extensions)
    for (int shift = 0; shift < 2; shift++) {
      int position = 0, runs = 0;
      for (;;) {
        const int next = find_association_ext(ext, position, shift);
        check_entry();
        if (!next) break;
        if (next <= position || ++runs > DEF_LINES) fuzz::fail("association position", next);
        position = next;
      }
    }
  uint8_t lines[MENU_ITEMS_MAX];
  const int items = command_menu_items(reinterpret_cast<char*>(work_buf), lines);
  if (items < 0 || items > MENU_ITEMS_MAX) fuzz::fail("menu items", items);
  for (int i = 0; i < items; i++) {
    const char* item = reinterpret_cast<const char*>(work_buf) + i * MENU_ITEM_BYTES;
    if (!memchr(item, 0, MENU_ITEM_BYTES)) fuzz::fail("menu item without terminator", i);
    if (lines[i] >= DEF_LINES || (i && lines[i] <= lines[i - 1])) fuzz::fail("menu line", i);
  }
  // The jump list: both quoted texts of every line of its section, into
  // buffers of several sizes, ended and within them.
  for (int i = jump_section(); i > 0 && i < DEF_LINES && def_table[i * DEF_LINE_BYTES] != '*'; i++)
    for (int which = 0; which < 2; which++)
      for (int room : {1, 2, 8, DEF_LINE_BYTES + 1}) {
        char out[DEF_LINE_BYTES + 2];
        memset(out, 'x', sizeof out);
        jump_quoted_text(def_table + i * DEF_LINE_BYTES, which, out, room);
        if (!memchr(out, 0, (size_t)room)) fuzz::fail("jump text without terminator", i);
        if (out[room] != 'x') fuzz::fail("jump text past its buffer", i);
      }
  key_shift = (uint16_t)(size & 0x11);
  draw_fkey_labels(FKEY_FORCE);
  return 0;
}
