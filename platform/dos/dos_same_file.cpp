// Whether two DOS paths name one file: the installer must not copy a file
// onto itself, which would empty it.
#include <sys/stat.h>

#include "dos.h"
#include "dos_drives.h"

int dos_same_file(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return 0;
  dos::ResolvedPath first, second;
  if (!dos::resolve_path(a, dos::NameUse::lookup, first) || !first.found) return 0;
  if (!dos::resolve_path(b, dos::NameUse::lookup, second) || !second.found) return 0;
  // On an image drive a file has one path inside its volume (the image
  // is locked, so no other drive reaches it).
  if (!first.inside.empty() || !second.inside.empty())
    return first.drive == second.drive && first.inside == second.inside ? 1 : 0;
  if (first.host == second.host) return 1;
  // Two drives on one folder, a symbolic or hard link: the host file's
  // identity decides.
  struct stat st_first, st_second;
  if (stat(first.host.c_str(), &st_first) != 0 || stat(second.host.c_str(), &st_second) != 0)
    return 0;
  return st_first.st_dev == st_second.st_dev && st_first.st_ino == st_second.st_ino ? 1 : 0;
}
