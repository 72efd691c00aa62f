// QVEL.DIR: reading it with every check outside input needs, and writing
// it whole beside the old one so that a reader never sees half a file.
#include <cstring>

#include "files/filetable.h"
#include "files/names.h"
#include "platform/disk.h"
#include "platform/dos.h"
#include "platform/sjis.h"
#include "screen/frame.h"
#include "screen/screen.h"
#include "startup/state.h"
#include "tree/tree.h"
#include "tree/treefile.h"
#include "screen/texts.h"

namespace {

constexpr char END_MARK = 0x1A;
constexpr int NAME_MAX = 12;

char file_text[TREE_FILE_MAX + 1];
TreeNode parsed[TREE_CAPACITY];

int is_mark(char c) { return c == ' ' || c == ':' || c == '+' || c == '='; }

struct Parse {
  int count;                     // records complete
  int depth;                     // marks on the line so far
  int name_len;
  int in_name;
  int path_len[MAX_DEPTH + 1];   // DOS path length of the last record per depth
  char name[NAME_MAX + 1];
};

// Ends one line; 0 when it makes the file broken.
int end_line(Parse* p) {
  p->name[p->name_len] = 0;
  if (p->count == 0) {
    // By length: a NUL after the backslash must not pass for the end.
    if (p->depth != 0 || p->name_len != 1 || p->name[0] != '\\') return 0;
    p->path_len[0] = 2;  // "A:"
  } else {
    int prev = parsed[p->count - 1].depth;
    if (p->depth < 1 || p->depth > MAX_DEPTH || p->depth > prev + 1) return 0;
    if (!tree_name_valid(p->name, p->name_len)) return 0;
    int len = p->path_len[p->depth - 1] + 1 + p->name_len;
    if (len > TREE_PATH_MAX) return 0;
    p->path_len[p->depth] = len;
  }
  if (p->count >= TREE_CAPACITY - 1) return 0;  // one record stays for the terminator
  TreeNode* t = &parsed[p->count++];
  memset(t, 0, sizeof *t);
  t->depth = (uint8_t)p->depth;
  memcpy(t->name, p->name, p->name_len);
  p->depth = p->name_len = p->in_name = 0;
  return 1;
}

}  // namespace

int tree_name_valid(const char* name, int len) {
  if (len == 0 || len > NAME_MAX) return 0;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
  for (int i = 0; i < len; i++) {
    uint8_t b = (uint8_t)name[i];
    if (is_sjis_lead(b)) {
      if (i + 1 >= len || !is_sjis_trail((uint8_t)name[i + 1])) return 0;
      i++;
      continue;
    }
    if (b < 0x20 || b == 0x7F || strchr(INVALID_NAME_CHARS, b)) return 0;
  }
  return 1;
}

void tree_file_path(int pane, char* out) {
  memcpy(out, "A:\\QVEL.DIR", 12);
  out[0] = (char)('A' + pane_drive[pane]);
}

int tree_file_format(int pane, char* out) {
  int len = 0;
  for (int i = 0; i <= tree_last[pane] && i < TREE_CAPACITY; i++) {
    const TreeNode& t = tree_table[pane][i];
    int marks = (int)strnlen(branch_table[pane][i], t.depth);
    memcpy(out + len, branch_table[pane][i], marks);
    len += marks;
    int name_len = (int)strnlen(t.name, NAME_MAX + 1);
    if (name_len > NAME_MAX) name_len = NAME_MAX;
    memcpy(out + len, t.name, name_len);
    len += name_len;
    out[len++] = '\r';
    out[len++] = '\n';
  }
  out[len++] = END_MARK;
  return len;
}

