// Small files of the private runtime directory (the one the EMS store
// uses: 0700, this user's): the archiver's name list lives there rather
// than in a directory others may write to.
#pragma once
#include <cstddef>

// Writes `size` bytes to a new file `name` (UTF-8) of the runtime
// directory: created exclusively with mode 0600, never through a link (a
// stale file of that name left by a crash is removed first).  The
// directory, ending in '/', goes to dir_out.  0 done, else an errno (the
// file is then gone).
int runtime_file_write(const char* name, const void* data, size_t size, char* dir_out, size_t dir_size);
// Removes `name` from dir, only when dir is the runtime directory.  0 done
// or nothing to do, else an errno.
int runtime_file_remove(const char* dir, const char* name);
