// The file operations on the marked files of the active pane, and the two
// services the copy engine uses as well (copy/ may call them: they draw
// only through the screen layer and read only the shared state).
#pragma once

// ---- services.cpp ---------------------------------------------------------
// Takes one waiting key without waiting: ESC says "やめちゃった。", beeps
// and gives 1; any other key is dropped (0).  Polled between files and
// between blocks.
int check_escape();
// 1 for mark order, 0 for list order.  Marks numbered from the top down
// need no question (0); otherwise (none marked too) the menu "処理の順番は？"
// asks, its frame at (x - 1, y - 1), ESC refused.
int ask_processing_order(int x, int y);
