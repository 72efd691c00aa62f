// Renaming in place (R): the file under the file cursor, the directory
// under the tree cursor, or on the root the drive's volume label.
#pragma once

// ---- rename.cpp -------------------------------------------------------------
// The R handler: 0 for any other key; for R 1, with key_scan R and
// key_char 'R'.
int rename_entry();
int rename_file(int pane);
int rename_directory(int pane, int node);
int rename_label(int pane);
// Makes a typed name ready for the host as typed: blanks around it and
// before a dot (the padding of the stored layout) dropped.  1 when it can
// be a name: not empty, not beginning with a dot, no '/', '\' or control
// character nor one DOS reserves (: * ? < > | "), at most 255 bytes on the
// host.
int rename_clean_name(char* name);
