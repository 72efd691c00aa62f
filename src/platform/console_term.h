// The terminal backend opened on given descriptors, for the benchmarks
// that count the bytes a screen change costs.  No terminal checks, no
// probing, no signal handlers.
#pragma once

int console_term_open_on(int input_fd, int output_fd, const char* term, int rows, int cols);
