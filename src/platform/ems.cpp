// The EMS store is one memfd of pages*16 KB, sealed against shrinking and
// growing like the arena, so that nothing is left behind when a launcher
// dies and no file system is asked to allocate an inode for it; its
// descriptor travels to QVL.EXE beside the arena.  A page is reserved with
// fallocate when allocated (memory short: the allocation fails, rather
// than a SIGBUS later) and punched out when released (memory goes back at
// once).  The runtime directory holds only the published state page.
//
// The frame: a physical page that maps a logical page is the store's page
// mmap'd MAP_SHARED|MAP_FIXED over the arena at the frame address, so a
// write through the frame is a write to the page itself.  Unmapping puts
// the arena's own bytes back there.
//
// Driver tables at ARENA_EMS_SEG (all little-endian):
//   0000  device header, name "EMMXXXX0" at 10 (only while installed)
//   0020  magic "QVELEMS1", 0028 total pages, 002A frame segment
//   0040  64 handles x 16 bytes: used, -, pages (16), name (8)
//   0440  per store page: owner handle (16), logical page (16); 0xFFFF free
#include "platform/ems.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/arena.h"

namespace {

constexpr char DEVICE_NAME[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr char DRIVER_MAGIC[8] = {'Q', 'V', 'E', 'L', 'E', 'M', 'S', '1'};
constexpr int D_MAGIC = 0x20, D_PAGES = 0x28, D_FRAME = 0x2A;
constexpr int D_HANDLES = 0x40, HANDLE_BYTES = 16;
constexpr int D_PAGE_TABLE = D_HANDLES + EMS_MAX_HANDLES * HANDLE_BYTES;
static_assert(D_PAGE_TABLE + EMS_MAX_PAGES * 4 <= (int)ARENA_EMS_BYTES);
constexpr uint16_t FREE = 0xFFFF;

enum : uint8_t {
  E_OK = 0, E_INTERNAL = 0x80, E_HANDLE = 0x83, E_FUNCTION = 0x84, E_NO_HANDLES = 0x85,
  E_TOTAL = 0x87, E_FREE = 0x88, E_ZERO = 0x89, E_LOGICAL = 0x8A, E_PHYSICAL = 0x8B,
  E_SUBFUNCTION = 0x8F, E_NAME_NOT_FOUND = 0xA0, E_NAME_EXISTS = 0xA1,
};

int store_fd = -1;
int store_pages = 0;
// What each physical page of the frame shows in this process.
struct Mapped { uint16_t handle, logical, store; };
Mapped frame_map[4] = {{FREE, FREE, FREE}, {FREE, FREE, FREE}, {FREE, FREE, FREE}, {FREE, FREE, FREE}};

uint8_t* drv() { return far_ptr(ARENA_EMS_SEG, 0); }
uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
void put16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }
uint8_t* handle_rec(int h) { return drv() + D_HANDLES + h * HANDLE_BYTES; }
uint8_t* page_rec(int p) { return drv() + D_PAGE_TABLE + p * 4; }

// The tables are in memory every QVL.EXE can scribble on; every call
// checks them before trusting a number.
int tables_sound() {
  if (!arena_base() || store_fd < 0) return 0;
  if (memcmp(drv() + D_MAGIC, DRIVER_MAGIC, 8) != 0) return 0;
  return get16(drv() + D_PAGES) == store_pages;
}

int handle_valid(int h) { return h > 0 && h < EMS_MAX_HANDLES && handle_rec(h)[0] == 1; }

int free_page_count() {
  int n = 0;
  for (int p = 0; p < store_pages; p++) n += get16(page_rec(p)) == FREE;
  return n;
}

int find_store_page(int h, int logical) {
  for (int p = 0; p < store_pages; p++)
    if (get16(page_rec(p)) == h && get16(page_rec(p) + 2) == logical) return p;
  return -1;
}

uint8_t* frame_addr(int phys) {
  return far_ptr(ARENA_FRAME_SEG, 0) + (uint32_t)phys * EMS_PAGE_BYTES;
}

void frame_unmap(int phys) {
  if (frame_map[phys].store == FREE) return;
  uint32_t off = ((uint32_t)ARENA_FRAME_SEG << 4) + (uint32_t)phys * EMS_PAGE_BYTES;
  mmap(frame_addr(phys), EMS_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED,
       arena_fd(), off);
  frame_map[phys] = {FREE, FREE, FREE};
}

int frame_map_page(int phys, int store) {
  void* p = mmap(frame_addr(phys), EMS_PAGE_BYTES, PROT_READ | PROT_WRITE,
                 MAP_SHARED | MAP_FIXED, store_fd, (off_t)store * EMS_PAGE_BYTES);
  return p != MAP_FAILED;
}

// Drops frame pages that show a page no longer owned as they say.
void frame_forget_released() {
  for (int i = 0; i < 4; i++) {
    Mapped& m = frame_map[i];
    if (m.store == FREE) continue;
    if (get16(page_rec(m.store)) != m.handle || get16(page_rec(m.store) + 2) != m.logical)
      frame_unmap(i);
  }
}

void pages_punch(int p, int n) {
  fallocate(store_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, (off_t)p * EMS_PAGE_BYTES,
            (off_t)n * EMS_PAGE_BYTES);
}

// n pages from p in one call; a range that fails is given back whole.
int pages_reserve(int p, int n) {
  if (fallocate(store_fd, 0, (off_t)p * EMS_PAGE_BYTES, (off_t)n * EMS_PAGE_BYTES) == 0) return 1;
  if (errno == EOPNOTSUPP) return 1;  // a file system without it: pages come on use
  if (n > 1) pages_punch(p, n);
  return 0;
}

void page_forget(int p) {
  put16(page_rec(p), FREE);
  put16(page_rec(p) + 2, FREE);
}

// Gives handle h exactly `pages` pages, keeping its first ones.
uint8_t set_handle_pages(int h, int pages) {
  int have = get16(handle_rec(h) + 2);
  if (pages > store_pages) return E_TOTAL;
  if (pages - have > free_page_count()) return E_FREE;
  for (int l = have; l < pages;) {
    int p = 0;
    while (p < store_pages && get16(page_rec(p)) != FREE) p++;
    // The run of free pages from p that this handle still needs, reserved
    // together; should that fail, page by page as far as they go.
    int run = 0;
    while (l + run < pages && p + run < store_pages && get16(page_rec(p + run)) == FREE) run++;
    bool ok = run > 0 && pages_reserve(p, run);
    if (!ok && run > 1) {
      run = 1;
      ok = pages_reserve(p, 1);
    }
    if (!ok) {
      put16(handle_rec(h) + 2, (uint16_t)l);
      set_handle_pages(h, have);
      return E_FREE;
    }
    for (int k = 0; k < run; k++, l++) {
      put16(page_rec(p + k), (uint16_t)h);
      put16(page_rec(p + k) + 2, (uint16_t)l);
    }
  }
  // Released pages are punched out run by run.
  for (int p = 0; p < store_pages;) {
    int n = 0;
    while (p + n < store_pages && get16(page_rec(p + n)) == h && get16(page_rec(p + n) + 2) >= pages) n++;
    if (n == 0) {
      p++;
      continue;
    }
    pages_punch(p, n);
    for (int k = 0; k < n; k++) page_forget(p + k);
    p += n;
  }
  put16(handle_rec(h) + 2, (uint16_t)pages);
  frame_forget_released();
  return E_OK;
}

int find_name(const uint8_t* name) {
  for (int h = 1; h < EMS_MAX_HANDLES; h++)
    if (handle_valid(h) && memcmp(handle_rec(h) + 4, name, 8) == 0) return h;
  return 0;
}

uint8_t call_alloc(EmsRegs* r) {
  if (r->bx == 0) return E_ZERO;
  if (r->bx > store_pages) return E_TOTAL;
  if (r->bx > free_page_count()) return E_FREE;
  int h = 1;
  while (h < EMS_MAX_HANDLES && handle_rec(h)[0]) h++;
  if (h == EMS_MAX_HANDLES) return E_NO_HANDLES;
  memset(handle_rec(h), 0, HANDLE_BYTES);
  handle_rec(h)[0] = 1;
  uint8_t e = set_handle_pages(h, r->bx);
  if (e) {
    handle_rec(h)[0] = 0;
    return e;
  }
  r->dx = (uint16_t)h;
  return E_OK;
}

uint8_t call_map(EmsRegs* r) {
  int phys = r->ax & 0xFF, logical = r->bx, h = r->dx;
  if (!handle_valid(h)) return E_HANDLE;
  if (phys > 3) return E_PHYSICAL;
  if (logical == 0xFFFF) {
    frame_unmap(phys);
    return E_OK;
  }
  int p = find_store_page(h, logical);
  if (logical >= get16(handle_rec(h) + 2) || p < 0) return E_LOGICAL;
  if (!frame_map_page(phys, p)) return E_INTERNAL;
  frame_map[phys] = {(uint16_t)h, (uint16_t)logical, (uint16_t)p};
  return E_OK;
}

uint8_t call_release(EmsRegs* r) {
  int h = r->dx;
  if (!handle_valid(h)) return E_HANDLE;
  set_handle_pages(h, 0);
  memset(handle_rec(h), 0, HANDLE_BYTES);
  return E_OK;
}

uint8_t dispatch(EmsRegs* r) {
  int fn = r->ax >> 8, sub = r->ax & 0xFF;
  if (!tables_sound()) return E_INTERNAL;
  switch (fn) {
    case 0x40: return E_OK;
    case 0x42:
      r->bx = (uint16_t)free_page_count();
      r->dx = (uint16_t)store_pages;
      return E_OK;
    case 0x43: return call_alloc(r);
    case 0x44: return call_map(r);
    case 0x45: return call_release(r);
    case 0x4C:
      if (!handle_valid(r->dx)) return E_HANDLE;
      r->bx = get16(handle_rec(r->dx) + 2);
      return E_OK;
    case 0x51:
      if (!handle_valid(r->dx)) return E_HANDLE;
      return set_handle_pages(r->dx, r->bx);
    case 0x53:
      if (sub != 1) return E_SUBFUNCTION;
      if (!handle_valid(r->dx)) return E_HANDLE;
      if (find_name(r->buffer) && find_name(r->buffer) != r->dx) return E_NAME_EXISTS;
      memcpy(handle_rec(r->dx) + 4, r->buffer, 8);
      return E_OK;
    case 0x54:
      if (sub != 1) return E_SUBFUNCTION;
      r->dx = (uint16_t)find_name(r->buffer);
      return r->dx ? E_OK : E_NAME_NOT_FOUND;
    case 0x58:
      if (sub == 1) {
        r->cx = 4;
        return E_OK;
      }
      if (sub != 0) return E_SUBFUNCTION;
      for (int i = 0; i < 4; i++) {
        put16(r->buffer + i * 4, (uint16_t)(get16(drv() + D_FRAME) + 0x400 * i));
        put16(r->buffer + i * 4 + 2, (uint16_t)i);
      }
      r->cx = 4;
      return E_OK;
  }
  return E_FUNCTION;
}

uid_t own_uid() {
  static const uid_t uid = geteuid();
  return uid;
}

bool regular_private(int f, off_t size) {
  struct stat st;
  return fstat(f, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == own_uid() &&
         (st.st_mode & 077) == 0 && st.st_size == size;
}

// The store: private, of its final size, sealed so that no mapping of it
// can ever lose a page.  -1 with errno when it cannot be made.
int store_create(int pages) {
  int f = memfd_create("qvel-ems", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (f < 0) return -1;
  if (fchmod(f, 0600) != 0 || ftruncate(f, (off_t)pages * EMS_PAGE_BYTES) != 0 ||
      fcntl(f, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    int err = errno;
    close(f);
    errno = err;
    return -1;
  }
  return f;
}

void install_tables(int pages) {
  uint8_t* d = drv();
  // Header and handles; the page table is written entry by entry below,
  // and nothing past its `pages` entries is ever read (pages untouched).
  memset(d, 0, D_PAGE_TABLE);
  put16(d, 0xFFFF);
  put16(d + 2, 0xFFFF);
  put16(d + 4, 0xC000);  // character device
  memcpy(d + 10, DEVICE_NAME, 8);
  memcpy(d + D_MAGIC, DRIVER_MAGIC, 8);
  put16(d + D_PAGES, (uint16_t)pages);
  put16(d + D_FRAME, ARENA_FRAME_SEG);
  handle_rec(0)[0] = 1;  // the system handle, never named or found
  for (int p = 0; p < pages; p++) put16(page_rec(p), FREE);
  uint8_t* vector = arena_base() + 0x67 * 4;
  put16(vector, 0);
  put16(vector + 2, ARENA_EMS_SEG);
}

// Puts the user's last published page under the program's handle.
void load_published(const std::string& dir, const char* handle_name) {
  std::string path = dir + "/" + EMS_STATE_FILE;
  int f = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (f < 0) return;
  EmsRegs r = {0x4300, 1, 0, 0, nullptr};
  bool ok = regular_private(f, EMS_PAGE_BYTES);
  if (ok) {
    ems_int67(&r);
    ok = !(r.ax >> 8);
  }
  if (!ok) {
    close(f);
    return;
  }
  uint16_t h = r.dx;
  r = {0x5301, 0, 0, h, (uint8_t*)handle_name};
  ems_int67(&r);
  // Straight from the file into the store, with no buffer between.
  // sendfile writes at the store's file position: 0 in a new store, and
  // nothing else moves it (every other call on the store is positioned).
  off_t at = (off_t)find_store_page(h, 0) * EMS_PAGE_BYTES;
  ok = (at == 0 || lseek(store_fd, at, SEEK_SET) == at) &&
       sendfile(store_fd, f, nullptr, EMS_PAGE_BYTES) == EMS_PAGE_BYTES;
  close(f);
  if (!ok) {
    // A page only half put back is worse than none: start without it.
    r = {0x4500, 0, 0, h, nullptr};
    ems_int67(&r);
  }
}

int make_private_dir(const std::string& dir, std::string* why) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why) *why = dir + ": " + strerror(errno);
    return 0;
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != own_uid() ||
      (st.st_mode & 077) != 0) {
    if (why) *why = dir + ": not a private directory of this user (mode 0700 needed)";
    return 0;
  }
  return 1;
}

}  // namespace

