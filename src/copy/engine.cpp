// The copy engine: checks, namesakes, order, buffers, and file by file the
// reading and writing phases with the progress box.  A copy is written
// aside and put in place only when it is whole, so that nothing the user
// had is lost whatever stops it; a move deletes its source only after a
// verified copy.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands/commands.h"
#include "copy/copy_internal.h"
#include "ems/ems.h"
#include "fileops/fileops.h"
#include "files/filetable.h"
#include "files/filewin.h"
#include "files/names.h"
#include "platform/arena.h"
#include "platform/console.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "screen/texts.h"
#include "tree/tree.h"

char copy_source_dir[DOS_PATH_MAX];
char copy_dest_dir[DOS_PATH_MAX];

int copy_join(char* out, const char* dir, const char* name) {
  // Twice per file of a run: by hand rather than through printf.
  const size_t a = std::strlen(dir), b = std::strlen(name);
  if (a + 1 + b >= static_cast<size_t>(DOS_PATH_MAX)) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, dir, a);
  out[a] = '\\';
  std::memcpy(out + a + 1, name, b + 1);
  return 1;
}

namespace {

// RUN_NAMESAKE: the file met a namesake it was not checked for; nothing
// was shown or written yet.
enum : int { RUN_GO = 1, RUN_STOP = 0, RUN_NEXT = 2, RUN_NAMESAKE = 3 };

// The pace of the run's drawing: about that of the terminal's updates.
constexpr uint32_t FOLLOW_MS = 40;

// A figure drawn at most every FOLLOW_MS; a change in between waits.
struct Paced {
  bool drawn = false, waiting = false;
  uint32_t ms = 0;
  // Drawing now: else it is marked waiting.
  bool due() {
    waiting = drawn && clock_ms() - ms < FOLLOW_MS;
    return !waiting;
  }
  void done() {
    drawn = true;
    waiting = false;
    ms = clock_ms();
  }
};

struct Run {
  int operation = 0;
  int src = 0, dst = 0;
  bool same_drive_move = false;
  bool box_drawn = false;
  bool asked = false;          // the batch question was put
  int sources_kept = 0;        // moves whose source could not go after the copy
  uint8_t buffers = 0;
  uint8_t* buffer[MAX_COPY_BUFFERS] = {};
  int ems_groups = 0;
  uint16_t ems_copy_handle = 0;
  uint64_t total = 0;          // bytes of all marked files
  uint64_t written = 0;        // bytes written so far
  uint64_t file_written = 0;   // of the current file
  uint64_t file_size = 0;
  int shown_percent = 0;
  uint32_t start_ms = 0;
  int64_t shown_elapsed = 0;
  // The box's figures and the free space follow at the source list's pace.
  Paced progress, space;
};

Run run;
uint16_t process_list[FILE_CAPACITY];
uint8_t verified[FILE_CAPACITY];
// The marked files the batch check found without a namesake, in the list
// or on the disk: their turn does not look again, since the new file is
// made only where no entry of its name is (one that turned up meanwhile
// makes that fail, and is then asked about as any namesake).
uint8_t namesake_free[FILE_CAPACITY];
char batch_names[FILE_CAPACITY * DOS_NAME_SLOT];
uint16_t batch_index[FILE_CAPACITY];
uint8_t batch_taken[FILE_CAPACITY];

// The source list follows the copy at about the pace the terminal is
// brought up to date, not at every file of a fast run: a file's turn is
// drawn when the last drawing is that old, and the turn left waiting is
// drawn before anything is shown over the list and at the end.
int follow_waiting = -1;
bool follow_started = false;
uint32_t follow_ms = 0;

void draw_source_turn(int index) {
  redraw_source_list(index, run.operation, run.same_drive_move && !run.box_drawn);
  follow_waiting = -1;
  follow_started = true;
  follow_ms = clock_ms();
}

void follow_source(int index) {
  if (!follow_started || clock_ms() - follow_ms >= FOLLOW_MS) draw_source_turn(index);
  else follow_waiting = index;
}

void draw_progress();
void draw_run_space();

// What waits is drawn before anything is shown over the screen.
void settle_source() {
  if (follow_waiting >= 0) draw_source_turn(follow_waiting);
  if (run.progress.waiting) draw_progress();
  if (run.space.waiting) draw_run_space();
}

// The free space of a drive the run wrote to or freed space on.
void draw_run_space() {
  draw_free_space(run.dst);
  if (run.operation || pane_drive[run.src] == pane_drive[run.dst]) draw_free_space(run.src);
  run.space.done();
}

int64_t elapsed_seconds() { return static_cast<int64_t>((clock_ms() - run.start_ms) / 1000u); }

// Between blocks: the elapsed time when its second changed, a resize taken,
// and the terminal brought up to date now and then.
void between_blocks() {
  if (screen_take_resize()) {
    screen_relayout_main();
    source_list_forget();
    if (run.box_drawn) progress_box_draw(static_cast<uint64_t>(run.buffers + run.ems_groups) * COPY_BUFFER_SIZE);
    run.shown_percent = 0;
    run.shown_elapsed = -1;
  }
  const int64_t e = elapsed_seconds();
  if (e != run.shown_elapsed) {
    run.shown_elapsed = e;
    show_elapsed(e);
  }
  console_flush_paced();
}

void draw_progress() {
  run.progress.done();
  if (run.file_size > 0) draw_fill_gauge(65, 0, 4, run.file_written, run.file_size, ATTR_WHITE);
  if (run.total == 0 || run.written == 0) return;
  const int percent = static_cast<int>(static_cast<unsigned __int128>(run.written) * 100 / run.total);
  if (percent <= run.shown_percent) return;
  run.shown_percent = percent;
  const int top = progress_box_top();
  draw_fill_gauge(58, top + 2, 11, run.written, run.total, ATTR_WHITE);
  char text[16];
  std::snprintf(text, sizeof text, "%3d%%", percent);
  put_text(70, top + 2, text);
  // The expected duration of the whole run, from the exact elapsed time.
  const double elapsed = (clock_ms() - run.start_ms) / 1000.0;
  const double expected = elapsed * static_cast<double>(run.total) / static_cast<double>(run.written);
  format_hms(static_cast<int64_t>(expected));
  put_text(66, top + 4, path_buf);
}

void show_progress() {
  if (run.progress.due()) draw_progress();
}

void free_buffers_of_run() {
  for (int i = 0; i < run.buffers; i++) std::free(run.buffer[i]);
  run.buffers = 0;
  if (run.ems_groups > 0) ems_release(run.ems_copy_handle);
  run.ems_groups = 0;
  run.ems_copy_handle = 0;
}

bool copy_ems_enabled() {
  const char* line = def_setting_line("Copy_EMS");
  return line && line[8] == '1';
}

void allocate_ems_area() {
  if (!copy_ems_enabled() || ems_handle == 0 || !ems_frame_contiguous()) return;
  int groups = ems_free_pages() / 2 / 4;
  if (groups > EMS_COPY_GROUPS_MAX) groups = EMS_COPY_GROUPS_MAX;
  if (groups <= 0) return;
  run.ems_copy_handle = ems_alloc(groups * 4);
  if (run.ems_copy_handle != 0) run.ems_groups = groups;
}

uint8_t* map_group(int g) {
  for (int p = 0; p < 4; p++) ems_map(p, 4 * g + p, run.ems_copy_handle);
  return far_ptr(ems_frame, 0);
}

void entry_name(int pane, int index, char* out) { format_entry_name(pane, index, out, 0); }

void stop_box(int face, int text) {
  settle_source();
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  if (face != FACE_NONE) show_face(face);
  info_box(tx(text));
}

// One file's data, from the open source into the new file.
struct Transfer {
  int in = -1, out = -1;
  uint64_t size_at_open = 0;
  uint64_t position = 0;  // of the source
  uint32_t length[MAX_COPY_BUFFERS + EMS_COPY_GROUPS_MAX] = {};
};

// Fills one block: a short read before the size the file had at its
// opening is read again; only an empty read, or reaching that size, ends
// the file.  0 done, else a DOS error.
int read_block(Transfer& t, uint8_t* buffer, uint32_t* got) {
  *got = 0;
  while (*got < COPY_BUFFER_SIZE) {
    uint32_t n = 0;
    const int err = dos_read(t.in, buffer + *got, COPY_BUFFER_SIZE - *got, &n);
    if (err) return err;
    *got += n;
    t.position += n;
    if (n == 0 || t.position >= t.size_at_open) break;
  }
  return 0;
}

// The written count, the gauges, the ESC check after one write (not after
// a file's last block: the run checks once per file after it).
int after_write(uint32_t asked, uint32_t done, int err, bool more) {
  run.written += done;
  run.file_written += done;
  if (err) {
    stop_box(FACE_FAILURE, TX_FAILED);
    return RUN_STOP;
  }
  show_progress();
  between_blocks();
  if (done < asked) {
    stop_box(FACE_FAILURE, TX_DISK_FULL);
    return RUN_STOP;
  }
  return more && check_escape() ? RUN_STOP : RUN_GO;
}

// The reading and writing phases until the file is complete.  RUN_GO when
// the file is whole, RUN_STOP when the run must end.
int transfer_phases(Transfer& t) {
  for (;;) {
    show_access_lamp(run.src == 0 ? LAMP_READ : LAMP_IDLE, run.src == 1 ? LAMP_READ : LAMP_IDLE);
    int filled = 0;
    bool ended = false;
    for (int b = 0; b < run.buffers && !ended; b++) {
      int err = read_block(t, run.buffer[b], &t.length[filled]);
      if (err) {
        stop_box(FACE_FAILURE, TX_FAILED);
        return RUN_STOP;
      }
      filled++;
      if (t.length[filled - 1] < COPY_BUFFER_SIZE) {
        ended = true;
        break;
      }
      between_blocks();
      if (check_escape()) return RUN_STOP;
    }
    int ems_filled = 0;
    for (int g = 0; g < run.ems_groups && !ended; g++) {
      int err = read_block(t, map_group(g), &t.length[run.buffers + g]);
      if (err) {
        stop_box(FACE_FAILURE, TX_FAILED);
        return RUN_STOP;
      }
      ems_filled++;
      if (t.length[run.buffers + g] < COPY_BUFFER_SIZE) {
        ended = true;
        break;
      }
      between_blocks();
      if (check_escape()) return RUN_STOP;
    }
    show_access_lamp(run.dst == 0 ? LAMP_WRITE : LAMP_IDLE, run.dst == 1 ? LAMP_WRITE : LAMP_IDLE);
    for (int b = 0; b < filled; b++) {
      uint32_t done = 0;
      const int err = dos_write(t.out, run.buffer[b], t.length[b], &done);
      const int r = after_write(t.length[b], done, err, t.length[b] == COPY_BUFFER_SIZE);
      if (r != RUN_GO) return r;
    }
    if (t.length[filled - 1] < COPY_BUFFER_SIZE) return RUN_GO;
    if (run.ems_groups == 0) continue;
    for (int g = 0; g < ems_filled; g++) {
      uint32_t done = 0;
      const uint32_t n = t.length[run.buffers + g];
      const int err = dos_write(t.out, map_group(g), n, &done);
      const int r = after_write(n, done, err, n == COPY_BUFFER_SIZE);
      if (r != RUN_GO) return r;
    }
    if (ems_filled > 0 && t.length[run.buffers + ems_filled - 1] < COPY_BUFFER_SIZE) return RUN_GO;
  }
}

// Face 17 and the same-directory message.
int refuse_same(int text) {
  settle_source();
  show_face(FACE_WRONG);
  info_box(tx(text));
  return RUN_STOP;
}

bool same_host_entry(const char* a, const char* b) {
  DosFileInfo x, y;
  return dos_path_info(a, &x) == DOS_OK && dos_path_info(b, &y) == DOS_OK && x.device == y.device &&
         x.inode == y.inode;
}

void count_clusters(int pane, uint64_t size, bool freed) {
  const int drive = pane_drive[pane] % 26;
  const uint32_t cluster = cluster_bytes[drive];
  if (cluster == 0) return;
  const uint64_t n = round_to_cluster(size, cluster) / cluster;
  if (freed) free_clusters[drive] += n;
  else free_clusters[drive] = free_clusters[drive] > n ? free_clusters[drive] - n : 0;
}

// Copies one file to dest_path; for a move deletes the source once the
// copy is verified.  RUN_GO or RUN_STOP; RUN_NAMESAKE when `unchecked` and
// the name is taken.
int copy_file(int index, const char* src_path, const char* dest_path, bool overwrite, bool unchecked = false) {
  const FileEntry& e = file_table[run.src][index];
  if (!run.box_drawn) {
    // A move within one drive draws it only when a file must be copied.
    if (!run.same_drive_move) progress_box_draw(static_cast<uint64_t>(run.buffers + run.ems_groups) * COPY_BUFFER_SIZE);
    run.box_drawn = !run.same_drive_move;
  }
  Transfer t;
  // The source's walk and the copy's are one look at the disk.
  dos_walk_look_once(1);
  if (dos_open(src_path, DOS_OPEN_READ, &t.in) != DOS_OK) {
    dos_walk_look_once(0);
    settle_source();
    error_box(tx(TX_OPEN_FAILED));
    return RUN_STOP;
  }
  DosFileInfo before;
  if (dos_file_info(t.in, &before) != DOS_OK) before = DosFileInfo{};
  if (overwrite && same_host_entry(src_path, dest_path)) {
    dos_walk_look_once(0);
    dos_close(t.in);
    return refuse_same(TX_SAME_DIRECTORY);
  }
  const int created = dos_create_aside(dest_path, overwrite ? 1 : 0, &t.out);
  dos_walk_look_once(0);
  if (const int err = created; err != DOS_OK) {
    dos_close(t.in);
    if (unchecked && err == DOS_ERR_FILE_EXISTS) return RUN_NAMESAKE;
    settle_source();
    error_box(tx(TX_OPEN_FAILED));
    return RUN_STOP;
  }
  t.size_at_open = before.size;
  run.file_size = before.size;
  run.file_written = 0;
  dos_transfer_pair(t.in, t.out);
  const int r = transfer_phases(t);
  dos_transfer_pair(-1, -1);
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  if (r != RUN_GO) {
    dos_discard(t.out);
    dos_close(t.in);
    return RUN_STOP;
  }
  dos_set_file_time(t.out, e.date, e.time);
  DosFileInfo after, named;
  // Only a move deletes the source, and only one verified: unchanged while
  // it was read, and the name must still lead to that file (one saved in
  // its place meanwhile is not the one copied).  A copy asks neither.
  const bool unchanged = (run.operation & 1) && dos_file_info(t.in, &after) == DOS_OK &&
                         after.size == before.size && after.mtime_ns == before.mtime_ns &&
                         run.file_written == before.size && dos_path_info(src_path, &named) == DOS_OK &&
                         named.device == after.device && named.inode == after.inode;
  dos_close(t.in);
  // The file replaced, or the source deleted next, is only given up for
  // a copy known to be on the disk: a write the disk fails after taking
  // it would otherwise lose both.
  if ((overwrite || (run.operation & 1)) && dos_flush(t.out) != DOS_OK) {
    dos_discard(t.out);
    stop_box(FACE_FAILURE, TX_FAILED);
    return RUN_STOP;
  }
  const uint8_t attr = e.attributes & (DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_ARCHIVE);
  const int err = dos_commit(t.out, attr);
  if (err != DOS_OK) {
    stop_box(FACE_FAILURE, err == DOS_ERR_FILE_EXISTS ? TX_OPEN_FAILED : TX_FAILED);
    return RUN_STOP;
  }
  count_clusters(run.dst, before.size, false);
  if (unchanged) verified[index] = 1;
  if (run.operation & 1) {
    if (unchanged && dos_delete(src_path) == DOS_OK) count_clusters(run.src, before.size, true);
    else run.sources_kept++;
  }
  return RUN_GO;
}

// One file of the list.  RUN_GO or RUN_NEXT to go on, RUN_STOP to end.
int process_file(int index, SameNameMode mode) {
  char name[16], src_path[DOS_PATH_MAX], dest_path[DOS_PATH_MAX];
  entry_name(run.src, index, name);
  if (!copy_join(src_path, copy_source_dir, name) || !copy_join(dest_path, copy_dest_dir, name)) {
    settle_source();
    error_box(tx(TX_OPEN_FAILED));
    return RUN_STOP;
  }
  follow_source(index);
  run.file_written = 0;
  bool overwrite = false;
  int dest_index = -1;
  FileEntry dest_entry;
  uint64_t dest_size = 0;
  // A move within one drive renames, which would fail on a namesake
  // instead of asking: it always looks.
  const bool unchecked = namesake_free[index] && !run.same_drive_move;
  const int found = unchecked ? 0 : copy_find_namesake(index, &dest_index, &dest_entry, &dest_size);
  if (found) {
    int action = SAME_OVERWRITE;
    if (mode == NEWER_ONLY && found == 2 && copy_compare_entries(index, dest_entry) != 0) action = SAME_SKIP;
    if (mode == SKIP_ALL) action = SAME_SKIP;
    // A namesake that turned up after the batch question was not put is
    // never overwritten without asking.
    if (mode == DECIDE_LATER || !run.asked) {
      settle_source();
      copy_unlisted_entry = dest_entry;
      copy_unlisted_size = dest_size;
      action = ask_same_name(index, dest_index, run.operation);
      source_list_forget();
    }
    switch (action) {
      case SAME_CANCEL: return RUN_STOP;
      case SAME_SKIP: set_mark(run.src, index, 0); return RUN_NEXT;
      case SAME_OVERWRITE: overwrite = true; break;
      case SAME_RENAME_COPY:
        if (!copy_join(dest_path, copy_dest_dir, command_line)) return RUN_STOP;
        break;
      case SAME_RENAME_EXISTING: {
        char existing[DOS_PATH_MAX], renamed[DOS_PATH_MAX];
        if (!copy_join(renamed, copy_dest_dir, command_line) || !copy_join(existing, copy_dest_dir, name) ||
            dos_rename(existing, renamed) != DOS_OK) {
          settle_source();
          error_box(tx(TX_RENAME_FAILED));
          set_mark(run.src, index, 0);
          return RUN_NEXT;
        }
        break;
      }
    }
  }
  if (run.same_drive_move && !overwrite) {
    show_access_lamp(run.dst == 0 ? LAMP_WRITE : LAMP_IDLE, run.dst == 1 ? LAMP_WRITE : LAMP_IDLE);
    const int err = dos_rename(src_path, dest_path);
    show_access_lamp(LAMP_IDLE, LAMP_IDLE);
    if (err == DOS_ERR_NOT_SAME_DEVICE) {
      // A mount point inside the drive: copy, then delete.
      if (copy_file(index, src_path, dest_path, false) != RUN_GO) return RUN_STOP;
    } else if (err != DOS_OK) {
      settle_source();
      error_box(tx(TX_RENAME_FAILED));
    }
    set_mark(run.src, index, 0);
    return check_escape() ? RUN_STOP : RUN_NEXT;
  }
  const int r = copy_file(index, src_path, dest_path, overwrite, unchecked);
  if (r != RUN_NAMESAKE) return r;
  namesake_free[index] = 0;
  return process_file(index, mode);
}

// Step 7's count: the namesakes of the marked files, in the list or (one
// look at the destination for all of them) on the disk.
int count_namesakes() {
  int namesakes = 0, n = 0;
  for (int i = 0; i < file_count[run.src]; i++) {
    if (!is_marked(run.src, i)) continue;
    if (find_same_name(run.src, i)) {
      namesakes++;
      continue;
    }
    entry_name(run.src, i, batch_names + n * DOS_NAME_SLOT);
    batch_index[n++] = static_cast<uint16_t>(i);
  }
  if (n == 0) return namesakes;
  auto searched = [](int i) {
    int index;
    FileEntry entry;
    uint64_t size;
    return copy_find_namesake(i, &index, &entry, &size) != 0;
  };
  // Not to be had at once: each file asks the disk itself.
  const bool batch = dos_names_taken(copy_dest_dir, batch_names, n, batch_taken) == DOS_OK;
  for (int k = 0; k < n; k++) {
    const int i = batch_index[k];
    // A name the batch found taken: its own search decides (a name
    // without an 8.3 form, a race).
    if (batch && !batch_taken[k]) namesake_free[i] = 1;
    else if (searched(i)) namesakes++;
    else if (batch) namesake_free[i] = 1;
  }
  return namesakes;
}

void build_process_list(int mark_order, int count) {
  const FileEntry* t = file_table[run.src];
  int next = 0;
  for (int k = 0; k < count; k++) {
    if (mark_order) {
      for (int i = 0; i < file_count[run.src]; i++)
        if (t[i].mark_order == k + 1) process_list[k] = static_cast<uint16_t>(i);
    } else {
      while (next < file_count[run.src] && t[next].mark_order == 0) next++;
      process_list[k] = static_cast<uint16_t>(next++);
    }
  }
}

// Unmarking renumbers the later marks: in mark order the list keeps the
// indexes fixed, the numbers move.
int run_files(int count, SameNameMode mode) {
  for (int k = 0; k < count; k++) {
    const int index = process_list[k];
    if (index >= file_count[run.src] || !is_marked(run.src, index)) continue;
    const int r = process_file(index, mode);
    if (r == RUN_STOP) {
      settle_source();
      return 0;
    }
    if (r == RUN_NEXT) continue;
    set_mark(run.src, index, 0);
    if (check_escape()) {
      settle_source();
      return 0;
    }
    show_clock(72, 0);
    if (run.space.due()) draw_run_space();
  }
  if (count > 0) draw_source_turn(process_list[count - 1]);
  if (run.progress.waiting) draw_progress();
  run.space.waiting = false;
  // Both figures once at the end, as every file used to: the source pane's
  // is drawn in its current colour even when its drive did not change.
  draw_free_space(0);
  draw_free_space(1);
  return 1;
}

bool list_on_screen = false;

int copy_run(int operation, int report) {
  run = Run();
  std::memset(verified, 0, sizeof verified);
  std::memset(namesake_free, 0, sizeof namesake_free);
  if (list_on_screen) source_list_as_drawn();
  else source_list_forget();
  list_on_screen = false;
  follow_waiting = -1;
  follow_started = false;
  run.operation = operation & 1;
  run.src = pane_active();
  run.dst = pane_other();
  const int y = screen_rows / 2;

  // 1, 2: the directories; the destination read again without marks.
  tree_node_path(run.src, tree_cursor_node(run.src), 0);
  std::snprintf(copy_source_dir, sizeof copy_source_dir, "%.*s", DOS_PATH_MAX - 1, path_buf);
  tree_node_path(run.dst, tree_cursor_node(run.dst), 0);
  std::snprintf(copy_dest_dir, sizeof copy_dest_dir, "%.*s", DOS_PATH_MAX - 1, path_buf);
  if (mark_count[run.dst]) clear_marks(run.dst);
  read_directory(run.dst, tree_cursor_node(run.dst), READ_FILES);

  // 3: the same directory, also through two drive letters or a link.
  char src_root[DOS_PATH_MAX + 2], dst_root[DOS_PATH_MAX + 2];
  std::snprintf(src_root, sizeof src_root, "%s%s", copy_source_dir, copy_source_dir[2] ? "" : "\\");
  std::snprintf(dst_root, sizeof dst_root, "%s%s", copy_dest_dir, copy_dest_dir[2] ? "" : "\\");
  if (panes_same_node() || same_host_entry(src_root, dst_root)) {
    refuse_same(TX_SAME_DIRECTORY);
    return 0;
  }
  // 4, 5
  if (list_stale[run.src]) read_directory(run.src, tree_cursor_node(run.src), READ_FILES | READ_KEEP_MARKS);
  if (file_count[run.src] == 0) return 1;
  // 6
  if (drive_state[pane_drive[run.dst] % 26] == 0 || (run.operation && drive_state[pane_drive[run.src] % 26] == 0)) {
    refuse_same(TX_WRITE_PROTECTED);
    return 0;
  }
  // 7: namesakes, also those the destination list does not show.
  const int namesakes = count_namesakes();
  SameNameMode mode = NEWER_ONLY;
  if (namesakes > 0) {
    run.asked = true;
    const int choice = copy_batch_question(namesakes, run.operation);
    if (choice == 0) return 0;
    mode = static_cast<SameNameMode>(choice);
    if (mark_count[run.src] == 0) return 1;
  }
  if (mark_count[run.src] == 0) return 1;
  // 8 - 10
  run.total = marked_bytes_sum(run.src, 1);
  const int mark_order = ask_processing_order(50, y + 2);
  const int count = mark_count[run.src];
  build_process_list(mark_order, count);

  // 11, 12: buffers.
  while (run.buffers < MAX_COPY_BUFFERS) {
    void* p = std::aligned_alloc(4096, 65536);
    if (!p) break;
    run.buffer[run.buffers++] = static_cast<uint8_t*>(p);
  }
  if (run.buffers == 0) {
    error_box(tx(TX_NO_MEMORY));
    return 0;
  }
  mark_lists_stale();
  allocate_ems_area();

  // 13 - 15
  run.same_drive_move = run.operation == COPY_OPERATION_MOVE && panes_same_drive();
  show_face(run.operation ? FACE_MOVING : FACE_COPYING);
  if (!run.same_drive_move) {
    progress_box_draw(static_cast<uint64_t>(run.buffers + run.ems_groups) * COPY_BUFFER_SIZE);
    run.box_drawn = true;
  }
  run.start_ms = clock_ms();
  run.shown_elapsed = 0;

  const int result = run_files(count, mode);
  if (result && (report & COPY_REPORT) && run.sources_kept > 0) {
    // Copied, but still in the source too: not a move done.
    stop_box(FACE_FAILURE, TX_MOVE_SOURCES_KEPT);
  } else if (result && (report & COPY_REPORT)) {
    show_face(run.shown_elapsed >= 40 ? FACE_TIRED : FACE_GRIN);
    info_box_joined(tx(run.operation ? TX_MOVE : TX_COPY), tx(TX_DONE_SUFFIX));
  }
  return result;
}

}  // namespace

