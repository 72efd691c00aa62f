// The drive map: DOS drive letters from A: without gaps, each a host
// directory with a device type, and the program's own directory
// ($QVEL_HOME) as one more drive after them.
//
//   default        A: = the directory qvl was started in, B: = $HOME
//   $QVEL_DRIVES   replaces the default: "A=/srv/data;B=fd1m:/media/usb"
//                  (';'-separated, letters in order from A:, an optional
//                  type hd, scsi, fd640, fd1m or ram before an absolute path)
//   $QVEL_HOME     default ~/.config/qvel, created 0700 when missing
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint8_t { DRIVE_HD = 0, DRIVE_SCSI = 1, DRIVE_FD640 = 2, DRIVE_FD1M = 3, DRIVE_RAM = 4 };
constexpr int DRIVE_LETTERS_MAX = 26;
constexpr int DRIVE_ROOT_MAX = 1024;  // a host root, terminator included

// Loads the map from the environment for a start in host directory
// start_cwd.  Returns 1, or 0 with the reason in drive_map_error() (UTF-8).
int drive_map_load(const char* start_cwd);
const char* drive_map_error();
// 1 when the last drive_map_load made the program's directory or found it
// empty (a new user).
int drive_program_dir_created();
// Exact text of the map, for handing it to another process; returns its
// length (without the terminator), 0 when it does not fit.
size_t drive_map_serialize(char* buffer, size_t size);
// Replaces the map by a serialized one; 0 when the text is not one.
int drive_map_parse(const char* text);

// Drives in the map, the program's drive included.
int drive_map_count();
// The program's drive ($QVEL_HOME): the last one.
int drive_program_drive();
// Absolute, realpath'd host directory of a drive; null outside the map.
const char* drive_host_root(int drive);
int drive_type(int drive);
// PC-98 device code: hard disk 0x80+u, SCSI 0xA0+u, 640K floppy 0x70+u,
// 1M floppy 0x90+u, RAM disk 0xE0+u (u counts per type); 0 outside.
uint8_t drive_daua_code(int drive);
// The drive whose host root contains host_path (the deepest wins), or -1;
// *rest gets the part after the root ("" or "sub/dir").
int drive_of_host_path(const char* host_path, const char** rest);