void ems_int67(EmsRegs* r) {
  uint8_t e = dispatch(r);
  r->ax = (uint16_t)((e << 8) | (r->ax & 0xFF));
}

std::string ems_runtime_dir(std::string* why) {
  std::string dir;
  const char* own = getenv("QVEL_RUNTIME");
  const char* xdg = getenv("XDG_RUNTIME_DIR");
  if (own && *own)
    dir = own;
  else if (xdg && *xdg == '/')
    dir = std::string(xdg) + "/qvel";
  else
    dir = "/tmp/qvel-" + std::to_string(own_uid());
  return make_private_dir(dir, why) ? dir : std::string();
}

int ems_pages_from_env() {
  const char* text = getenv("QVEL_EMS_PAGES");
  if (!text || !*text) return EMS_DEFAULT_PAGES;
  char* end = nullptr;
  errno = 0;
  long n = strtol(text, &end, 10);
  if (*end || errno || n < 0 || n > EMS_MAX_PAGES || !(text[0] >= '0' && text[0] <= '9')) return -1;
  return (int)n;
}

int ems_machine_create(int pages, const char* handle_name, std::string* why) {
  ems_machine_close();
  if (pages <= 0 || !arena_base()) return 0;
  // The directory of the published page is checked first: refused, no EMS.
  std::string dir = ems_runtime_dir(why);
  if (dir.empty()) return 0;
  int f = store_create(pages);
  if (f < 0) {
    if (why) *why = std::string("the EMS store: ") + strerror(errno);
    return 0;
  }
  store_fd = f;
  store_pages = pages;
  install_tables(pages);
  arena_inherit_fd(store_fd, EMS_FD_ENV);
  load_published(dir, handle_name);
  return 1;
}

