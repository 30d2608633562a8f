// The program's entry: Ctrl-Break policy, banner, command line, file names.
#pragma once
#include <cstdint>

constexpr int NAME_MAX_CHARS = 80;

extern char source_name[NAME_MAX_CHARS + 1];
extern char dest_name[NAME_MAX_CHARS + 1];
extern int16_t forced_display_type;
// The exit status once the reader has finished without error; the save
// lowers it to a failure when a fragment asked for was not saved.
extern int run_status;

// The name up to the first '.' of its last component, then '.', the
// extension. False, and nothing written, when that would not fit 80 characters.
bool make_file_name(char* buffer, const char* name, const char* extension);
void show_banner();
// Ctrl-Break handlers: 0 ends the program, non-zero lets it go on.
int break_abort_handler();
int break_ignore_handler();
// Mouse driver function 0: FFFFh when a driver answers, 0 when none does.
uint16_t mouse_reset();
// The control module's state as at program start.
void control_reset();
// Every module of the program as at its start: start-up calls it, and so does
// a test's machine, so that no run sees what an earlier one left.
void program_reset();
int snipora_main(int argc, char** argv);
