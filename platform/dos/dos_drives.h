// The DOS drives on host directories and the one place where a DOS path
// becomes a drive, a DOS name and a host path.
//
// DOS_DRIVE_A ... DOS_DRIVE_Z name the host directory that serves as each
// drive's root; Z: is "/" unless DOS_DRIVE_Z is set (an empty value counts
// as unset). The current drive at start is the one whose root holds the
// host working directory most deeply; when two drives are equally deep
// (two letters on the same directory), the earlier letter wins, so C: on
// "/" is preferred to Z:. Its current directory is the host working
// directory below that root; every other drive starts at its root.
// DOS_CWD ("C:\DOS") names the current drive and directory instead.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos_host_names.h"
namespace fat {
class Volume;
}

namespace dos {

constexpr int drive_count = 26;

struct Drive {
  bool mapped = false;
  std::string root;              // host directory, absolute, no trailing '/'
                                 // except for a root itself ("/", "C:/")
  std::vector<std::string> cwd;  // host names of the current directory
                                 // below the root, outermost first
  // A drive on a FAT disk image (image_drive.h): its volume, locked for
  // the run; root is then the image file's path.
  std::shared_ptr<fat::Volume> image;
};

struct State {
  Drive drives[drive_count];
  int current = 2;  // 0 = A

  // The program's own PATH (the DOS environment), made on first use from
  // DOS_PATH or the host PATH, and changed by the PATH command. Every value
  // is kept until the reset, so a pointer that dos_getenv gave stays valid
  // after a later PATH command.
  bool path_known = false;
  bool path_defined = false;
  std::deque<std::string> path_values;  // the current one last

  // The host files the run has renamed or removed, by the DOS name they
  // had ("C:\DOS\QBASIC.EXE"): their host paths.
  std::map<std::string, std::string> vacated;

  // Why a drive or the current directory named in the environment cannot
  // be used (the first such setting), or empty. The drive stays mapped as
  // given, so every lookup on it fails as DOS's would.
  std::string settings_error;
};

// The state, read from the environment on first use (while g_state is
// empty: at start, and after the tests drop it).
State& state();
extern std::unique_ptr<State> g_state;

enum class NameUse {
  lookup,  // a name not found keeps its typed spelling
  create,  // a last name not found is made upper case, as FAT stores it;
           // one with a character DOS refuses in a name does not resolve
};

struct ResolvedPath {
  int drive = 0;                   // 0 = A
  std::vector<std::string> parts;  // host names below the drive's root
  std::string dos;                 // "C:\DIR\FILE.EXT", upper case
  std::string host;                // the host path
  bool found = false;              // every name exists on the host
  std::string inside;              // on an image drive: the path inside
                                   // the volume ("\DIR\FILE.EXT"), and
                                   // host is empty; else empty
};

// Turns a DOS path into its drive, DOS name and host path. "\" and "/"
// separate; an optional "X:" selects the drive; a path that does not
// start with a separator starts at that drive's current directory; "."
// and ".." are resolved within the drive and ".." at the root stays
// there, so the host path never leaves the drive's root. Each name is
// matched against the host directory without regard to case: an exact
// match wins, otherwise the first match in sorted order. False for an
// empty path, a path that holds a NUL, an invalid drive letter or an
// unmapped drive.
bool resolve_path(std::string_view path, NameUse use, ResolvedPath& out);

// "C:\" followed by the DOS forms of the host names, joined by '\'.
std::string dos_name(int drive, const std::vector<std::string>& parts);
// The host path of names below a drive's root.
std::string host_path(int drive, const std::vector<std::string>& parts);

// The drive whose root holds an absolute host path most deeply (ties to
// the earlier letter), and the host names below that root. False when no
// mapped drive holds it.
bool drive_of_host_path(const std::string& absolute, int* drive,
                        std::vector<std::string>* parts);

// A DOS name keeps meaning the host file the run moved away from it. The
// host may hold two names that differ only in case, which DOS sees as
// one: once the run has renamed or removed the one it named, the DOS
// name resolves to the other, which the run never named. note_vacated
// records a renamed or removed source; keep_vacated_name makes the
// target of a rename or replace that resolves to such another file the
// host name the run vacated again, so that file is left as it is.
void note_vacated(const ResolvedPath& source);
void keep_vacated_name(ResolvedPath& target);

// Syncs the directory that holds host_path, so that a created, renamed
// or removed entry survives a power loss; false when that failed (a file
// system that cannot sync a directory is no failure). The operation
// itself has already happened: a caller for whom the entry must last
// reports the failure, the others go on.
bool sync_parent_directory(const std::string& host_path);

// DOS runs .EXE, .COM and .BAT files by name: such a file gets the host's
// execute bits wherever it has read bits (on a host that has them).
void make_program_executable(const std::string& dos_name, const std::string& host_path);

}  // namespace dos
