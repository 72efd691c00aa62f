// Making a directory in place in the tree window.
#pragma once

// ---- mkdir.cpp ------------------------------------------------------------
// Makes a subdirectory of the node, its name typed on a tree line opened
// below the cursor.  1 created, 0 cancelled or refused.
int make_directory(int pane, int node);
