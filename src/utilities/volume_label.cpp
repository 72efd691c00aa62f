// Volume labels: the edited text decides whether the drive's label is
// created, renamed or deleted, each with DOS's extended FCB functions on a
// volume-label entry.  The DOS layer keeps the label per drive.
#include "utilities/volume_label.h"

#include <cstring>

#include "files/names.h"
#include "platform/dos.h"
#include "screen/frame.h"
#include "screen/texts.h"
#include "startup/state.h"

namespace {

// What a label may not hold; blanks go too.
constexpr char LABEL_DROPPED[] = "\\/,+=|;:*?<>\"[] ";
static_assert(sizeof LABEL_DROPPED - 1 == 16);

LabelFcb label_fcb = {0xFF, {}, DOS_ATTR_VOLUME, 0, {'?', '?', '?', '?', '?', '?', '?', '?', '?', '?', '?'},
                      0, {}, {}, {}};
// Each call's own transfer area, as the FCB functions may write one.
uint8_t label_dta[128];

void copy_label(char* field, const char* label) {
  std::memset(field, ' ', LABEL_BYTES);
  std::memcpy(field, label, strnlen(label, LABEL_BYTES));
}

void fill(int drive, const char* label) {
  dos_set_dta(label_dta);
  label_fcb.drive = (uint8_t)(drive + 1);
  copy_label(label_fcb.name, label);
  label_fcb.after_name = 0;
}

// The first bytes of s, at most n, without half a double-byte character.
void cut_label(char* s, int n) {
  int i = 0;
  while (s[i]) {
    const int step = is_sjis_pair((uint8_t)s[i], (uint8_t)s[i + 1]) ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  s[i] = 0;
}

}  // namespace

int label_create(int drive, const char* label) {
  fill(drive, label);
  return dos_fcb_create(reinterpret_cast<uint8_t*>(&label_fcb));
}

int label_rename(int drive, const char* old_label, const char* new_label) {
  fill(drive, old_label);
  copy_label(label_fcb.new_name, new_label);
  label_fcb.zero_35[0] = 0;
  return dos_fcb_rename(reinterpret_cast<uint8_t*>(&label_fcb));
}

int label_delete(int drive, const char* label) {
  fill(drive, label);
  return dos_fcb_delete(reinterpret_cast<uint8_t*>(&label_fcb));
}

int change_volume_label() {
  filter_chars(command_line, LABEL_DROPPED, FILTER_DROP | FILTER_KEEP_DOUBLE);
  cut_label(command_line, LABEL_BYTES);
  const int drive = pane_drive[pane_active()] % DRIVE_LETTERS;
  const char* remembered = drive_label[drive];
  if (command_line[0] == 0) {
    info_box(tx(TX_LABEL_DELETE));
    if (remembered[0] == 0) return 0;
    label_delete(drive, remembered);
    return 1;
  }
  if (remembered[0] == 0) {
    info_box(tx(TX_LABEL_CREATE));
    label_create(drive, command_line);
    return 1;
  }
  if (std::strcmp(command_line, remembered) == 0) return 0;
  label_rename(drive, remembered, command_line);
  return 1;
}