int ems_machine_attach() {
  ems_machine_close();
  const char* text = getenv(EMS_FD_ENV);
  if (!text || !*text || !arena_base()) return 0;
  char* end = nullptr;
  long f = strtol(text, &end, 10);
  unsetenv(EMS_FD_ENV);
  if (*end || f < 0 || f > 1 << 20) return 0;
  int pages = get16(drv() + D_PAGES);
  if (pages < 1 || pages > EMS_MAX_PAGES || !regular_private((int)f, (off_t)pages * EMS_PAGE_BYTES))
    return 0;
  int seals = fcntl((int)f, F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) return 0;
  fcntl((int)f, F_SETFD, FD_CLOEXEC);
  store_fd = (int)f;
  store_pages = pages;
  return 1;
}

int ems_machine_publish(const char* handle_name, const char* tag) {
  if (!tables_sound()) return 0;
  int h = find_name((const uint8_t*)handle_name);
  if (!h || get16(handle_rec(h) + 2) != 1) return 0;
  uint8_t page[EMS_PAGE_BYTES];
  if (pread(store_fd, page, sizeof page, (off_t)find_store_page(h, 0) * EMS_PAGE_BYTES) !=
      EMS_PAGE_BYTES)
    return 0;
  // Only our own format: a foreign block published by another version
  // stays as it was.
  if (strncmp((const char*)page, tag, 16) != 0) return 0;
  std::string dir = ems_runtime_dir();
  if (dir.empty()) return 0;
  std::string path = dir + "/" + EMS_STATE_FILE;
  std::string temp = path + ".XXXXXX";
  int f = mkostemp(temp.data(), O_CLOEXEC);
  if (f < 0) return 0;
  // No fsync: the runtime directory is meant to be lost at a reboot anyway.
  bool ok = write(f, page, sizeof page) == EMS_PAGE_BYTES;
  ok = close(f) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return 1;
  unlink(temp.c_str());
  return 0;
}

void ems_machine_close() {
  for (int i = 0; i < 4; i++)
    if (store_fd >= 0 && arena_base()) frame_unmap(i);
  for (auto& m : frame_map) m = {FREE, FREE, FREE};
  if (store_fd >= 0) close(store_fd);
  store_fd = -1;
  store_pages = 0;
}
