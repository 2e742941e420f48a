// The DOS services the programs call, as the C runtime of a DOS compiler
// offers them: files and directories on DOS paths, drives, the
// environment, console input, the break handler, pauses and the exit.
//
// Paths are DOS paths ("C:\DIR\FILE.EXT", "/" also separates, relative
// names start from the drive's current directory). Results follow the C
// runtime: 0 for success and -1 for failure unless said otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

// Files. Modes "rb", "wb", "r", "w" (text: CR dropped and Ctrl-Z ends
// the input on reading, "\n" written as CR LF), "ab", "a". Only regular
// files open: a directory, FIFO, socket or device is refused at once,
// without waiting and without creating anything.
struct DosFile;
DosFile* dos_fopen(const char* path, const char* mode);
// Also flushes; -1 when that write or the close fails, or when a file
// created or put in place could not have its directory entry synced.
int dos_fclose(DosFile* file);
size_t dos_fread(void* buffer, size_t size, size_t count, DosFile* file);
size_t dos_fwrite(const void* buffer, size_t size, size_t count, DosFile* file);
int dos_fgetc(DosFile* file);  // the byte, or -1 at end or on error
// Reads up to size - 1 characters, stopping after a line end, which it
// keeps; nullptr when nothing could be read.
char* dos_fgets(char* buffer, int size, DosFile* file);
int dos_fputs(const char* text, DosFile* file);  // -1 on error
int dos_feof(DosFile* file);
int dos_ferror(DosFile* file);
int64_t dos_filelength(DosFile* file);  // -1 on failure
int dos_fflush(DosFile* file);
// A program's work file, opened for writing ("w" or "wb") to be put in
// place later with dos_replace. Never through a symbolic link (a link of
// that name is removed, its target left alone), and only while no other
// run writes it: the file is locked for this run, and a file another run
// holds is refused (nullptr) and left as it is. It is emptied only once
// it is ours. A signal that ends the program from outside (SIGTERM,
// SIGHUP) removes it while it is a work file.
DosFile* dos_create_work_file(const char* path, const char* mode);
// The work file, committed to the disk, takes the name target in one
// step, within one drive: an existing file of that name is replaced, so
// there is no moment without either file. On failure (-1) the target is
// as it was. The work file stays open (and locked) until it is closed;
// where the new name could not be synced to the disk, the replace stands
// but that close fails (-1).
int dos_replace(DosFile* work, const char* target);
// 1 when path still names the very file that is open as file: the same
// file, not only the same name (another program may have put another
// file under the name since it was opened); else 0.
int dos_names_open_file(const char* path, DosFile* file);
// Flushes and commits the file to the disk (DOS "commit file"), so it
// survives a power loss; -1 and the error indicator set on failure.
int dos_fcommit(DosFile* file);
// A file written to take another's place gets that file's host
// permissions (who may read, write and run it), as the copy of a file
// keeps its attributes; a program name then adds execute only where read
// is allowed. Nothing to do on an image drive. -1 on failure.
int dos_copy_permissions(DosFile* from, DosFile* to);

// Names.
bool dos_exists(const char* path);  // a file or directory of that name
int dos_remove(const char* path);
// Within one drive only (also where the drive's folders lie on two host
// file systems), and never over an existing file.
int dos_rename(const char* from, const char* to);
int dos_mkdir(const char* path);  // one level; the parent must exist
// 1 when both paths name one existing file (the same host file, also when
// reached through two drives or two spellings), else 0.
int dos_same_file(const char* a, const char* b);

// Drives: 0 = A, 1 = B, ...
int dos_get_drive();
int dos_set_drive(int drive);  // -1 for a drive that is not mapped
// The current directory as DOS reports it, "C:\DIR" or "C:\".
int dos_getcwd(char* buffer, int size);

struct DosDiskFree {
  unsigned available_clusters;
  unsigned total_clusters;
  unsigned bytes_per_sector;
  unsigned sectors_per_cluster;  // 0xFFFF: invalid drive
};
// drive: 0 = current, 1 = A, 2 = B, ... (INT 21h function 36h).
void dos_disk_free(int drive, DosDiskFree* result);

void dos_version(int* major, int* minor);
const char* dos_getenv(const char* name);  // nullptr when not defined
// Searches the current directory, then each PATH element, for exactly
// name; fills out with the full upper-case path. 1 found, 0 not.
int dos_search_path(const char* name, char* out, int size);
// The command interpreter. The only command it knows is "PATH dir",
// which sets PATH in the program's own environment; others fail (-1).
int dos_system(const char* command);

// Console and keyboard. kbhit and getch notice Ctrl-C / Ctrl-Break and
// run the break handler: kbhit for both (the Ctrl-C key is removed),
// getch for Ctrl-Break (Ctrl-C reaches the program as character 3).
int dos_kbhit();
int dos_getch();  // a character, or 0 and then the scan code
void dos_set_break_handler(void (*handler)());

// Standard output: the host's before the screen is set up, afterwards a
// teletype on the screen at the cursor in the console attribute.
void dos_write_stdout(const char* text);
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Text for the host's standard output once the display has been put back
// at the program's end (the fatal exit's message reaches the user's
// normal screen this way).
void dos_print_after_exit(const char* text);

void dos_delay(unsigned milliseconds);
// The speaker at a frequency for a time (the finishing tune's notes).
void dos_sound(unsigned hertz, unsigned milliseconds);
void dos_sleep(unsigned seconds);

// Ends the program: the display is put back, then the process exits.
[[noreturn]] void dos_exit(int status);

// The command line as DOS gives it to a program: the host's arguments in
// code page 437, each name in them as its characters there ("C:\dä"), or
// as its stand-in where the code page lacks one, so that it names the
// host folder it says. *argc and *argv are replaced for the rest of the
// run.
void dos_command_line(int* argc, char*** argv);

// The first call of a program's entry, before its own work: a setting of
// the machine that cannot be used (a drive on a missing folder or on a
// file, a current directory that does not exist, a DOS version that is no
// version) ends the program with a message that names it on standard
// error and status 1, before anything is printed or drawn. It also chooses
// the display the machine shows: the terminal, or none where DOS_SCREEN is
// headless.
void dos_check_settings();
// For a program that cannot run without the drive (0 = A, 2 = C): when
// no folder or disk image is that drive, the same refusal, with a message
// that says which setting makes it.
void dos_require_drive(int drive);
