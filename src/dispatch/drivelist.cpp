// Drives: what the program knows about a drive besides its tree (device
// name, volume label, the error state the critical-error handler records)
// and the two ways of moving a pane to another drive.  Because the handler
// only records and lets DOS go on, probing an empty floppy drive never
// stops the screen with a DOS prompt.
#include "dispatch/drivelist.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dispatch/mainscreen.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/sjis.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treefile.h"
#include "tree/treewin.h"
#include "screen/texts.h"

namespace {

constexpr int ITEM_STRIDE = 50;
constexpr int LIST_X = 17, LIST_Y = 3;
// Rows the list needs beyond its items: the top border above LIST_Y (the
// subtitle row) and the bottom border.
constexpr int LIST_ROWS_EXTRA = LIST_Y + 2;

struct DeviceClass {
  uint8_t device_class;  // code / 16
  const char* format;
  int unit_base;         // the number shown is unit + unit_base
};
const DeviceClass device_classes[] = {
    {7, "640K FDD #%-2d", 1},
    {8, "SASI HDD #%-2d", 1},
    {9, "  1M FDD #%-2d", 1},
    {10, "SCSI HDD #%-2d", 1},
    {14, "RAM DISK #%-2d", 0},
};

// The status column, keyed by drive_state.
struct DriveStatus {
  uint8_t state;
  uint8_t attr;
  const char* utf8;
};
const DriveStatus drive_statuses[] = {
    {1, ATTR_RED, " 無効な装置 "},
    {2, ATTR_CYAN, " not ready  "},
    {6, ATTR_RED, " Seek error "},
    {7, ATTR_WHITE, " ｼﾗﾅｲ ﾒﾃﾞｨｱ "},
};
constexpr int STATUS_COUNT = sizeof drive_statuses / sizeof drive_statuses[0];
const char* status_text(int i) {
  static std::string sjis[STATUS_COUNT];
  if (sjis[i].empty()) sjis[i] = sjis_from_utf8(drive_statuses[i].utf8);
  return sjis[i].c_str();
}

char item_buffer[DRIVE_LETTERS * ITEM_STRIDE];

uint8_t device_code(int drive) { return drive < 16 ? drive_daua[drive] : 0; }

// The status text and item attribute of a probed drive.
const char* drive_status(int drive, uint8_t* attr) {
  const uint8_t state = drive_state[drive];
  for (int i = 0; i < STATUS_COUNT; ++i) {
    if (drive_statuses[i].state == state) {
      *attr = drive_statuses[i].attr;
      return status_text(i);
    }
  }
  *attr = ATTR_WHITE;
  const uint8_t code = device_code(drive);
  // State 0 is the write protection probe_drive itself sensed on a floppy:
  // shown as such rather than as a blank column.
  if (state == 0 || (drive < 16 && code >> 4 == 2 && floppy_sense(code) == 2))
    return tx(TX_WRITE_PROTECT_STATUS);
  return "            ";
}

void build_item(char* item, int drive) {
  const char* device = drive_device_name(drive);
  probe_drive(drive);
  uint8_t attr = ATTR_WHITE;
  const char* status = drive_status(drive, &attr);
  item[0] = (char)attr;
  std::snprintf(item + 1, ITEM_STRIDE - 1, "%c: %s[%-11s] %s", 'A' + drive, device,
                drive_label[drive], status);
}

// The drive change both ways share: the old drive's directory is
// remembered, the pane's path follows the new drive.
void enter_drive(int pane, int drive) {
  pane_ready[pane] = 1;
  read_disk_free(drive);
  remember_drive_dir(pane);
  pane_drive[pane] = drive;
  if (pane_drive[0] != pane_drive[1])
    read_drive_cwd(pane, state_block->pane_path[pane]);
  else
    std::memcpy(state_block->pane_path[pane], state_block->pane_path[1 - pane],
                PANE_PATH_BYTES);
}

// Focus to the tree, cursor on the remembered directory, its files read
// (the caller redraws).
void open_drive_view(int pane) {
  state_block->file_focus = 0;
  file_home(pane);
  restore_drive_dir(pane);
  main_screen_refresh(pane, tree_cursor_node(pane), REFRESH_FILES | REFRESH_NO_REDRAW);
}

// Asks before the pane's own drive is scanned again; 1 for Go.
int ask_rescan() {
  const int r = screen_rows / 2;
  draw_box(39, r - 4, 69, r - 1, BOX_THICK | BOX_CLEAR);
  put_text(41, r - 3, tx(TX_RESCAN_START));
  beep(1);
  return ask_go_no(43, r - 1, ASK_ESC) == 1;
}

}  // namespace

int critical_error_handler(int drive, int code) {
  // Only a disk error names a drive; anything else must not pass for done.
  if (drive < 0 || drive >= DRIVE_LETTERS) return DOS_CRIT_FAIL;
  drive_state[drive] = (uint8_t)code;
  return DOS_CRIT_IGNORE;
}

