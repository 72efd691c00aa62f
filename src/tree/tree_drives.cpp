// Drive figures beside the trees: device codes, the floppy sense and the
// free space.
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"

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
