// DOS file services over host directories.  Every drive of the drive map
// (platform/drives.h) is a host directory; paths given here are DOS paths
// in Shift JIS ("A:\DIR\FILE.TXT", "FILE.TXT", "B:SUB"), names are 8.3
// upper case, and the host's long UTF-8 names appear in DOS form as
// described in docs/platform.md ("Files and names").
//
// Results: 0 = done, otherwise a DOS error code (DOS_ERR_*); the last one
// is also in dos_last_error.  Nothing raises.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- attributes, errors, limits -------------------------------------------
enum : uint8_t {
  DOS_ATTR_READ_ONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_VOLUME = 0x08,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
  // Our own extension, for the search mask only: the search returns
  // directories alone (the files around them are never stat'ed).
  DOS_ATTR_ONLY_DIRS = 0x40,
};

enum : int {
  DOS_OK = 0,
  DOS_ERR_FUNCTION = 1,
  DOS_ERR_FILE_NOT_FOUND = 2,
  DOS_ERR_PATH_NOT_FOUND = 3,
  DOS_ERR_TOO_MANY_OPEN = 4,
  DOS_ERR_ACCESS_DENIED = 5,
  DOS_ERR_INVALID_HANDLE = 6,
  DOS_ERR_NO_MEMORY = 8,
  DOS_ERR_INVALID_ACCESS = 12,
  DOS_ERR_INVALID_DATA = 13,
  DOS_ERR_INVALID_DRIVE = 15,
  DOS_ERR_CURRENT_DIRECTORY = 16,
  DOS_ERR_NOT_SAME_DEVICE = 17,
  DOS_ERR_NO_MORE_FILES = 18,
  // A critical error of code c fails the call with 19 + c.
  DOS_ERR_WRITE_PROTECTED = 19,
  DOS_ERR_NOT_READY = 21,
  DOS_ERR_SEEK = 25,
  DOS_ERR_GENERAL_FAILURE = 31,
  DOS_ERR_FILE_EXISTS = 80,
};

// Critical-error codes given to the hook.
enum : int { DOS_CRIT_WRITE_PROTECTED = 0, DOS_CRIT_NOT_READY = 2, DOS_CRIT_SEEK = 6 };
// Hook answers.
enum : int { DOS_CRIT_IGNORE = 0, DOS_CRIT_RETRY = 1, DOS_CRIT_ABORT = 2, DOS_CRIT_FAIL = 3 };

// Installed by start-up: called on a disk error of `drive` with a critical
// code (DOS_CRIT_*).  Whatever it answers (retry is taken as ignore), the
// call then fails with 19 + code, so a failure never looks like success.
extern int (*dos_critical_hook)(int drive, int code);

extern int dos_last_error;

constexpr int DOS_PATH_MAX = 128;  // a DOS path, terminator included
constexpr int DOS_CWD_MAX = 64;    // a current directory, "A:\" excluded

// Which host entry a name stood for: device and inode of the entry itself
// (a link's own), and its change time, since a file removed and made
// again often gets the freed inode number back.  Another identity under
// the same name is another file, or one changed since.
struct DosFileId {
  uint64_t dev;
  uint64_t ino;
  int64_t change_ns;
};
inline bool dos_same_file(const DosFileId& a, const DosFileId& b) {
  return a.dev == b.dev && a.ino == b.ino && a.change_ns == b.change_ns;
}

// ---- dos_file.cpp: handles ----------------------------------------------
enum : int { DOS_OPEN_READ = 0, DOS_OPEN_WRITE = 1, DOS_OPEN_READ_WRITE = 2 };
enum : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// Creates a file, or cuts an existing one to nothing (attr: bit 0x01 makes
// the new file read-only once closed; the handle writes anyway).
int dos_create(const char* path, uint8_t attr, int* handle);
// Opens an existing regular file (never a FIFO, socket or device).
int dos_open(const char* path, int mode, int* handle);
int dos_close(int handle);
// Loops until `count` bytes or the end of the file; *done < count only at
// the end.  An I/O error fails the call.
int dos_read(int handle, void* buffer, uint32_t count, uint32_t* done);
// Loops over partial writes.  count 0 cuts the file at the current
// position.  A full disk gives a short *done with result 0 (as DOS).
int dos_write(int handle, const void* buffer, uint32_t count, uint32_t* done);
int dos_seek(int handle, int64_t offset, int whence, uint64_t* position);
// Reads at a file offset without moving the file position (one call for
// a seek and a read); as dos_read, *done < count only at the end.
int dos_read_at(int handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* done);
int dos_file_length(int handle, uint64_t* length);
// Date and time of an open file (DOS words, local time).
int dos_get_file_time(int handle, uint16_t* date, uint16_t* time);
// Fails with DOS_ERR_INVALID_DATA for a stamp that is not a real date.
int dos_set_file_time(int handle, uint16_t date, uint16_t time);
// The same by name, without opening the file (a FIFO or device is
// refused, never opened): regular files only, a link's target when it
// stays inside the drive.
int dos_set_path_time(const char* path, uint16_t date, uint16_t time);