const char* drive_device_name(int drive) {
  static char name[16];
  if (drive < 0 || drive >= 16) {
    std::snprintf(name, sizeof name, "%12s", "");
    return name;
  }
  const uint8_t code = drive_daua[drive];
  for (const DeviceClass& c : device_classes) {
    if (c.device_class == code >> 4) {
      std::snprintf(name, sizeof name, c.format, (code & 0x0F) + c.unit_base);
      return name;
    }
  }
  std::snprintf(name, sizeof name, " unknown #%-2x", code);
  return name;
}

int probe_drive(int drive) {
  if (drive < 0 || drive >= DRIVE_LETTERS) return 0;
  drive_state[drive] = DRIVE_STATE_NONE;
  char pattern[8];
  drive_root(pattern, drive);
  std::strcat(pattern, "*.*");
  DosFind rec;
  const int found = dos_find_first(pattern, DOS_ATTR_VOLUME, &rec) == DOS_OK;
  if (drive_state[drive] != DRIVE_STATE_NONE) {
    drive_label[drive][0] = '\0';
    return 0;
  }
  int n = 0;
  if (found) {
    for (int i = 0; rec.name[i] != '\0' && i < 12; ++i)
      if (rec.name[i] != '.') drive_label[drive][n++] = rec.name[i];
  }
  drive_label[drive][n] = '\0';
  const uint8_t code = device_code(drive);
  if (drive < 16 && daua_is_floppy(code) && floppy_sense(code) == 2) drive_state[drive] = 0;
  return 1;
}

int log_drive(int pane, int drive, int mode) {
  if (drive < 0 || drive >= drive_count) {
    info_box("No drive.");
    return 0;
  }
  enter_drive(pane, drive);
  probe_drive(drive);
  tree_load(pane, mode + 2);
  clear_marks(pane);
  open_drive_view(pane);
  redraw_screen();
  return 1;
}

int drive_list() {
  const int pane = state_block->active_pane;
  // At most the drives that fit below the list's top; a window that holds
  // the pane's own drive when there are more.
  int shown = drive_count;
  if (shown > screen_rows - LIST_ROWS_EXTRA) shown = screen_rows - LIST_ROWS_EXTRA;
  if (shown < 1) shown = 1;
  int first = 0;
  if (pane_drive[pane] >= shown) first = pane_drive[pane] - shown + 1;
  if (first + shown > drive_count) first = drive_count > shown ? drive_count - shown : 0;
  for (int i = 0; i < shown; ++i) build_item(item_buffer + i * ITEM_STRIDE, first + i);

  reset_attr();
  const int choice =
      select_menu(shown, ITEM_STRIDE, LIST_X, LIST_Y, item_buffer, pane_drive[pane] - first + 1,
                  0, " Log Disk ", "     device        label         status");
  if (choice > 0) {
    const int drive = first + choice - 1;
    clear_marks(pane);
    if (drive == pane_drive[pane]) {
      pane_ready[pane] = 1;
      read_disk_free(drive);
      remember_drive_dir(pane);
      probe_drive(drive);
      if (ask_rescan()) {
        tree_load(pane, 0);
        tree_file_write(pane, 0);
      }
    } else {
      enter_drive(pane, drive);
      probe_drive(drive);
      tree_load(pane, LOAD_SHARE | LOAD_FILE);
    }
    open_drive_view(pane);
  }
  redraw_screen();
  key_scan = SCAN_L;
  return 1;
}

namespace {

// The watch that empties a pane when its removable medium goes and reloads
// it when it comes back.  A mount that answers slowly would stall every pass; once a second is
// plenty to notice a medium going or coming.
constexpr uint32_t WATCH_INTERVAL_MS = 1000;
uint32_t watch_last_ms;
int watch_started;

void pane_lost_medium(int pane, int drive) {
  beep(5);
  pane_ready[pane] = 0;
  state_block->file_focus = 0;
  clear_marks(pane);
  drive_label[drive][0] = 0;
  tree_reset(pane);
  free_clusters[drive] = 0;
  file_home(pane);
  file_count[pane] = 0;
  list_incomplete[pane] = 0;
  list_unreadable[pane] = 0;
  total_bytes[pane] = 0;
  redraw_screen();
}

}  // namespace

void drive_watch_reset() { watch_started = 0; }

void drive_watch() {
  uint32_t now = clock_ms();
  if (watch_started && now - watch_last_ms < WATCH_INTERVAL_MS) return;
  watch_started = 1;
  watch_last_ms = now;
  for (int pane = 0; pane < 2; pane++) {
    int drive = pane_drive[pane];
    if (drive >= 16 || !daua_is_floppy(drive_daua[drive])) continue;
    if (floppy_sense(drive_daua[drive]) == 1) {
      drive_state[drive] = 2;
      if (pane_ready[pane] == 1) pane_lost_medium(pane, drive);
    } else if (pane_ready[pane] == 0) {
      beep(5);
      log_drive(pane, drive, 0);
      if (panes_same_drive()) log_drive(1 - pane, drive, 1);
      return;
    }
  }
}
