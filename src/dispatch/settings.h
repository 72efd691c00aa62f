// The screens of single letters that belong to no other area: settings
// (A), information (I), utilities (U), the beep test (B), the file-name
// mask (N) and help (HELP).  Each ends with the screen redrawn and its own
// scan code back in key_scan.
#pragma once

// ---- settings.cpp -----------------------------------------------------------
void settings_menu();
void utility_menu();
void beep_menu();
void mask_box();
void help_box();
// The width submenu of the settings menu: 1 when tree_width was chosen.
int tree_width_menu();

// ---- info.cpp ---------------------------------------------------------------
void info_screen();