// Copy carry: names what the next dos_create or dos_mkdir copies.  When
// that call's final name equals this source's DOS name, the new host entry
// takes the source's host name and permission bits, and a later
// dos_set_file_time with the source's DOS stamp gives the source's full
// time stamp.  Consumed by the next create or mkdir; null clears it.  A
// file opened for reading is remembered the same way while it is open.
int dos_copy_origin(const char* source_path);

// ---- dos_file.cpp: files written aside (our own extension) --------------
// A new file for `path` that gets its name only when it is committed: until
// then nothing in the directory changes, and a process that dies leaves
// nothing behind.  replace 0: the name must be free at the commit (never
// replaces an entry); 1: the existing regular file of that name is
// replaced in one step at the commit, and is refused now when it is
// read-only or not a regular file.  The copy carry applies as to
// dos_create.  The handle reads and writes like dos_create's.
int dos_create_aside(const char* path, int replace, int* handle);
// Gives the file its attributes (read-only, system, archive), closes it
// and puts it in place; any failure leaves the old entry as it was and
// discards the new file.  The handle is gone either way.
int dos_commit(int handle, uint8_t attr);
// DOS's commit-file call: what was written to the handle is on the disk,
// so that a failed write shows now rather than after it was reported
// done.  Slow: only where the old data depends on it.
int dos_flush(int handle);
// Closes and discards a file of dos_create_aside (any other handle is
// only closed).
int dos_discard(int handle);
// Async-signal-safe: removes the named files of dos_create_aside still in
// flight (the fatal-signal handlers call it before the process ends).
void dos_discard_pending_files();
// Forces the named form of dos_create_aside (where the file system has no
// unnamed temporary files); for tests.
void dos_aside_force_named(int on);

// What a host entry is: size, modification time, identity.
struct DosFileInfo {
  uint64_t size;
  int64_t mtime_ns;
  uint64_t device, inode;
  uint8_t is_directory;
};
int dos_file_info(int handle, DosFileInfo* info);
// Follows a final link, as opening the path would.
int dos_path_info(const char* path, DosFileInfo* info);

// Transfer pairing: from now on, what is read from `source` into a buffer
// outside the arena is written only to `dest` from that same buffer, and
// the program never looks at it in between.  The layer may then move the
// bytes in the kernel (copy_file_range) when the buffer is written instead
// of through the buffer; the buffer's memory is undefined until then.  A
// read into the arena (the EMS page frame) is always real.  -1, -1 ends
// the pairing (so does closing either handle).
void dos_transfer_pair(int source, int dest);

// Fault-injection seam of dos_read, for tests: called with the handle and
// the count asked; a result of 0..count is the most bytes the call may
// deliver (a short read), a negative one -errno fails the call.  Null: no
// faults.
extern long (*dos_read_fault_hook)(int handle, uint32_t count);

