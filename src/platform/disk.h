// Disk operations beside the DOS file services: the removable-drive sense
// of the disk BIOS, and replacing a small file in one step.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- disk.cpp ---------------------------------------------------------------
// Sense status bytes, classified by their high nibble.
enum : uint8_t { DISK_READY = 0x00, DISK_WRITE_PROTECTED = 0x10, DISK_NOT_READY = 0x60 };
// Senses the drive with the PC-98 device code: a removable drive is not
// ready when its host directory is missing, write-protected when its file
// system is read-only, else ready.  A code no drive has: not ready.
uint8_t disk_sense(uint8_t device_code);

// Replaces the file at a DOS path with `length` bytes: written to a new
// file beside it and renamed over it, so that a reader sees the old or
// the new file, never a part.  Never follows a symbolic link.  Without
// `create` only an existing regular file is replaced.
enum : int {
  DISK_REPLACED = 0,
  DISK_ABSENT = 1,        // no regular file there (and create not asked)
  DISK_CREATE_FAILED = 2, // the new file could not be made
  DISK_WRITE_FAILED = 3,  // writing or renaming failed; the old file stays
};
int disk_replace_file(const char* dos_path, const void* data, size_t length, int create);
