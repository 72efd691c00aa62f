// The bytes the launcher and QVL.EXE share in the launcher's program
// prefix, and the state values of the restart protocol.
#pragma once
#include <cstdint>

#include "platform/arena.h"

constexpr int LAUNCHER_SIGNATURE_OFF = 0x81;
constexpr int LAUNCHER_SIGNATURE_BYTES = 20;
// 20 bytes, no terminator.
constexpr char LAUNCHER_SIGNATURE[LAUNCHER_SIGNATURE_BYTES + 1] = "QVEL launcher v1.06 ";
static_assert(sizeof(LAUNCHER_SIGNATURE) == LAUNCHER_SIGNATURE_BYTES + 1);

constexpr int LAUNCHER_STATE_OFF = 0x97;
constexpr int LAUNCHER_INTERP_OFF = 0xA6;
constexpr int LAUNCHER_INTERP_BYTES = 144;
constexpr int LAUNCHER_TAIL_LEN_OFF = 0x136;
constexpr int LAUNCHER_TAIL_OFF = 0x137;
constexpr int LAUNCHER_TAIL_BYTES = 128;

// Beside the DOS tail, in the launcher's image: the command as the host
// runs it (UTF-8, every placeholder a quoted host path), a 16-bit length
// and the text.  It never touches a file system.
constexpr int LAUNCHER_HOST_LEN_OFF = 0x200;
constexpr int LAUNCHER_HOST_OFF = 0x202;
constexpr int LAUNCHER_HOST_BYTES = 0x2000;
static_assert(LAUNCHER_HOST_OFF + LAUNCHER_HOST_BYTES <= (int)ARENA_LAUNCHER_BYTES);

// Set by the launcher when the handed command could not be started.
constexpr int LAUNCHER_RESULT_OFF = 0x1F0;

enum : uint8_t { LAUNCHER_IDLE = 0, LAUNCHER_RUN_COMMAND = 1, LAUNCHER_ACTIVE = 2 };

// The launcher's part of its prefix: signature and the idle state.
inline void launcher_prefix_init(uint8_t* psp) {
  for (int i = 0; i < LAUNCHER_SIGNATURE_BYTES; i++) psp[LAUNCHER_SIGNATURE_OFF + i] = (uint8_t)LAUNCHER_SIGNATURE[i];
  psp[LAUNCHER_STATE_OFF] = LAUNCHER_IDLE;
  psp[LAUNCHER_INTERP_OFF] = 0;
  psp[LAUNCHER_TAIL_LEN_OFF] = 0;
  psp[LAUNCHER_TAIL_OFF] = '\r';
  psp[LAUNCHER_HOST_LEN_OFF] = psp[LAUNCHER_HOST_LEN_OFF + 1] = 0;
  psp[LAUNCHER_RESULT_OFF] = 0;
}