// ---- dos_dir.cpp: names, directories, attributes -----------------------
int dos_delete(const char* path);
// Within one drive; never replaces an existing entry.  A new name equal
// to the source's DOS name (a move) keeps the source's host name.
int dos_rename(const char* old_path, const char* new_path);
// The identity of the entry a path names now (resolved as every call
// resolves it: a name seen in the last listing means the entry it named).
int dos_identity(const char* path, DosFileId* id);
// Deletes the entry a listing found: host_name (bytes as on disk) in the
// directory dos_dir, only while it is the entry `id` (null: checked
// already) — the same refusals as dos_delete, and DOS_ERR_FILE_NOT_FOUND
// for an entry replaced or changed since.  No DOS name is looked up, so
// deleting many files of one directory never lists it again.
int dos_delete_listed(const char* dos_dir, const char* host_name, const DosFileId* id);
int dos_get_attr(const char* path, uint8_t* attr);
// Read-only, system and archive; hidden follows the host name (a leading
// dot) and cannot be changed here.
int dos_set_attr(const char* path, uint8_t attr);
int dos_mkdir(const char* path);
int dos_rmdir(const char* path);
// Our own extension, for walks that delete whole trees: while on,
// dos_delete, dos_delete_listed, dos_rmdir and dos_set_attr reach their
// entry from the drive's root one component at a time without following
// any symbolic link (a link on the way fails the call with
// DOS_ERR_PATH_NOT_FOUND); a final link is removed itself, and
// dos_set_attr refuses it.
void dos_set_no_follow(int on);
// 0 when the directory the DOS path names is reached from the drive's
// root through real directories only, itself included; else
// DOS_ERR_PATH_NOT_FOUND.
int dos_check_no_links(const char* dos_path);
// dos_delete_listed for a walk emptying one directory after another.  In
// the no-follow mode the directory is reached once, as there, and its
// handle kept for the following calls naming the same dos_dir (until
// another one, dos_check_no_links, dos_walk_release or dos_set_no_follow):
// each file then costs one stat and the removal, and goes only from the
// directory the handle holds.  Outside the mode it is dos_delete_listed.
int dos_delete_in_walk(const char* dos_dir, const char* host_name, const DosFileId* id);
// dos_delete_in_walk for a file the caller's listing has just shown as
// one that may go (no directory, not read-only): in the no-follow mode
// the removal alone, without the stat and so without the identity and
// read-only checks; a link goes itself, a directory put in its place is
// refused (DOS_ERR_ACCESS_DENIED).  Outside the mode it is
// dos_delete_listed with id.
int dos_unlink_in_walk(const char* dos_dir, const char* host_name, const DosFileId* id);
// dos_check_no_links for the directory a walk is about to empty: in the
// no-follow mode the handle the check opens is kept as the one those calls
// use for the same dos_dir, so the directory is reached once for both.
int dos_walk_enter(const char* dos_dir);
// Closes that handle: the next call reaches its directory afresh.
void dos_walk_release();
// dos_rmdir for such a walk: in the no-follow mode the parent's names are
// kept up to date rather than read again, so the directories of one
// parent go one after another without listing it anew each time.
int dos_rmdir_in_walk(const char* path);
int dos_chdir(const char* path);
// DOS's current directory of a drive (0 = A:), without drive and leading
// backslash: "" or "SRC\LIB".  At least DOS_CWD_MAX bytes.
int dos_getcwd(int drive, char* buffer);
int dos_get_drive();
// Returns the number of drives, as DOS does.
int dos_set_drive(int drive);
// Free space of the host file system: real cluster (block) size, free and
// total clusters, widened.
int dos_disk_free(int drive, uint32_t* cluster_bytes, uint64_t* free_clusters,
                  uint64_t* total_clusters);

// The current directories live in the emulated DOS memory (platform/
// arena.h) when there is one.  Sets every drive to its root.
void dos_reset_directories();
// First start: the current drive and directory become those of the host
// directory (deepest mapping wins), else A:\.  Returns 1 when mapped.
int dos_set_start_directory(const char* host_cwd);

// Between dos_walk_look_once(1) and dos_walk_look_once(0) — the calls of
// one file operation, such as the copy engine's open of a source and
// creation of its copy — walks that start from a remembered directory look
// at the directory watches and the mount table once, at the first of them:
// those calls see the disk as it was at that look.
void dos_walk_look_once(int on);

// ---- dos_find.cpp: find first / next -------------------------------------
// The 43-byte find record.  The first 21 bytes hold the search's own
// continuation, so a saved record put back continues where it was.
#pragma pack(push, 1)
struct DosFind {
  uint8_t reserved[21];
  uint8_t attr;
  uint16_t time;
  uint16_t date;
  uint32_t size;      // saturated at 0xFFFFFFFF; dos_find_size is exact
  char name[13];      // "NAME.EXT", NUL-terminated
};
#pragma pack(pop)
static_assert(sizeof(DosFind) == 43);

