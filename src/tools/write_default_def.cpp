// Writes the default QVEL.DEF for installing (share/qvel/QVEL.DEF): the
// same bytes a new user gets, for the standard drive map, where B: is the
// home directory and C: Qvel's own directory.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands/default_definitions.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  unlink((std::string(argv[1]) + "/QVEL.DEF").c_str());
  return write_default_definitions_text(argv[1], default_definitions_text('B', 'C')) ? 0 : 1;
}
