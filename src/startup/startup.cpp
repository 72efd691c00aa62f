#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "tree/treewin.h"
#include "dispatch/dispatch.h"
#include "dispatch/drivelist.h"
#include "dispatch/mainscreen.h"
#include "ems/ems.h"
#include "fileops/fileops.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/drives.h"
#include "platform/ems.h"
#include "platform/runtime_file.h"
#include "platform/sjis.h"
#include "screen/dialog.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/launcher_protocol.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "screen/texts.h"

namespace {

uint16_t get16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

// The start directory lies inside a mapped drive (DOS's current
// directory there is it).
int start_dir_mapped = 0;

void say_line(const char* text) { con_print("%s\n", text); }

// Both panes on one drive: it is probed once.
void probe_panes() {
  pane_ready[0] = (uint8_t)probe_drive(pane_drive[0]);
  pane_ready[1] = panes_same_drive() ? pane_ready[0] : (uint8_t)probe_drive(pane_drive[1]);
}

// Our own DOS: the arena the launcher made, or, started alone, one of
// our own in which no launcher will be found.
void attach_dos() {
  // A file-size limit is a full disk to the DOS layer (EFBIG), not the end
  // of the program in the middle of a write.
  signal(SIGXFSZ, SIG_IGN);
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) strcpy(cwd, "/");
  if (arena_attach() && drive_map_parse(arena_drive_map())) {
    ems_machine_attach();
  } else {
    drive_map_load(cwd);
    arena_create();
    dos_set_start_directory(cwd);
  }
  const char* rest;
  start_dir_mapped = drive_of_host_path(cwd, &rest) >= 0;
}

void first_start(int argc, char** argv) {
  StateBlock* s = state_block;
  say_line("qvl.exe ver1.06\n");
  s->start_drive = (uint8_t)dos_get_drive();
  pane_drive[0] = pane_drive[1] = s->start_drive;
  s->saved_break = *dos_break_flag();
  *dos_break_flag() = 0;
  load_definitions();
  apply_idle_setting();
  take_drive_letters(argc, argv);
  for (int p = 0; p < 2; p++) read_drive_cwd(p, s->pane_path[p]);
  probe_panes();
  read_disk_free(pane_drive[s->active_pane]);
  if (!panes_same_drive()) read_disk_free(pane_drive[s->other_pane]);

  screen_enter_main();
  con_clear();
  draw_fkey_labels(2);
  clock_invalidate();
  show_clock(72, 0);
  draw_main_frame();

  tree_home(0);
  tree_home(1);
  // Loading the tree and opening both panes would read the start
  // directory several times over; nothing changes the disk in between.
  read_once_begin();
  tree_load(0, LOAD_FILE);
  tree_draw_window(0);
  if (!panes_same_drive()) tree_load(1, LOAD_FILE);
  tree_draw_window(1);
  // A start below a drive's root (a mapping that holds the directory qvl
  // was started in) wins over a remembered directory on that drive: that
  // is where the user asked to be.  At the root, the remembered one opens.
  for (int p = 0; p < 2; p++) {
    if (pane_drive[p] == s->start_drive && start_dir_mapped && strlen(s->pane_path[p]) > 3)
      open_path_in_tree(p, s->pane_path[p]);
    else
      restore_drive_dir(p);
    read_directory(p, tree_cursor_node(p), READ_SYNC_TREE | READ_FILES);
  }
  read_once_end();
  run_setting_command("Aexe", 1);
  // Drawn whole, then sent: the first frame goes out in one piece.
  console_hold_output(1);
  redraw_screen();
  console_hold_output(0);
  wait_vsync();
}

void resume() {
  StateBlock* s = state_block;
  restore_view();
  if (command_line[0])
    history_add(s->history[0], HISTORY_BYTES, command_line);
  else
    fkey_set(10, aux_text);
  // The archiver's name list, left by a pack handed over to the launcher.
  if (s->temp_dir[0]) {
    runtime_file_remove(s->temp_dir, RESPONSE_FILE_NAME);
    s->temp_dir[0] = 0;
  }
  tree_build_branches(0);
  tree_build_branches(1);
  enter_pane_dir(s->active_pane);
  run_not_started = *launcher_byte(LAUNCHER_RESULT_OFF);
  *launcher_byte(LAUNCHER_RESULT_OFF) = 0;
  run_time_report();
  apply_beep_setting();
  build_fkey_labels();
  build_ext_colours();
  apply_idle_setting();
  probe_panes();
  read_disk_free(pane_drive[s->active_pane]);
  if (!panes_same_drive()) read_disk_free(pane_drive[s->other_pane]);
  screen_enter_main();
  for (int p = 0; p < 2; p++) tree_show_node(p, tree_cursor_node(p));
  after_command();
}

}  // namespace

uint8_t* launcher_byte(int offset) { return far_ptr(launcher_seg, (uint16_t)offset); }

void own_program_path(char* buffer, int size) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = 0;
  const char* name = strrchr(exe, '/');
  name = name ? name + 1 : exe;
  std::string dos_name = sjis_from_utf8(name);
  snprintf(buffer, size, "%c:\\%s", 'A' + drive_program_drive(), dos_name.c_str());
}

