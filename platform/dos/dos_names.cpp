// Directory entries: existence, delete, rename and make directory, with
// the rules of DOS rather than those of the host.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "dos.h"
#include "dos_drives.h"

namespace {

// rename that never replaces an existing entry. RENAME_NOREPLACE closes the
// gap between our own check and the rename; where the file system lacks it,
// a hard link (which also refuses an existing name) followed by an unlink
// does the same for files, and a plain rename serves directories.
int rename_no_replace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  struct stat st;
  if (lstat(from, &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return std::rename(from, to);
  if (link(from, to) != 0) return -1;
  if (unlink(from) != 0) {
    unlink(to);
    return -1;
  }
  return 0;
}

}  // namespace

bool dos_exists(const char* path) {
  if (path == nullptr) return false;
  dos::ResolvedPath resolved;
  return dos::resolve_path(path, dos::NameUse::lookup, resolved) && resolved.found;
}

int dos_remove(const char* path) {
  if (path == nullptr) return -1;
  dos::ResolvedPath resolved;
  if (!dos::resolve_path(path, dos::NameUse::lookup, resolved) || !resolved.found) return -1;
  struct stat st;
  if (lstat(resolved.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  if (unlink(resolved.host.c_str()) != 0) return -1;
  dos::sync_parent_directory(resolved.host);
  return 0;
}

int dos_rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  dos::ResolvedPath source, target;
  if (!dos::resolve_path(from, dos::NameUse::lookup, source) || !source.found) return -1;
  if (!dos::resolve_path(to, dos::NameUse::create, target)) return -1;
  // The host would move between drives and replace the target; DOS does
  // neither.
  if (source.drive != target.drive) return -1;
  if (target.found) return -1;
  if (source.parts.empty()) return -1;  // the root itself
  if (rename_no_replace(source.host.c_str(), target.host.c_str()) != 0) return -1;
  // A work file renamed to QBASIC.EXE runs as one created under that name.
  dos::make_program_executable(target.dos, target.host);
  dos::sync_parent_directory(target.host);
  dos::sync_parent_directory(source.host);
  return 0;
}

int dos_mkdir(const char* path) {
  if (path == nullptr) return -1;
  dos::ResolvedPath resolved;
  if (!dos::resolve_path(path, dos::NameUse::create, resolved) || resolved.found) return -1;
  if (mkdir(resolved.host.c_str(), 0777) != 0) return -1;
  dos::sync_parent_directory(resolved.host);
  return 0;
}
