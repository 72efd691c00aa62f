// Emulated DOS memory: one 1 MB arena addressed by segment:offset, made by
// the launcher and inherited by QVL.EXE, holding what the program reads
// directly (list of lists, current-directory structures, memory-control
// blocks with the launcher's program prefix, the DOS work area, the BIOS
// data, the interrupt vectors).
#pragma once
#include <cstdint>

constexpr uint32_t ARENA_BYTES = 0x100000;

// Base of the mapped arena, or null.
uint8_t* arena_base();
inline uint8_t* far_ptr(uint16_t seg, uint16_t off) {
  return arena_base() + ((uint32_t)seg << 4) + off;
}
// Makes a new arena in this process and lays out the DOS tables for the
// drive map (platform/drives.h), which must be loaded.  Used by the
// launcher, and by tests that run without one.  Returns 1 on success.
int arena_create();
// QVL.EXE: maps the arena its launcher made.  Returns 0 when there is none.
int arena_attach();
// Lets a child started by the launcher inherit the arena (QVL.EXE), or
// keeps it from children that must not see it (commands, shells).
void arena_share_with_children(int share);
// Another descriptor that travels with the arena (the EMS store).
void arena_inherit_fd(int fd, const char* env);
// Unmaps the arena and closes its descriptor (tests, the launcher's end).
void arena_destroy();

// ---- DOS's own state kept in the arena ---------------------------------
// Current-directory structure of a drive (81 bytes): the path "A:\DIR"
// at offset 0 (67 bytes), flags at 0x43/0x44.  Null for a drive outside
// A..Z or without an arena.
uint8_t* dos_cds(int drive);
// DOS's current drive (0 = A:).
uint8_t* dos_current_drive();
// DOS Ctrl-Break checking state.
uint8_t* dos_break_flag();
// DOS's list of lists (what INT 21h function 52h returns).
void dos_list_of_lists(uint16_t* seg, uint16_t* off);
// DOS version reported to the program (major, minor).
void dos_get_version(uint8_t* major, uint8_t* minor);

// ---- the fixed layout (segments and offsets) ------------------------------
constexpr uint16_t ARENA_KERNEL_SEG = 0x0100;   // DOS's own variables
constexpr uint16_t ARENA_LOL_OFF = 0x0040;      // list of lists in that segment
constexpr uint16_t ARENA_CDS_SEG = 0x0110;      // 26 structures of 81 bytes
constexpr int CDS_BYTES = 81;
constexpr int CDS_PATH_BYTES = 67;
constexpr uint16_t ARENA_EMS_SEG = 0x0200;      // EMS driver header and tables
constexpr uint32_t ARENA_EMS_BYTES = 0x6000;
constexpr uint16_t ARENA_MAP_SEG = 0x0800;      // drive map text
constexpr uint32_t ARENA_MAP_BYTES = 0x8000;
constexpr uint16_t ARENA_FIRST_MCB = 0x1000;    // memory-control-block chain
constexpr uint16_t ARENA_LAUNCHER_PSP = 0x1041; // the launcher's prefix
// The launcher's block: its prefix and the image bytes the protocol uses.
constexpr uint32_t ARENA_LAUNCHER_BYTES = 0x2300;
constexpr uint16_t ARENA_TOP_SEG = 0xA000;      // end of conventional memory
constexpr uint16_t ARENA_FRAME_SEG = 0xC000;    // EMS page frame, 4 x 16 KB
constexpr uint16_t DOS_WORK_SEG = 0x0060;
constexpr uint16_t DOS_DAUA_OFF = 0x006C;       // DA/UA code per drive, 16 bytes
constexpr uint16_t DOS_LINE_MODE_OFF = 0x0113;
constexpr uint32_t BIOS_FLAG_ADDR = 0x0501;

// The drive map text the launcher laid out (NUL-terminated), so that
// QVL.EXE uses the launcher's exact map.
char* arena_drive_map();
// Rebuilds the DOS tables that follow from the drive map (block-device
// count, current-directory structures, DA/UA list); arena_create calls it.
void arena_layout_drives();

// Descriptor of the arena and the environment variable that hands it on.
int arena_fd();
constexpr char ARENA_FD_ENV[] = "QVEL_ARENA_FD";
