// Volume labels.  A host directory has no label of its own, so a drive's
// label is kept in an extended attribute of its root directory
// (user.qvel.label, Shift JIS bytes); where the file system has none, the
// label functions fail as on a disk that refuses them.
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_internal.h"
#include "platform/drives.h"

namespace {

constexpr char kLabelXattr[] = "user.qvel.label";

// The 11 blank-padded bytes at p, trailing blanks dropped.
int label_from_fcb(const uint8_t* p, char* out) {
  int n = 11;
  while (n > 0 && p[n - 1] == ' ') n--;
  memcpy(out, p, (size_t)n);
  out[n] = 0;
  return n;
}

bool wild_match(const char* pattern, const char* label) {
  char a[11], b[11];
  memset(a, ' ', 11);
  memset(b, ' ', 11);
  memcpy(a, pattern, strnlen(pattern, 11));
  memcpy(b, label, strnlen(label, 11));
  for (int i = 0; i < 11; i++)
    if (a[i] != '?' && a[i] != b[i]) return false;
  return true;
}

// Checks the extended FCB and gives the drive (0 = A:).
int fcb_drive(const uint8_t* fcb) {
  if (fcb[0] != 0xFF || fcb[6] != DOS_ATTR_VOLUME) return -1;
  int drive = fcb[7] == 0 ? dos_get_drive() : fcb[7] - 1;
  if (drive < 0 || drive >= drive_map_count() || !drive_ready(drive)) return -1;
  return drive;
}

bool usable_label(const char* label) {
  for (const char* p = label; *p; p++)
    if ((uint8_t)*p < 0x20 || strchr("\\/:*?<>|\"+=,;[]", *p)) return false;
  return true;
}

int store(int drive, const char* label) {
  if (!usable_label(label)) return 0xFF;
  if (setxattr(drive_host_root(drive), kLabelXattr, label, strlen(label), 0) != 0) {
    dos_error_from_errno(errno, drive, 0);
    return 0xFF;
  }
  return 0;
}

}  // namespace

int dos_volume_label(int drive, char* label) {
  label[0] = 0;
  const char* root = drive_host_root(drive);
  if (!root) return 0;
  ssize_t n = getxattr(root, kLabelXattr, label, 11);
  if (n <= 0) return 0;
  label[n] = 0;
  return (int)strlen(label);
}

int dos_fcb_create(uint8_t* fcb) {
  int drive = fcb_drive(fcb);
  if (drive < 0) return 0xFF;
  char label[12];
  if (label_from_fcb(fcb + 8, label) == 0) return 0xFF;
  return store(drive, label);
}

int dos_fcb_rename(uint8_t* fcb) {
  int drive = fcb_drive(fcb);
  if (drive < 0) return 0xFF;
  char old_label[12], current[12], new_label[12];
  label_from_fcb(fcb + 8, old_label);
  if (dos_volume_label(drive, current) == 0 || !wild_match(old_label, current)) return 0xFF;
  if (label_from_fcb(fcb + 24, new_label) == 0) return 0xFF;
  return store(drive, new_label);
}

int dos_fcb_delete(uint8_t* fcb) {
  int drive = fcb_drive(fcb);
  if (drive < 0) return 0xFF;
  char pattern[12], current[12];
  label_from_fcb(fcb + 8, pattern);
  if (dos_volume_label(drive, current) == 0 || !wild_match(pattern, current)) return 0xFF;
  if (removexattr(drive_host_root(drive), kLabelXattr) != 0) {
    dos_error_from_errno(errno, drive, 0);
    return 0xFF;
  }
  return 0;
}