int copy_find_namesake(int source_index, int* index, FileEntry* entry, uint64_t* size) {
  const int src = pane_active();
  const int listed = find_same_name(src, source_index);
  if (listed) {
    *index = listed - 1;
    *entry = file_table[1 - src][listed - 1];
    *size = file_entry_size(1 - src, listed - 1);
    return 1;
  }
  // Not in the list (beyond its capacity, created meanwhile, hidden by the
  // mask): the disk decides.
  char name[16], path[DOS_PATH_MAX];
  format_entry_name(src, source_index, name, 0);
  DosFind rec;
  if (!copy_join(path, copy_dest_dir, name) ||
      dos_find_first(path, DOS_ATTR_READ_ONLY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY, &rec) != DOS_OK)
    return 0;
  *index = -1;
  std::memset(entry, 0, sizeof *entry);
  entry_name_from_dos(rec.name, entry->base_name, entry->extension);
  entry->size = rec.size;
  entry->date = rec.date;
  entry->time = rec.time;
  entry->attributes = rec.attr;
  *size = dos_find_size(&rec);
  return 2;
}

void copy_list_on_screen() { list_on_screen = true; }

int copy_verified(int index) { return index >= 0 && index < FILE_CAPACITY && verified[index]; }

int copy_marked_files(int operation, int report) {
  const int result = copy_run(operation, report);
  if (run.buffers > 0 || run.ems_groups > 0) {
    free_buffers_of_run();
    mark_lists_stale();
  }
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  copy_source_dir[0] = copy_dest_dir[0] = 0;
  return result;
}
