// The EMS driver (INT 67h) over a real store: each running launcher is one
// "machine" whose logical pages of 16 KB live in a sealed memfd (the
// per-user runtime directory keeps only the published state page); the
// driver's tables live in the arena so that every QVL.EXE the launcher
// starts sees the same handles.
#pragma once
#include <cstdint>
#include <string>

constexpr int EMS_PAGE_BYTES = 16384;
constexpr int EMS_MAX_PAGES = 2048;   // 32 MB, the interface's limit
constexpr int EMS_MAX_HANDLES = 64;
constexpr int EMS_DEFAULT_PAGES = 1024;
constexpr char EMS_FD_ENV[] = "QVEL_EMS_FD";
constexpr char EMS_STATE_FILE[] = "state.ems";

// Registers of an INT 67h call.  `buffer` stands for ES:DI or DS:SI.
struct EmsRegs {
  uint16_t ax, bx, cx, dx;
  uint8_t* buffer;
};
// INT 67h.  AH returns 0 on success, else the driver's error code.
void ems_int67(EmsRegs* r);

// ---- the machine (launcher side) -------------------------------------------
// The per-user runtime directory ($QVEL_RUNTIME, $XDG_RUNTIME_DIR/qvel, or
// /tmp/qvel-UID), created 0700; empty when it is missing and cannot be
// made, or is not private.  `why` gets a reason on failure.
std::string ems_runtime_dir(std::string* why = nullptr);
// Installs the driver in the arena with `pages` pages (0: no driver) and
// puts the user's published state page under the program's handle name.
// Returns 1 when the driver is installed.
int ems_machine_create(int pages, const char* handle_name, std::string* why = nullptr);
// Pages asked for by QVEL_EMS_PAGES (default 1024); -1 when the value is
// not a number from 0 to EMS_MAX_PAGES.
int ems_pages_from_env();
// After a normal end: publishes the named handle's page when the handle has
// exactly one page beginning with `tag` (atomic, mode 0600).  Returns 1 when
// written.
int ems_machine_publish(const char* handle_name, const char* tag);
// Closes the store (it has no name anywhere).
void ems_machine_close();

// ---- QVL.EXE side --------------------------------------------------------
// Takes the store its launcher handed on.  Returns 0 (and the driver then
// answers every call with an error) when there is none.
int ems_machine_attach();
