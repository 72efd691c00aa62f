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

// ---- DOS's own state kept in the arena ---------------------------------
// Current-directory structure of a drive (81 bytes): the path "A:\DIR"
// at offset 0 (67 bytes), flags at 0x43/0x44.
uint8_t* dos_cds(int drive);
// DOS's current drive (0 = A:).
uint8_t* dos_current_drive();
// DOS Ctrl-Break checking state.
uint8_t* dos_break_flag();
