// The console's key strings while the line editor runs: each function key
// and editing key types one control code, so the editor can tell them
// apart in the DOS input stream.
#include "platform/console.h"
#include "screen/editor.h"
#include "screen/screen.h"

static char saved_keys[FKEY_ALL_BYTES];
static bool keys_saved = false;

constexpr int FKEY_LAST_FUNCTION = 0x14;  // SHIFT+f10
constexpr int FKEY_ROLL_UP = 0x15;        // then ROLL DOWN .. SHIFT+HOME/CLR

void editor_keys_redefine() {
  int set = hires_mode ? 0xFF : 0;
  if (!keys_saved) fkey_get(set, saved_keys);
  keys_saved = true;
  for (int which = 1; which <= FKEY_LAST_FUNCTION; which++) fkey_set(which, "\x01");
  for (int which = FKEY_ROLL_UP; which <= FKEY_COUNT; which++) {
    char code[2] = {static_cast<char>(0x02 + which - FKEY_ROLL_UP), 0};
    fkey_set(which, code);
  }
}

void editor_keys_restore() {
  if (!keys_saved) return;
  fkey_set(hires_mode ? 0xFF : 0, saved_keys);
  keys_saved = false;
}