int program_location(const char* path) {
  size_t n = strlen(path);
  if (n > 7 && n < sizeof program_dir + 7 && strcmp(path + n - 7, "QVL.EXE") == 0) {
    memcpy(program_dir, path, n - 7);
    program_dir[n - 7] = 0;
    return 1;
  }
  con_print("Qvel%s\n", standard_text(TEXT_NOT_FOUND));
  con_print("[%s]\n", path);
  return 0;
}

void count_drives() {
  uint8_t major, minor;
  dos_get_version(&major, &minor);
  // DOS 2 has no current-directory structures to read.
  if (major < 3) {
    drive_count = (uint8_t)dos_set_drive(dos_get_drive());
    return;
  }
  uint16_t seg, off;
  dos_list_of_lists(&seg, &off);
  const uint8_t* lol = far_ptr(seg, off);
  int n = lol[0x20];
  const uint8_t* cds = far_ptr(get16(lol + 0x18), get16(lol + 0x16));
  int count = 0;
  for (int i = 0; i < n && i < 26; i++)
    if (cds[i * CDS_BYTES + 0x44] != 0x60) count++;
  drive_count = (uint8_t)count;
}

uint16_t find_launcher() {
  uint16_t seg, off;
  dos_list_of_lists(&seg, &off);
  uint32_t s = get16(far_ptr(seg, (uint16_t)(off - 2)));
  // Each step moves forward, so a chain inside the arena ends; one that
  // runs past conventional memory is as broken as a bad type byte.
  while (s < ARENA_TOP_SEG) {
    uint8_t type = *far_ptr((uint16_t)s, 0);
    if (type == 'Z') return 0;
    if (type != 'M') break;
    const uint8_t* psp = far_ptr((uint16_t)(s + 1), 0);
    if (get16(psp) == 0x20CD &&
        memcmp(psp + LAUNCHER_SIGNATURE_OFF, LAUNCHER_SIGNATURE, LAUNCHER_SIGNATURE_BYTES) == 0)
      return (uint16_t)(s + 1);
    s += get16(far_ptr((uint16_t)s, 3)) + 1u;
  }
  early_info_box(tx(TX_MCB_BROKEN));
  return 0;
}

void take_drive_letters(int argc, char** argv) {
  int taken = 0;
  for (int a = 1; a < argc && taken < 2; a++) {
    for (int i = 0; i < 128 && argv[a][i] && taken < 2; i++) {
      int c = (unsigned char)argv[a][i];
      if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
      if (c < 'A' || c > 'Z' || c - 'A' >= drive_count) continue;
      if (taken == 0) pane_drive[0] = pane_drive[1] = (uint16_t)(c - 'A');
      else pane_drive[1] = (uint16_t)(c - 'A');
      taken++;
    }
  }
}

void run_setting_command(const char* name, int refresh) {
  const char* line = def_setting_line(name);
  if (!line) return;
  parse_def_entry(line, 4);
  if (!command_line[0]) return;
  state_block->exec_flags = EXEC_M;
  run_command();
  if (refresh) after_command();
}

int startup_early(const char* path, uint8_t* previous) {
  if (!program_location(path)) return 1;
  // Reset first: the blocks allocated after it come zeroed from the
  // kernel, and clearing them again would fault every page in.
  state_reset();
  alloc_buffers(0);
  state_set_tree_roots();
  dos_get_version(&dos_version[0], &dos_version[1]);
  dos_critical_hook = critical_error_handler;
  main_screen_install();
  screen_measure();
  count_drives();
  read_daua_table();
  launcher_seg = find_launcher();
  if (!launcher_seg) {
    say_line(tx(TX_NO_LAUNCHER));
    return 1;
  }
  *previous = *launcher_byte(LAUNCHER_STATE_OFF);
  if (*previous == LAUNCHER_ACTIVE) {
    say_line(tx(TX_EXE_UNUSABLE));
    return 1;
  }
  *launcher_byte(LAUNCHER_STATE_OFF) = LAUNCHER_ACTIVE;
  return 0;
}

int startup_state(int argc, char** argv, uint8_t previous) {
  if (!ems_init()) {
    say_line(tx(TX_NO_EMS));
    ems_handle = 0;
    init_state_defaults();
  } else if (!state_block_sound()) {
    init_state_defaults();
  }
  int resumed = 0;
  if (previous == LAUNCHER_RUN_COMMAND && ems_handle) {
    ems_restore(EMS_ALL);
    resumed = resume_tables_sound() && state_block_sound();
    if (!resumed) init_state_defaults();
  }
  if (resumed)
    resume();
  else
    first_start(argc, argv);
  if (!ems_handle) info_box(tx(TX_EMS_OFF_MODE));
  return resumed;
}

int startup_main(int argc, char** argv) {
  // The console first: its questions to the terminal and the setting up
  // of curses go on while the rest starts.
  if (!console_open()) return 1;
  attach_dos();
  char path[160];
  own_program_path(path, sizeof path);
  screen_watch_resize();
  uint8_t previous = LAUNCHER_IDLE;
  int status = startup_early(path, &previous);
  if (status) {
    console_close();
    return status;
  }
  startup_state(argc, argv, previous);
  // Frames and faces shift on a terminal that draws these characters wide;
  // the warning on stderr is gone once the screen is drawn, so say it here.
  if (console_ambiguous_wide()) info_box(tx(TX_AMBIGUOUS_WIDE));
  note_activity();
  main_loop();
}
