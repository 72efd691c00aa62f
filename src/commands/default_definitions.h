// The definition file a new user starts with.
#pragma once

// Writes QVEL.DEF into the host directory (Shift JIS, CR LF lines, mode
// 0600), never over an existing file.  Returns 1 when written.
int write_default_definitions(const char* host_dir);
