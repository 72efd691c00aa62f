/*
 * Calls the expanded-memory driver through INT 67h and copies the program's large tables between
 * ordinary memory and the pages of one named handle. The driver wrappers go through call(), which
 * hands back the status from AH, zero meaning success. ems_init reads the page frame's segment and
 * then finds or creates the handle; ems_save and ems_restore need both, because transfer() maps
 * pages of ems_handle and copies through ems_frame.
 */
#include "ems/ems.h"

#include <cstring>

#include "platform/arena.h"
#include "platform/console.h"
#include "platform/ems.h"
#include "screen/frame.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "screen/texts.h"

uint16_t ems_frame = 0;

namespace {

uint8_t call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0, uint8_t* buffer = nullptr,
             EmsRegs* out = nullptr) {
  EmsRegs r = {ax, bx, 0, dx, buffer};
  ems_int67(&r);
  if (out) *out = r;
  return (uint8_t)(r.ax >> 8);
}

// One piece of the page map.
struct Piece {
  int flag;
  int page;
  uint8_t* (*block)();
  int bytes;
};

uint8_t* state_bytes() { return (uint8_t*)state_block; }
uint8_t* def_bytes() { return (uint8_t*)def_table; }
uint8_t* tree0() { return (uint8_t*)tree_table[0]; }
uint8_t* tree1() { return (uint8_t*)tree_table[1]; }
// Entries 0-699 of a file table on one page, the rest on the next.
constexpr int FILES_LO_BYTES = 700 * (int)sizeof(FileEntry);
// The cut falls between two entries, so no entry straddles pages, and both parts must fit one
// page.
static_assert(FILES_LO_BYTES <= EMS_PAGE_BYTES && FILE_TABLE_BYTES - FILES_LO_BYTES <= EMS_PAGE_BYTES);

uint8_t* files0_lo() { return (uint8_t*)file_table[0]; }
uint8_t* files0_hi() { return (uint8_t*)file_table[0] + FILES_LO_BYTES; }
uint8_t* files1_lo() { return (uint8_t*)file_table[1]; }
uint8_t* files1_hi() { return (uint8_t*)file_table[1] + FILES_LO_BYTES; }
uint8_t* sizes0() { return (uint8_t*)file_exact_size[0]; }
uint8_t* sizes1() { return (uint8_t*)file_exact_size[1]; }

constexpr int SIZES_BYTES = FILE_CAPACITY * 8;
// Blocks are reached through functions, so each transfer sees the current pointers. Page numbers
// run from 0 to 9 and must stay below STATE_PAGES.
const Piece page_map[] = {
    {EMS_STATE, 0, state_bytes, MAX_STATE_BLOCK},
    {EMS_DEFS, 1, def_bytes, DEF_TABLE_BYTES},
    {EMS_TREES, 2, tree0, TREE_TABLE_BYTES},
    {EMS_TREES, 3, tree1, TREE_TABLE_BYTES},
    {EMS_FILES, 4, files0_lo, FILES_LO_BYTES},
    {EMS_FILES, 5, files0_hi, FILE_TABLE_BYTES - FILES_LO_BYTES},
    {EMS_FILES, 6, files1_lo, FILES_LO_BYTES},
    {EMS_FILES, 7, files1_hi, FILE_TABLE_BYTES - FILES_LO_BYTES},
    {EMS_FILES, 8, sizes0, SIZES_BYTES},
    {EMS_FILES, 9, sizes1, SIZES_BYTES},
};
static_assert(SIZES_BYTES <= EMS_PAGE_BYTES);

// Each piece passes through physical page 0, so it must be copied before the next is mapped. A
// block with a null pointer is skipped without counting as a failure; a page that won't map makes
// the result 0, but the remaining pieces are still copied.
int transfer(int flags, int to_ems) {
  int ok = 1;
  for (const Piece& p : page_map) {
    uint8_t* block = p.block();
    if (!(flags & p.flag) || !block) continue;
    if (!ems_map(0, p.page, ems_handle)) {
      ok = 0;
      continue;
    }
    uint8_t* frame = far_ptr(ems_frame, 0);
    if (to_ems)
      memmove(frame, block, p.bytes);
    else
      memmove(block, frame, p.bytes);
  }
  return ok;
}

}  // namespace

