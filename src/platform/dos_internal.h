// Shared inside the DOS layer only (dos_*.cpp, disk.cpp).
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/sjis.h"


// ---- dos_names.cpp: the name scheme and directory listings --------------
struct HostEntry {
  std::string host;   // host name, bytes as on disk
  std::string sjis;   // the host name in Shift JIS (forbidden bytes kept)
  char dos11[11];     // DOS name, 8+3 blank padded
  uint8_t dtype = 0;  // d_type from readdir (DT_UNKNOWN: ask stat)
};

struct Listing {
  std::string dir;   // host directory
  size_t dir_hash = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  struct timespec ctime {};
  int64_t read_ns = 0;            // when the names were read
  int wd = -1;                    // its inotify watch, set before the read
  uint64_t wd_changes = 0, wd_epoch = 0;
  std::vector<HostEntry> entries; // sorted by dos11
  bool inexact = false;            // some host name has no exact Shift JIS form
  uint64_t serial = 0;             // new whenever its names change; never reused
  bool stamps_stale = false;       // our own changes came after mtime/ctime
  // Entry indexes in host-name order, made when first asked for; emptied
  // whenever the entries change.
  mutable std::vector<uint32_t> by_host;
};
using ListingPtr = std::shared_ptr<Listing>;

// What a search hands out of an entry, read when the search reaches it.
struct EntryMeta {
  uint8_t state = 0;  // META_*
  uint8_t attr = 0;
  uint8_t is_link = 0;
  uint8_t is_special = 0;  // FIFO, socket, device: never opened
  uint32_t mtime_nsec : 30 = 0;
  uint32_t owner_rx : 1 = 0;  // a directory of our own user with read and search bits
  uint32_t ahead : 1 = 0;     // stat'ed ahead of the search (maybe long before it got there)
  uint64_t size = 0;
  int64_t mtime = 0;
  DosFileId id{};  // the entry itself (a link's own inode)
};
static_assert(sizeof(EntryMeta) == 48 && offsetof(EntryMeta, size) == 8, "EntryMeta stays one small record");
// META_STATTED: stat'ed ahead of the search, not yet handed out (the
// extended attribute is read when the search reaches it).
enum : uint8_t { META_UNREAD = 0, META_READ = 1, META_GONE = 2, META_STATTED = 3 };

// A search's view of a directory: the names, and each entry's attributes,
// size and stamp, stat'ed only when the search reaches the entry (a search
// that wants directories only never stats a file readdir calls regular).
struct SearchListing {
  ListingPtr names;
  uint64_t serial = 0;          // never reused
  size_t first = 0, last = 0;   // the entries searched (one, for one name)
  std::vector<EntryMeta> meta;  // by entry index - first
  bool xattrs_decided = false;
  bool all_xattrs = false;      // read user.DOSATTRIB of every entry
  size_t ahead = 0;             // entries before it were looked at by search_stat_ahead
};
using SearchPtr = std::shared_ptr<SearchListing>;

// Names of a host directory in DOS form, from a cache validated by the
// directory's own stat (`known`: one the caller has just taken of it).
// 0 or an errno.
int listing_names(const std::string& dir, ListingPtr* out, const struct stat* known = nullptr);
// A search over the names of dir; with only11, over that one entry alone
// (a search for one name).
int listing_search(const std::string& dir, SearchPtr* out, const char* only11 = nullptr,
                   const struct stat* known = nullptr);
// The same over names the caller has validated already.
void listing_search_in(const ListingPtr& names, SearchPtr* out, const char* only11);
// The entry's metadata, read now if the search has not yet.
const EntryMeta& search_meta(SearchListing& s, size_t i);
// Before search_meta(s, i) of an unread entry: the next entries from i on
// that the search will read (wanted), when there are many, are stat'ed
// now on the worker threads, side by side.  What search_meta then gives
// is what it would have read itself.
void search_stat_ahead(SearchListing& s, size_t i, bool (*wanted)(const void* ctx, const HostEntry& e),
                       const void* ctx);
// The parts of a directory's stat that listing_names and a search look
// at, from a search's metadata of it (read just now, a directory, no link).
void stat_from_meta(const EntryMeta& m, struct stat* st);
// While on, searches stat every entry themselves when they reach it (tests
// compare both ways).
void search_ahead_hold(int on);
// Drops what is cached for a host directory (after our own changes).
void listing_forget(const std::string& dir);
void listing_forget_all();

