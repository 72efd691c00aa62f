// The directory jump: the favourite directories of the definition file's
// J section in a menu (NFER).
#pragma once

// ---- jump.cpp -------------------------------------------------------------
// The NFER handler: 0 for any other key; for NFER 1, with key_scan NFER.
int directory_jump();
// Index of the line after the definition table's "*J" header, 0 when
// there is none.
int jump_section();
// The which-th (0, 1) double-quoted text of a definition line into out
// (at most size - 1 bytes, on a character boundary); 1 when it is there.
int jump_quoted_text(const char* line, int which, char* out, int size);
