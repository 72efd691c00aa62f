// The definition file a new user starts with.
#pragma once
#include <string>

// Writes QVEL.DEF into the host directory (Shift JIS, CR LF lines, mode
// 0600), never over an existing file.  Its jump list names the drives of
// the home directory and of Qvel's own directory in the loaded drive map.
// Returns 1 when written.
int write_default_definitions(const char* host_dir);
// The file's bytes for the given drive letters of the home directory and
// of Qvel's own directory (0: that jump line is left out).
std::string default_definitions_text(char home_letter, char config_letter);
int write_default_definitions_text(const char* host_dir, const std::string& text);