// The vector of INT 67h lies at 0x67 * 4 = 0x19C, its segment in the upper two bytes. An EMS
// driver's device header starts that segment, with the device name at offset 10.
int ems_present() {
  static const char name[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
  if (!arena_base()) return 0;
  uint8_t* v = arena_base() + 0x67 * 4;
  uint16_t seg = (uint16_t)(v[2] | v[3] << 8);
  return memcmp(far_ptr(seg, 10), name, 8) == 0;
}

int ems_status_ok() { return call(0x4000) == 0; }

uint16_t ems_free_pages() {
  EmsRegs r;
  return call(0x4200, 0, 0, nullptr, &r) ? 0 : r.bx;
}

// Returns 0 on failure, which ems_init takes as no handle.
uint16_t ems_alloc(int pages) {
  EmsRegs r;
  return call(0x4300, (uint16_t)pages, 0, nullptr, &r) ? 0 : r.dx;
}

int ems_map(int physical, int logical, uint16_t handle) {
  return call((uint16_t)(0x4400 | (physical & 0xFF)), (uint16_t)logical, handle) == 0;
}

int ems_release(uint16_t handle) { return call(0x4500, 0, handle) == 0; }

uint16_t ems_handle_pages(uint16_t handle) {
  EmsRegs r;
  return call(0x4C00, 0, handle, nullptr, &r) ? 0 : r.bx;
}

int ems_realloc(uint16_t handle, int pages) { return call(0x5100, (uint16_t)pages, handle) == 0; }

int ems_set_name(uint16_t handle, const char* name) {
  return call(0x5301, 0, handle, (uint8_t*)name) == 0;
}

uint16_t ems_find_name(const char* name) {
  EmsRegs r;
  return call(0x5401, 0, 0, (uint8_t*)name, &r) ? 0 : r.dx;
}

int ems_read_frame() {
  if (call(0x5800, 0, 0, (uint8_t*)path_buf)) {
    con_print("%s", tx(TX_EMS_FRAME_FAILED));
    return 0;
  }
  // The driver filled path_buf with four-byte entries, segment then physical page, low byte first;
  // bytes 00 D0 give D000h. Whatever path was in path_buf is lost.
  ems_frame = (uint16_t)((uint8_t)path_buf[0] | (uint8_t)path_buf[1] << 8);
  return 1;
}

// Needs ems_frame set already. Pages are 16 KB, or 400h paragraphs, so with a frame at D000h page
// 2 must be at D800h. Entries may come in another order, hence the search.
int ems_frame_contiguous() {
  if (call(0x5800, 0, 0, (uint8_t*)path_buf)) return 0;
  const uint8_t* e = (const uint8_t*)path_buf;
  for (int i = 0; i < 4; i++) {
    int found = 0;
    for (int k = 0; k < 4 && !found; k++) {
      uint16_t seg = (uint16_t)(e[k * 4] | e[k * 4 + 1] << 8);
      uint16_t phys = (uint16_t)(e[k * 4 + 2] | e[k * 4 + 3] << 8);
      if (phys == i) {
        if (seg != ems_frame + 0x400 * i) return 0;
        found = 1;
      }
    }
    if (!found) return 0;
  }
  return 1;
}

// state_block must be allocated beforehand, as the tag is compared in it after the restore.
int ems_init() {
  if (!ems_present() || !ems_status_ok() || !ems_read_frame()) return 0;
  uint16_t h = ems_find_name(EMS_HANDLE_NAME);
  if (!h) {
    ems_handle = ems_alloc(STATE_PAGES);
    if (!ems_handle) return 0;
    ems_set_name(ems_handle, EMS_HANDLE_NAME);
    init_state_defaults();
    return 1;
  }
  ems_handle = h;
  ems_restore(EMS_STATE);
  if (memcmp(state_block->version_tag, STATE_VERSION_TAG, sizeof STATE_VERSION_TAG) != 0) {
    early_info_box("EMS:SYS HEADER error");
    return 0;
  }
  // A handle of 8 pages grows to 10 here, since the page map also uses pages 8 and 9.
  if (ems_handle_pages(ems_handle) != STATE_PAGES && !ems_realloc(ems_handle, STATE_PAGES))
    return 0;
  return 1;
}

int ems_save(int flags) { return transfer(flags, 1); }
int ems_restore(int flags) { return transfer(flags, 0); }
