// The search for a file along PATH, as the C runtime of DOS does it
// (without adding extensions): the current directory of the current drive,
// then each PATH element from left to right. An element may start with a
// drive letter and colon; a directory that does not start with '\' or '/'
// is relative to that drive's current directory, and an empty directory
// is the drive's root. Empty elements (";;") are skipped, as are elements
// on invalid drives. Any directory entry of the name counts.
#include <cstring>
#include <string>
#include <string_view>

#include "dos.h"
#include "dos_drives.h"

namespace {

bool found_at(const std::string& candidate, dos::ResolvedPath* resolved) {
  return dos::resolve_path(candidate, dos::NameUse::lookup, *resolved) && resolved->found;
}

// The candidate for name in one PATH element.
std::string in_element(std::string_view element, const char* name) {
  std::string candidate;
  std::string_view dir = element;
  if (dir.size() >= 2 && dir[1] == ':') {
    candidate.assign(dir.substr(0, 2));
    dir.remove_prefix(2);
    if (dir.empty()) candidate += '\\';  // "C:" is the root of C:
  }
  candidate += dir;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') candidate += '\\';
  candidate += name;
  return candidate;
}

}  // namespace

int dos_search_path(const char* name, char* out, int size) {
  if (out != nullptr && size > 0) out[0] = '\0';
  if (name == nullptr || *name == '\0' || out == nullptr || size <= 0) return 0;

  dos::ResolvedPath resolved;
  bool found = found_at(name, &resolved);
  // A name with a drive or a directory of its own is looked for only where
  // it says.
  bool bare = std::strpbrk(name, "\\/:") == nullptr;
  if (!found && bare) {
    if (const char* path = dos_getenv("PATH")) {
      std::string_view rest = path;
      while (!found) {
        size_t semicolon = rest.find(';');
        std::string_view element = rest.substr(0, semicolon);
        if (!element.empty()) found = found_at(in_element(element, name), &resolved);
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
      }
    }
  }
  if (!found) return 0;
  // A result that does not fit is refused, never cut short.
  if (resolved.dos.size() + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(out, resolved.dos.c_str(), resolved.dos.size() + 1);
  return 1;
}
