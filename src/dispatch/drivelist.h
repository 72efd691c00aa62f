// Drives: the critical-error handler, probing a drive for its label and
// state, moving a pane to another drive, and the " Log Disk " list.
#pragma once
#include <cstdint>

// ---- drivelist.cpp ------------------------------------------------------------
// The DOS layer's critical-error hook (dos_critical_hook): for a disk error
// records the code in drive_state and answers ignore; an error without a
// drive answers fail.
int critical_error_handler(int drive, int code);
// Refreshes drive_label and drive_state of the drive; 1 usable, 0 error.
int probe_drive(int drive);
// Makes the drive the pane's drive (mode 1 from the drive keys, 0 or 1
// from the floppy watch; the tree is loaded with flags mode + 2).
// 1 done, 0 no such drive ("No drive.").
int log_drive(int pane, int drive, int mode);
// Once per main-loop pass: senses removable drives at most once a second,
// empties a pane whose medium went and logs it again when it comes back.
void drive_watch();
// Forgets when drive_watch last sensed (tests, a resume).
void drive_watch_reset();
// The " Log Disk " list of the keys L and D; always 1 (handled).
int drive_list();
// Device name of the drive's PC-98 device code in 12 columns
// ("640K FDD #1 "); 12 blanks for a drive without a code (Q: on).  Fits
// the frame's drive_description_hook.
const char* drive_device_name(int drive);