// Our own changes of the names of one directory: its cached listing follows
// them (aliases recomputed by the same rules) instead of being read again.
// begin before the first change (it sets the watch that vouches for the
// listing from then on), one names_added / names_removed after each change
// that succeeded, with the directory event it makes, and end after the last.
// A listing that cannot be kept so (none cached, not watched, changed by
// someone else meanwhile, an event not as expected) is dropped at the end.
struct NameChange {
  std::string dir;
  ListingPtr listing;  // null: nothing kept, dropped at the end
  struct Step {
    bool add;
    uint8_t dtype;
    std::string name;
  };
  std::vector<Step> steps;
  uint64_t expect_id = 0;
};
void names_change_begin(const std::string& dir, NameChange* c);
void names_added(NameChange& c, const std::string& name, uint8_t dtype, uint32_t event);
void names_removed(NameChange& c, const std::string& name, uint32_t event);
void names_change_end(NameChange& c);
// How many times a directory's names were read from the disk (tests).
uint64_t listing_reads();

// Vouching by the watch alone, for the path walk's remembered directories.
// names_poll looks once at the watch (and the mount table): what it reports
// since is counted.  names_epoch changes whenever a walk through listings
// might now end elsewhere without any listing changing (the seen names of
// a directory replaced, a mount made or removed, a lost event).
void names_poll();
uint64_t names_epoch();
// Whether l is still in the cache (compared, never followed); while
// listing_cache_leaves() stays the same, every listing in it stays there.
int listing_in_cache(const Listing* l);
uint64_t listing_cache_leaves();
// 1 when a cached listing still has the same names (serial) and its watch
// has reported nothing not ours.
int listing_unchanged(const Listing& l, uint64_t serial);
// Makes a watch vouch for a cached listing from now on (set now, the
// stamps checked after it, when it had none); 1 when it does.
int listing_keep_watched(Listing& l);
// The cached listing of dir, known by the caller to be the directory
// dev/ino, when its watch vouches for it (one is set now if it had none);
// no stat of its own once watched.  0: none such, ask listing_names.
int listing_watched(const std::string& dir, dev_t dev, ino_t ino, ListingPtr* out);

// The names the program last saw in a directory (its last complete
// listing): a DOS name it saw keeps meaning the host entry it named, even
// when a change in the directory has since renumbered the aliases.
void seen_record(const ListingPtr& l);
// For a name seen in the directory of a listing: 1 and *host; 0 when the
// directory's seen names do not hold it.  seen_name_of: the name a host
// entry was seen under.
// With index, a name seen in dir itself gives 2 and the entry's index
// there instead.
int seen_host(const Listing& dir, const char* name11, std::string* host, int* index = nullptr);
int seen_name_of(const Listing& dir, const std::string& host, char* name11);

// Index of the entry with this 8+3 name, or -1.
int listing_find11(const Listing& l, const char* name11);
// Index of the entry whose host name is this host name, or -1.
int listing_find_host(const Listing& l, const std::string& host);
// 0 when no entry's Shift JIS host name can be `sjis` (a plain name whose
// form no entry holds, in a directory of exact names); 1 when one may be.
int listing_may_hold_sjis(const Listing& l, const std::string& sjis);
// 1 when the listing surely has no entry of that host name (a plain ASCII
// name whose form no entry holds); 0 when it may have one.
int listing_lacks_host(const Listing& l, const std::string& host);
// An 8+3 name from a DOS name component ("ABC.TXT"), upper-cased; 0 when
// the component has no 8.3 form (too long, two dots, wildcards, empty).
int name11_from_component(const char* name, size_t length, char* name11);
// "ABC.TXT" from 11 bytes (at least 13 bytes of room).
void dotted_from11(const char* name11, char* out);

// Hidden, system, archive of a host entry (not the directory bit).
uint8_t host_attributes(const char* host_path, const char* host_name, const struct stat& st);
// Attributes of a host path (directory bit included), following links.
int dos_get_attr_host(const std::string& host, uint8_t* attr);
// user.DOSATTRIB: writes system/archive (0 done or an errno).
// Marks it so that listings of the directory read them.
int host_set_dos_attrib(const char* host_path, uint8_t attr);
void host_note_dos_attrib(const std::string& dir);
// 1 when the entry carries user.DOSATTRIB.
int host_has_dos_attrib(const char* host_path);

