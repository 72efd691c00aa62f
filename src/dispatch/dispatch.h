// The key dispatcher of the main screen: one table keyed by scan code.
#pragma once
#include <cstdint>

// ---- dispatch.cpp: the key table ------------------------------------------
// Runs the operation bound to the key of this pass (key_scan with key_shift
// and file_focus as qualifiers); a key nothing binds does nothing.  ESC and
// BS belong to the main loop.
void dispatch_key();
// The activity time, noted after every operation carried out; the idle
// command compares against it.
extern uint32_t activity_ms;
void note_activity();
// The numeric-pad digits as the main-row digits (pad *, + and = stay).
uint16_t dispatch_pad_to_digit(uint16_t scan);