int tree_file_parse(int pane, const char* text, int length) {
  if (length < 3 || text[0] != '\\') return TREE_FILE_BROKEN;
  Parse p{};
  for (int i = 0; i < length; i++) {
    char c = text[i];
    if (c == END_MARK) break;
    if (c == '\r') continue;
    if (c == '\n') {
      if (!end_line(&p)) return TREE_FILE_BROKEN;
    } else if (is_mark(c) && !p.in_name) {
      p.depth++;
    } else {
      // A mark inside a name is a character DOS forbids.
      if (is_mark(c) || p.name_len >= NAME_MAX) return TREE_FILE_BROKEN;
      p.in_name = 1;
      p.name[p.name_len++] = c;
    }
    if (p.depth > MAX_DEPTH) return TREE_FILE_BROKEN;
  }
  // A last line without LF is dropped; a file without a whole root line
  // has no tree at all.
  if (p.count == 0) return TREE_FILE_BROKEN;
  memcpy(tree_table[pane], parsed, p.count * sizeof(TreeNode));
  tree_table[pane][p.count] = TreeNode{};
  tree_last[pane] = (uint16_t)(p.count - 1);
  tree_incomplete[pane] = 0;
  tree_build_branches(pane);
  return 1;
}

namespace {

// A file written before links were kept shut may hold a linked directory's
// loop below it: such a node keeps no children.  Only nodes with children
// are looked at.
void drop_below_links(int pane) {
  const TreeNode* t = tree_table[pane];
  int dropped = 0;
  for (int i = 1; i <= tree_last[pane]; i++) {
    if (t[i + 1].depth <= t[i].depth || i + 1 > tree_last[pane]) continue;
    tree_node_path(pane, i, 0);
    if (dos_link_kind(path_buf) == DOS_NOT_LINK) continue;
    TreeNode none{};
    tree_replace_subtree(pane, i, &none, 0);
    dropped = 1;
  }
  if (dropped) tree_build_branches(pane);
}

}  // namespace

int tree_file_read(int pane) {
  char path[12];
  tree_file_path(pane, path);
  show_access_lamp(pane == 0 ? LAMP_READ : LAMP_IDLE, pane == 1 ? LAMP_READ : LAMP_IDLE);
  int handle;
  if (dos_open(path, DOS_OPEN_READ, &handle) != DOS_OK) {
    show_access_lamp(LAMP_IDLE, LAMP_IDLE);
    return 0;
  }
  uint32_t done = 0;
  int rc = dos_read(handle, file_text, sizeof file_text, &done);
  dos_close(handle);
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  if (rc != DOS_OK) return 0;
  int result = TREE_FILE_BROKEN;
  // More bytes than a full table gives, before any end mark: broken.
  if (done <= (uint32_t)TREE_FILE_MAX || memchr(file_text, END_MARK, TREE_FILE_MAX))
    result = tree_file_parse(pane, file_text, (int)(done > (uint32_t)TREE_FILE_MAX ? TREE_FILE_MAX : done));
  if (result == TREE_FILE_BROKEN) info_box(tx(TX_TREE_FILE_BROKEN));
  if (result == 1) drop_below_links(pane);
  return result;
}

int tree_file_write(int pane, int flags) {
  show_face(FACE_WRITING);
  char path[12];
  tree_file_path(pane, path);
  show_access_lamp(pane == 0 ? LAMP_WRITE : LAMP_IDLE, pane == 1 ? LAMP_WRITE : LAMP_IDLE);
  int len = tree_file_format(pane, file_text);
  int create = flags & TREE_FILE_CREATE;
  int rc = disk_replace_file(path, file_text, (size_t)len, create);
  show_access_lamp(LAMP_IDLE, LAMP_IDLE);
  if (rc == DISK_REPLACED) return 1;
  // Without the create flag a file that is absent or cannot be replaced
  // (read-only medium or file) is left alone without a word, as after
  // every tree change; an asked-for write that fails is said.
  if (rc == DISK_WRITE_FAILED || (create && rc == DISK_CREATE_FAILED)) {
    show_face(FACE_FAILURE);
    info_box(tx(TX_TREE_FILE_UNWRITABLE));
  }
  return 0;
}

void tree_write_command() {
  int pane = state_block->active_pane;
  int written = tree_file_write(pane, TREE_FILE_CREATE);
  read_disk_free(pane_drive[pane]);
  for (int p = 0; p < 2; p++) {
    if (tree_cursor_node(p) == 0) read_directory(p, 0, READ_SYNC_TREE | READ_FILES);
  }
  if (written) info_box(tx(TX_TREE_FILE_WRITTEN));
  screen_redraw_main();
}