// ---- dos_path.cpp: resolution ---------------------------------------------
// dir + "/" + name, without doubling the slash of the root directory.
std::string host_join(const std::string& dir, const std::string& name);
// Whether path is root itself or lies below it.
bool host_inside(const std::string& path, const std::string& root);
enum : int {
  RESOLVE_FOLLOW = 0x01,   // a final symbolic link is followed (checked)
  RESOLVE_PATTERN = 0x02,  // the final component is a search pattern
  // A final entry readdir calls a regular file is not lstat'ed (have_st
  // stays false): the caller opens it with O_NOFOLLOW, which tells.
  RESOLVE_TRUST_REGULAR = 0x04,
  RESOLVE_DOS_PATH = 0x08,  // dos_path is wanted (the others leave it empty)
};
struct Resolved {
  int drive = 0;
  std::string root;        // host root of the drive
  std::string parent;      // host directory holding the final component
  std::string leaf;        // host name of the final component ("" = the root)
  std::string host;        // parent + "/" + leaf, or the root
  std::string dos_path;    // canonical "A:\DIR\NAME" (RESOLVE_DOS_PATH)
  std::string pattern;     // the final component as given (RESOLVE_PATTERN)
  std::string leaf_dos;    // the final component as given
  bool exists = false;
  bool is_root = false;
  HostEntry entry;         // the final entry's names when it exists
  bool have_st = false;    // st: the stat of host taken by the walk
  struct stat st {};
  // The names the final component was looked up in (its directory's), or
  // for RESOLVE_PATTERN those of host when the walk vouched for them.
  ListingPtr listing;
};
// 0 or a DOS error (critical errors already reported through the hook).
int dos_resolve(const char* dos_path, int flags, Resolved* r);
// How many walks started from a remembered directory (tests).
uint64_t resolve_remembered_walks();
// Current-directory text of a drive ("A:\DIR"), in the arena when there is one.
char* cds_path(int drive);
uint8_t* current_drive_byte();

// ---- errors -----------------------------------------------------------------
// A DOS error for errno; EROFS, EIO and a vanished drive root go through
// the critical-error hook first.  `missing` is the code for ENOENT.
int dos_error_from_errno(int err, int drive, int missing);
int dos_fail(int code);   // sets dos_last_error, returns code
// Checks that the drive's root is there (not ready otherwise); st, when
// given, receives the root's stat.
int drive_ready(int drive, struct stat* st = nullptr);

// ---- dos_file.cpp / dos_dir.cpp: the copy carry -----------------------------
struct CopyOrigin {
  bool set = false;
  std::string host_name;
  char dos11[11];
  mode_t mode = 0;
  struct timespec atime {};
  struct timespec mtime {};
  uint16_t date = 0, time = 0;
};
// The origin that applies to a new entry named name11, if any (explicit
// origin first, else a file open for reading); consumes the explicit one.
bool copy_origin_take(const char* name11, CopyOrigin* out);
int copy_origin_from_path(const std::string& host, const char* name11, CopyOrigin* o);

bool is_read_only_mode(mode_t mode);

// ---- dos_file.cpp: temporary names in flight ----------------------------------
// A temporary host name the fatal-signal handlers remove while it is held:
// a slot (or -1 when the table is full) and its release.  The name is
// registered before the file is made, so no moment is left uncovered.
int pending_name_hold(const std::string& path);
void pending_name_release(int slot);
// Whether the named form of files written aside is forced (tests).
bool aside_named_forced();
// A fresh hidden temporary name in `parent` with `prefix`, unique in this
// process.
std::string pending_temp_name(const std::string& parent, const char* prefix);

// ---- dos_guard.cpp: the no-follow mode -----------------------------------------
int dos_no_follow();
// The host directory `dir` (root or below it) opened from `root` one
// component at a time, never through a link: a handle, or -errno.
int guard_open_dir(const std::string& root, const std::string& dir);
// Removes leaf of parent relative to such a handle (a link itself, never
// what it names), with the refusals of dos_delete / dos_rmdir and the
// identity check of dos_delete_listed.  A DOS error code.
int guard_remove(const std::string& root, const std::string& parent, const std::string& leaf, int drive,
                 bool directory, const DosFileId* id);
// 1 when parent is reached without a link and leaf is no link.
int guard_is_plain(const std::string& root, const std::string& parent, const std::string& leaf);
// ---- dos_label.cpp ------------------------------------------------------------
// The drive's volume label (at most 11 bytes, NUL-terminated, 12 bytes of
// room); returns its length, 0 when there is none.
int dos_volume_label(int drive, char* label);
int64_t now_ns();