// Searches entries whose name matches the pattern (a final component with
// '*' and '?', DOS style) and whose attributes are within `attr` (normal
// files always; hidden, system, directory only when asked; 0x08 alone:
// the volume label).  Order: the byte order of the 11-byte 8+3 names.
// Fills `rec` (and points the DTA at it); DOS_ERR_NO_MORE_FILES at the end.
int dos_find_first(const char* path, uint8_t attr, DosFind* rec);
int dos_find_next(DosFind* rec);
// find first in the directory `parent` (a search record) returned last,
// from that search's own listing; `path` names the same directory and is
// searched the usual way when the record cannot say where it is.
int dos_find_first_below(const DosFind* parent, const char* path, uint8_t attr, DosFind* rec);
// What the record holds beyond the DOS fields.
uint64_t dos_find_size(const DosFind* rec);
// Which of n DOS names ("NAME.EXT", each in a slot of DOS_NAME_SLOT bytes)
// are taken in the directory `dir`: taken[i] 1 when dos_find_first of
// dir\name with every attribute would find an entry.  One look at the
// directory for all of them.  0 or a DOS error.
constexpr int DOS_NAME_SLOT = 16;
int dos_names_taken(const char* dir, const char* names, int n, uint8_t* taken);
// From now on this search returns directories only (DOS_ATTR_ONLY_DIRS).
void dos_find_only_directories(DosFind* rec);
// 1: the entry is a symbolic link (the DOS fields describe its target);
// automatic walks must not descend into such a directory.
int dos_find_is_link(const DosFind* rec);

// Host name (bytes as on disk) of the entry the last find first/next
// returned; valid until the next search call.
const char* dos_find_host_name();
// The identity of that entry (the link's own for a link), as read.
DosFileId dos_find_identity();

// The disk transfer area (find first/next without a record, FCB calls).
void dos_set_dta(void* dta);
void* dos_get_dta();

// ---- dos_label.cpp: volume labels through extended FCBs ----------------
// 44-byte extended FCBs with attribute 0x08: 0x00 done, 0xFF failed.
int dos_fcb_create(uint8_t* fcb);
int dos_fcb_rename(uint8_t* fcb);
int dos_fcb_delete(uint8_t* fcb);

// ---- dos_path.cpp: DOS paths and host paths -----------------------------
// Resolves a DOS path to the host path (an absolute path inside the drive's
// root).  The final component may be a new name, which is then made of the
// name as given.  *drive gets the drive when non-null.
int dos_host_path(const char* dos_path, char* host, size_t size, int* drive = nullptr);
// Our own extension: whether the final component of a DOS path is a
// symbolic link, and where it leads.  A linked directory is shown but
// never walked below; one leading outside the drive (or nowhere) cannot be
// entered: paths through it fail with DOS_ERR_ACCESS_DENIED.
enum : int { DOS_NOT_LINK = 0, DOS_LINK_INSIDE = 1, DOS_LINK_OUTSIDE = 2 };
int dos_link_kind(const char* dos_path);
// Maps a host path to its DOS path ("A:\SRC\MAIN~1.C"), the deepest
// mapped drive winning.  0 done; DOS_ERR_PATH_NOT_FOUND when it lies on
// no drive or does not exist.
int dos_path_from_host(const char* host, char* dos, size_t size);
// The DOS name ("NAME.EXT", 13 bytes of room) under which the directory
// dos_dir shows its entry host_name (host bytes); DOS_ERR_FILE_NOT_FOUND
// when it has none of that name.
int dos_name_in(const char* dos_dir, const char* host_name, char* dos_name);
// The DOS form of each host name of a host directory, as find-first gives
// them: the 8+3 name in 11 bytes (blank padded).  Pure function of the
// set of names; exposed for tests and tools.
void dos_alias_names(const char* const* host_names, int count, char (*names11)[11]);

// ---- dos_stamp.cpp: DOS date and time -----------------------------------
// Local time, clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void dos_stamp_from_time(int64_t seconds, uint16_t* date, uint16_t* time);
// 0 when the words are not a real date and time.
int dos_stamp_to_time(uint16_t date, uint16_t time, int64_t* seconds);
