// The arena is a sealed memfd of 1 MB, mapped MAP_SHARED, so that the
// launcher and every QVL.EXE it starts see the same bytes and nothing on
// a file system can be written by anybody else.  The launcher hands the
// descriptor to QVL.EXE through ARENA_FD_ENV; commands and shells never
// get it (close-on-exec, variable removed).
//
// Layout (absolute addresses):
//   00000  interrupt vectors (67h -> EMS driver header)
//   00501  BIOS flag byte
//   00600  DOS work area (segment 60h): DA/UA list at 6Ch, line mode at 113h
//   01000  DOS kernel: magic, current drive, break flag, version; the
//          list of lists at 1040h, first MCB segment in the word before it
//   01100  26 current-directory structures of 81 bytes
//   02000  EMS driver: device header, handle and page tables
//   08000  drive map text
//   10000  MCB chain: a system block, the launcher's block, the free rest
//   C0000  EMS page frame, four 16 KB pages
#include "platform/arena.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/drives.h"

namespace {

uint8_t* base = nullptr;
int fd = -1;

constexpr char KERNEL_MAGIC[8] = {'Q', 'V', 'E', 'L', 'D', 'O', 'S', '1'};
// Kernel variables at ARENA_KERNEL_SEG:
constexpr int K_CUR_DRIVE = 0x08, K_BREAK = 0x09, K_VER_MAJOR = 0x0A, K_VER_MINOR = 0x0B;
// Within the list of lists:
constexpr int LOL_CDS_PTR = 0x16, LOL_BLOCK_DEVICES = 0x20, LOL_LASTDRIVE = 0x21;

constexpr uint16_t SYSTEM_MCB_PARAS = 0x3F;
constexpr uint16_t LAUNCHER_MCB = ARENA_FIRST_MCB + SYSTEM_MCB_PARAS + 1;
constexpr uint16_t LAUNCHER_PARAS = ARENA_LAUNCHER_BYTES / 16;
constexpr uint16_t FREE_MCB = LAUNCHER_MCB + LAUNCHER_PARAS + 1;
static_assert(LAUNCHER_MCB + 1 == ARENA_LAUNCHER_PSP);

struct Inherited { int fd; const char* env; };
Inherited inherited[4];
int inherited_count = 0;

void put16(uint8_t* p, uint16_t v) { p[0] = (uint8_t)v; p[1] = (uint8_t)(v >> 8); }

void write_mcb(uint16_t seg, char type, uint16_t owner, uint16_t paras) {
  uint8_t* m = far_ptr(seg, 0);
  m[0] = (uint8_t)type;
  put16(m + 1, owner);
  put16(m + 3, paras);
}

void layout_fixed() {
  uint8_t* k = far_ptr(ARENA_KERNEL_SEG, 0);
  memcpy(k, KERNEL_MAGIC, sizeof KERNEL_MAGIC);
  k[K_VER_MAJOR] = 6;
  k[K_VER_MINOR] = 20;
  k[K_BREAK] = 0;
  put16(k + ARENA_LOL_OFF - 2, ARENA_FIRST_MCB);
  uint8_t* lol = k + ARENA_LOL_OFF;
  put16(lol + LOL_CDS_PTR, 0);
  put16(lol + LOL_CDS_PTR + 2, ARENA_CDS_SEG);
  lol[LOL_LASTDRIVE] = 26;

  arena_base()[BIOS_FLAG_ADDR] = 0;
  *far_ptr(DOS_WORK_SEG, DOS_LINE_MODE_OFF) = 0x01;

  write_mcb(ARENA_FIRST_MCB, 'M', 0x0008, SYSTEM_MCB_PARAS);
  write_mcb(LAUNCHER_MCB, 'M', ARENA_LAUNCHER_PSP, LAUNCHER_PARAS);
  write_mcb(FREE_MCB, 'Z', 0, (uint16_t)(ARENA_TOP_SEG - FREE_MCB - 1));
  uint8_t* psp = far_ptr(ARENA_LAUNCHER_PSP, 0);
  psp[0] = 0xCD;
  psp[1] = 0x20;
  put16(psp + 2, ARENA_TOP_SEG);  // top of memory, as in every prefix
}

// FD_CLOEXEC is the only descriptor flag: set outright, not read first.
void set_cloexec(int f, int on) { fcntl(f, F_SETFD, on ? FD_CLOEXEC : 0); }

int map_fd(int f) {
  void* p = mmap(nullptr, ARENA_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
  if (p == MAP_FAILED) return 0;
  base = (uint8_t*)p;
  fd = f;
  return 1;
}

}  // namespace

uint8_t* arena_base() { return base; }
int arena_fd() { return fd; }

void arena_destroy() {
  if (base) munmap(base, ARENA_BYTES);
  if (fd >= 0) close(fd);
  base = nullptr;
  fd = -1;
  inherited_count = 0;
}

int arena_create() {
  arena_destroy();
  int f = memfd_create("qvel-arena", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (f < 0) return 0;
  // Sealed size: a mapping can never lose its pages under either process.
  if (ftruncate(f, ARENA_BYTES) != 0 ||
      fcntl(f, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0 || !map_fd(f)) {
    close(f);
    return 0;
  }
  layout_fixed();
  arena_layout_drives();
  return 1;
}

int arena_attach() {
  const char* text = getenv(ARENA_FD_ENV);
  if (!text || !*text) return 0;
  char* end = nullptr;
  long f = strtol(text, &end, 10);
  unsetenv(ARENA_FD_ENV);
  if (*end || f < 0 || f > 1 << 20) return 0;
  struct stat st;
  if (fstat((int)f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != ARENA_BYTES ||
      st.st_uid != geteuid())
    return 0;
  int seals = fcntl((int)f, F_GET_SEALS);
  if (seals < 0 || !(seals & F_SEAL_SHRINK)) return 0;
  set_cloexec((int)f, 1);
  arena_destroy();
  if (!map_fd((int)f)) return 0;
  if (memcmp(far_ptr(ARENA_KERNEL_SEG, 0), KERNEL_MAGIC, sizeof KERNEL_MAGIC) != 0) {
    arena_destroy();
    return 0;
  }
  return 1;
}

void arena_inherit_fd(int f, const char* env) {
  if (inherited_count < (int)(sizeof inherited / sizeof inherited[0]))
    inherited[inherited_count++] = {f, env};
}

void arena_share_with_children(int share) {
  Inherited all[5];
  int n = 0;
  if (fd >= 0) all[n++] = {fd, ARENA_FD_ENV};
  for (int i = 0; i < inherited_count; i++) all[n++] = inherited[i];
  for (int i = 0; i < n; i++) {
    set_cloexec(all[i].fd, !share);
    if (share)
      setenv(all[i].env, std::to_string(all[i].fd).c_str(), 1);
    else
      unsetenv(all[i].env);
  }
}

uint8_t* dos_cds(int drive) {
  if (!base || drive < 0 || drive >= 26) return nullptr;
  return far_ptr(ARENA_CDS_SEG, (uint16_t)(drive * CDS_BYTES));
}
uint8_t* dos_current_drive() { return base ? far_ptr(ARENA_KERNEL_SEG, K_CUR_DRIVE) : nullptr; }
uint8_t* dos_break_flag() { return base ? far_ptr(ARENA_KERNEL_SEG, K_BREAK) : nullptr; }

void dos_list_of_lists(uint16_t* seg, uint16_t* off) {
  *seg = ARENA_KERNEL_SEG;
  *off = ARENA_LOL_OFF;
}

void dos_get_version(uint8_t* major, uint8_t* minor) {
  uint8_t* k = far_ptr(ARENA_KERNEL_SEG, 0);
  *major = k[K_VER_MAJOR];
  *minor = k[K_VER_MINOR];
}

char* arena_drive_map() { return base ? (char*)far_ptr(ARENA_MAP_SEG, 0) : nullptr; }

void arena_layout_drives() {
  if (!base) return;
  int drives = drive_map_count();
  if (drives < 1 || drives > 26) drives = 1;
  char* map = arena_drive_map();
  if (!drive_map_serialize(map, ARENA_MAP_BYTES)) map[0] = 0;
  far_ptr(ARENA_KERNEL_SEG, ARENA_LOL_OFF)[LOL_BLOCK_DEVICES] = (uint8_t)drives;
  for (int d = 0; d < 26; d++) {
    uint8_t* c = dos_cds(d);
    memset(c, 0, CDS_BYTES);
    if (d >= drives) continue;
    c[0] = (uint8_t)('A' + d);
    c[1] = ':';
    c[2] = '\\';
    c[0x44] = 0x40;   // physical drive
    put16(c + 0x4F, 2);  // offset of the root backslash
  }
  uint8_t* daua = far_ptr(DOS_WORK_SEG, DOS_DAUA_OFF);
  for (int d = 0; d < 16; d++)
    daua[d] = d < drives ? drive_daua_code(d) : 0;
  uint8_t* cur = dos_current_drive();
  if (*cur >= drives) *cur = 0;
}
