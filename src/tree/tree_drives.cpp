// Drive figures beside the trees, and the watch that empties a pane when
// its removable medium goes and reloads it when it comes back.
#include "dispatch/drivelist.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"

namespace {

// A mount that answers slowly would stall every pass; once a second is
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

int daua_is_floppy(uint8_t device_code) {
  int kind = device_code >> 4;
  return kind == 7 || kind == 9;
}

int floppy_sense(uint8_t device_code) {
  uint8_t status = disk_sense(device_code) & 0xF0;
  if (status == DISK_NOT_READY) return 1;
  if (status == DISK_WRITE_PROTECTED) return 2;
  return 0;
}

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

void read_daua_table() {
  for (int d = 0; d < drive_count && d < 16; d++) {
    drive_daua[d] = arena_base() ? *far_ptr(DOS_WORK_SEG, DOS_DAUA_OFF + d) : drive_daua_code(d);
  }
}

void read_disk_free(int drive) {
  if (drive < 0 || drive >= 26) return;
  uint32_t cluster = 0;
  uint64_t free_count = 0, total = 0;
  if (dos_disk_free(drive, &cluster, &free_count, &total) != DOS_OK || cluster == 0) {
    free_clusters[drive] = 0;
    return;
  }
  cluster_bytes[drive] = cluster;
  free_clusters[drive] = free_count;
}
