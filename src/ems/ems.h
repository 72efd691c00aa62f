// Expanded memory: the driver calls, the program's named handle with its
// page map, and the large blocks allocated together at start-up.
#pragma once
#include <cstdint>

#include "startup/state.h"

// ---- ems.cpp: driver calls, the program's handle --------------------------
// "Qvelだぉ" in Shift JIS: four ASCII bytes and two double-byte characters.
constexpr char EMS_HANDLE_NAME[9] = "Qvel\x82\xbe\x82\xa7";
// Pages of the program's handle while it runs: the historical eight, and
// two more for the exact 64-bit file sizes beside the file tables.
constexpr int STATE_PAGES = 10;

// Page-map groups (ems_save / ems_restore flags).
enum : int { EMS_STATE = 0x01, EMS_DEFS = 0x02, EMS_TREES = 0x04, EMS_FILES = 0x08, EMS_ALL = 0x0F };

extern uint16_t ems_frame;

int ems_present();
int ems_status_ok();
uint16_t ems_free_pages();
uint16_t ems_alloc(int pages);
int ems_map(int physical, int logical, uint16_t handle);
int ems_release(uint16_t handle);
uint16_t ems_handle_pages(uint16_t handle);
int ems_realloc(uint16_t handle, int pages);
int ems_set_name(uint16_t handle, const char* name);
uint16_t ems_find_name(const char* name);
int ems_read_frame();
int ems_frame_contiguous();

// 1 when EMS is in use; brings back the last run's state block.
int ems_init();
// 1 when every page could be mapped.
int ems_save(int flags);
int ems_restore(int flags);

// ---- buffers.cpp: the large blocks ----------------------------------------
enum : int {
  BUF_WORK = 0x01, BUF_BRANCHES = 0x02, BUF_DEFS = 0x04, BUF_STATE = 0x08,
  BUF_TREES = 0x10, BUF_FILES = 0x20, BUF_ALL = 0x3F,
};
// def_table and work_buf, like every block pointer, are shared state.

// Allocates the selected blocks (0: all); on failure says so, waits and
// shuts down.
void alloc_buffers(int bits);
void free_buffers(int bits);
// For the allocation test: the next allocations fail after `n` succeed
// (-1: never).
void buffers_fail_after(int n);
