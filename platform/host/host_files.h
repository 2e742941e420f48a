// The host's files and folders, the one place that knows the host's API:
// POSIX in posix/, Win32 in windows/. The DOS layer above speaks only
// through these calls, so both hosts give the same DOS semantics.
//
// A host path here is UTF-8 text with '/' between names: "/home/a/c" on
// POSIX, "C:/DOSBox/c" on Windows (where backslashes are turned into '/'
// as paths come in). A path splits into its root ("/", "C:/", "//srv/share/")
// and the names below it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// An environment variable as UTF-8; nothing when unset.
std::optional<std::string> environment(const char* name);
// The program's arguments as UTF-8: argv on POSIX; on Windows the
// process's UTF-16 command line, since argv holds only what the ANSI code
// page can.
std::vector<std::string> arguments(int argc, char** argv);
// The separator of the host's PATH list: ':' on POSIX, ';' on Windows.
char path_list_separator();

struct SplitPath {
  std::string root;                // "/", "C:/", "//server/share/"; "" for a relative path
  std::vector<std::string> names;  // below the root, "." and ".." resolved lexically
};
// Splits a host path (either separator) into its root and names.
SplitPath split_path(std::string_view path);
// Whether two names (or roots) are one on the host: byte for byte on POSIX,
// ignoring the case of ASCII letters on Windows.
bool same_name(const std::string& a, const std::string& b);
// The root followed by the names, joined by '/'.
std::string join_path(const std::string& root, const std::vector<std::string>& names);

// The process's working directory, absolute.
std::string working_directory();
// The absolute form of a path: through the host's resolution of links
// when it exists, lexically (against the working directory) when not.
std::string absolute_path(const std::string& path);
// The root of the host drive that holds a path: "/" on POSIX, "C:/" for
// "C:/Users/a" on Windows.
std::string volume_root(const std::string& absolute);

// unknown: the host cannot look (a folder on the way that cannot be read).
enum class EntryKind { missing, regular, directory, other, unknown };
// What the path names, a last symbolic link followed (a link to nothing
// is missing); for unknown, the host's reason in *why.
EntryKind entry_kind(const std::string& path, std::string* why = nullptr);
// Whether the name itself is a symbolic link (a reparse point on Windows).
bool is_symbolic_link(const std::string& path);
// The name of an entry of dir as the folder stores it (the spelling of a
// case-insensitive host's own entry); nothing when there is none.
std::optional<std::string> entry_name(const std::string& dir, const std::string& name);
// Every name in a directory but "." and ".."; false when it cannot be read.
bool list_directory(const std::string& dir, std::vector<std::string>& names);

bool remove_file(const std::string& path);
bool make_directory(const std::string& path);
// Renames, failing when the target exists (the host would replace it).
bool rename_no_replace(const std::string& from, const std::string& to);
// Renames over an existing target in one step, written through to disk.
bool rename_replacing(const std::string& from, const std::string& to);
// Told of the hidden copy a move makes while it exists, so that a signal
// that ends the program can remove it: made(path, file) when it has been
// created (false refuses the move), gone(path) once it has its place or
// has been removed.
struct FileIdentity;
struct CopyWatch {
  bool (*made)(const std::string& path, const FileIdentity& file);
  void (*gone)(const std::string& path);
};
// Moves a file to another name of the same DOS drive, whose folders may lie
// on two host file systems: where the host cannot rename across them, the
// file is copied whole under a hidden name beside the target, synced,
// renamed into place and its source removed. Without replace it fails when
// the target exists; on failure the target is as it was.
bool move_file(const std::string& from, const std::string& to, bool replace, const CopyWatch* watch = nullptr);
// Makes a created, renamed or removed entry of the path's folder durable,
// where the host lets a folder be synced; false when the folder cannot be
// opened or its sync fails (a file system that has no sync for folders
// is no failure).
bool sync_parent_directory(const std::string& path);
// DOS runs .EXE, .COM and .BAT by name: the host file becomes executable
// where the host has such a mark (POSIX execute bits; Windows has none).
void make_executable(const std::string& path);
// The size and the space left for the caller on the file system of a path.
bool disk_space(const std::string& path, uint64_t* total_bytes, uint64_t* free_bytes);
// Whether two existing paths are one host file (two names, links).
bool same_file(const std::string& a, const std::string& b);

// Open files are the C runtime's descriptors on both hosts.
enum class OpenMode {
  read,    // an existing file
  write,   // made when missing; not emptied (truncate_file does that)
  append,  // made when missing, written at its end
  work,    // as write, but never through a symbolic link
};
enum class OpenFailure { none, not_regular, link, other };
// Opens a regular file. Anything else (a folder, a FIFO, a device) is
// refused at once, without blocking (not_regular); a work open of a name
// that is a symbolic link fails with link.
int open_file(const std::string& path, OpenMode mode, OpenFailure* why = nullptr);
// False when the close reports that written data was lost (a network
// file system reports a failed write there).
bool close_file(int fd);
// Reads up to count bytes; the count read, 0 at the end, -1 on an error.
long long read_file(int fd, void* buffer, size_t count);
// Writes all of the bytes; false on an error (some may have been written).
bool write_file(int fd, const void* bytes, size_t count);
bool file_size(int fd, int64_t* size);
// Empties the file.
bool truncate_file(int fd);
// Which host file an open descriptor or a name (a last link not followed)
// is: two names of one file have one identity.
struct FileIdentity {
  uint64_t volume = 0, file = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool identity_of(int fd, FileIdentity* identity);
bool path_identity(const std::string& path, FileIdentity* identity);
// Flushes the host's buffers of the file to the disk.
bool sync_file(int fd);
// The file to gets the permission bits of the file from: who may read,
// write and run it (POSIX mode bits; Windows keeps none of its own here).
bool copy_permissions(int from, int to);
// Takes an exclusive lock on the whole file, without waiting; false when
// another open of the file (another run) holds one. The lock belongs to
// this open and goes with its close, however the program ends.
bool lock_file(int fd);

}  // namespace host
