// The main screen of both panes: its composition over the pane windows,
// the re-layout after a resize, and the one refresh after an operation
// that changed the disk.  It sits above the pane windows (files/, tree/)
// and below the operations (drive list, make directory, file operations,
// copy, viewer, commands, utilities, tree operations), which call it; the
// layers below reach its drawing only through the hooks of screen/frame.h,
// which main_screen_install sets.
#pragma once

// Sets the main-screen hooks of screen/frame.h (start-up, test fixtures).
void main_screen_install();

// Whole main screen: label line, frames, list, face 0, both tree windows.
void redraw_screen();
// Frames, titles, headings, mask, counter line, free space and lamps.
void draw_main_frame();
void redraw_frame_and_list();

// After screen_take_resize() returned non-zero: both panes' cursors put
// back on their node and file for the new rows, and the whole screen drawn.
// Any loop may call it at its safe points.
void main_screen_resize();

// main_screen_refresh flags: what changed and which panes show it.
enum : int {
  REFRESH_FILES = 0x01,       // re-read the directory's file list (else its tree level only)
  REFRESH_KEEP_MARKS = 0x02,  // marks of the files still there stay
  REFRESH_STALE = 0x04,       // the disk changed under both lists: both marked stale
  REFRESH_RESCAN = 0x08,      // rescan the directory's whole subtree, not only its level
  REFRESH_OTHER = 0x10,       // the directory under the other pane's tree cursor changed too
  REFRESH_NO_REDRAW = 0x20,   // the caller draws (it has more to put right first)
};
// The same refresh every operation that changed the disk ends with: the
// directory `node` of `pane` (and with REFRESH_OTHER the other pane's
// cursor directory) is read again, its tree level synchronised or its
// subtree rescanned, which rewrites an existing QVEL.DIR and shares the
// tree with the other pane on the same drive; a pane on the same drive
// keeps its cursor on its directory when the indexes moved; an emptied
// active list gives the focus back to the tree; the free space of both
// panes' drives is read again; the screen is redrawn.  1 when a tree
// changed.
int main_screen_refresh(int pane, int node, int flags);

// After an operation that failed: 1 when a file it may have taken from
// the list of `pane` (a marked one, or the one under the cursor) is no
// longer on the disk, so that the list offers what is not there.
int main_screen_listed_gone(int pane);
// Then the list is read again through main_screen_refresh (with
// REFRESH_FILES and `flags`) before the user is back at it.  1 when it was.
int main_screen_refresh_if_gone(int pane, int flags);
