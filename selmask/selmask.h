// The mask modifier's shared state and its working steps: the start-up
// and run sequence, the mask entry, the search for QBASIC.EXE and the
// patch pass that writes the new mask over every "TXT" of the editor.
#pragma once
#include <cstdint>

struct DosFile;

// The /p directory (at most 127 characters, the longest DOS command line)
// and whether a valid /p option was read.
extern char option_pathname[128];
extern bool option_given;
// The new extension mask; the patch takes its first three bytes as they
// stand, terminating NUL included.
extern char new_mask[4];
// The QBASIC.EXE that is patched, as found or as given with /p.
extern char qbasic_path[256];

// Start-up and run sequence. selmask_main reads the command line (a bad
// one ends with the usage text and status 1), sets up the screen and runs
// the working steps; it never returns.
[[noreturn]] void selmask_main(int argc, char** argv);
// 0: the command line is good (option_given / option_pathname set);
// otherwise the status to end with, after the texts have been printed.
int read_command_line(int argc, char** argv);
void show_intro(const char* short_name, const char* long_title);
[[noreturn]] void exit_program();
void on_break();
// The shared dialogs set up for selmask: its endings, the quit question
// of Alt-X and its help window.
void use_selmask_dialogs();
extern const char* const selmask_help_lines[8];

// The working steps.
bool enter_mask();
void locate_qbasic();
[[noreturn]] void patch_qbasic();

// The pass itself: copies source to work in blocks of 2048 bytes with
// every "TXT" overwritten by the three mask bytes. The hooks, when given,
// run once per block: after_read right after the block was read (true
// stops the pass: the user pressed Esc), after_write once the block and
// its look-ahead bytes are done, with the bytes done so far. The disk is
// read and written in larger pieces; whatever result the pass returns,
// the work file holds every byte done before it stopped (unless writing
// it failed).
enum PassResult : int16_t {
  pass_done = 0,
  pass_interrupted = 1,
  pass_read_error = 2,
  pass_write_error = 3,
};
struct PassCounts {
  int64_t written;  // bytes written to the work file
  bool replaced;    // at least one occurrence was overwritten
};
PassResult patch_pass(DosFile* source, DosFile* work, const char* mask,
                      bool (*after_read)(), void (*after_write)(int64_t written),
                      PassCounts* counts);

// Splits a DOS path as the C runtime's fnsplit does: drive ("C:" or
// empty), directory (up to and including its last '\' or '/', or empty),
// base name and extension (with its dot). Each buffer has room for the
// whole path, so nothing is ever cut.
constexpr int path_room = 256;
struct PathParts {
  char drive[3];
  char dir[path_room];
  char name[path_room];
  char ext[path_room];
};
void split_path(const char* path, PathParts* parts);
