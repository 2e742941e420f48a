// The drive map, the current drive and directories, and the resolution of
// DOS paths to host paths.
#include "dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dos.h"
#include "image_drive.h"

namespace dos {

std::unique_ptr<State> g_state;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

// Splits a host path at '/' and resolves "." and ".." lexically.
std::vector<std::string> host_parts(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(i, end - i);
    if (name == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!name.empty() && name != ".") {
      parts.emplace_back(name);
    }
    i = end + 1;
  }
  return parts;
}

std::string join_host(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

std::string current_host_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// The absolute form of a drive root. A root that exists is taken through
// realpath, so that the host working directory (always a real path) can be
// compared with it; one that does not exist (a floppy drive without its
// medium) is made absolute lexically.
std::string absolute_root(const char* value) {
  if (char* real = realpath(value, nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::string path = value;
  if (path.empty() || path[0] != '/') path = current_host_directory() + "/" + path;
  return join_host(host_parts(path));
}

// Why a drive's root cannot serve, or empty. A floppy drive's folder may
// be missing: that is a drive without a disk in it.
std::string root_error(const char* variable, const char* value, bool floppy) {
  struct stat st;
  std::string named = std::string(variable) + " names " + value;
  if (stat(value, &st) != 0) {
    if (floppy && errno == ENOENT) return "";
    if (errno == ENOENT || errno == ENOTDIR) return named + ", which does not exist";
    return named + ", which cannot be read (" + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(st.st_mode)) return named + ", which is not a directory";
  return "";
}

// DOS_CWD: "X:" and a path from that drive's root. The directory must
// exist; its names are kept as the host spells them.
std::string set_named_directory(State& s, const char* value) {
  std::string named = std::string("DOS_CWD names ") + value;
  std::string_view text = value;
  char letter = text.size() >= 2 && text[1] == ':' ? ascii_upper(text[0]) : '\0';
  if (letter < 'A' || letter > 'Z')
    return named + ", which has no drive letter (write it as a whole DOS path, such as C:\\DOS)";
  int drive = letter - 'A';
  if (!s.drives[drive].mapped)
    return named + ", but " + letter + ": is not a drive (DOS_DRIVE_" + letter + " is not set)";
  std::string path = std::string(text.substr(0, 2)) + "\\" + std::string(text.substr(2));
  ResolvedPath resolved;
  if (!resolve_path(path, NameUse::lookup, resolved) || !resolved.found)
    return named + ", which does not exist";
  struct stat st;
  bool directory = !resolved.inside.empty()
                       ? image_is_directory(resolved)
                       : stat(resolved.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!directory) return named + ", which is not a directory";
  s.current = drive;
  s.drives[drive].cwd = resolved.parts;
  return "";
}

void read_environment(State& s) {
  for (int d = 0; d < drive_count; ++d) {
    char name[] = "DOS_DRIVE_?";
    name[sizeof name - 2] = static_cast<char>('A' + d);
    const char* value = std::getenv(name);
    if (value != nullptr && *value == '\0') value = nullptr;
    if (value == nullptr && d == 'Z' - 'A') value = "/";
    if (value == nullptr) continue;
    s.drives[d].mapped = true;
    s.drives[d].root = absolute_root(value);
    std::string error = names_image(value) ? open_image_drive(name, value, &s.drives[d].image)
                                           : root_error(name, value, d < 2);
    if (s.settings_error.empty()) s.settings_error = error;
  }

  if (const char* named = std::getenv("DOS_CWD"); named != nullptr && *named != '\0') {
    std::string error = set_named_directory(s, named);
    if (error.empty()) return;
    if (s.settings_error.empty()) s.settings_error = error;
  }

  int drive = 0;
  std::vector<std::string> parts;
  if (drive_of_host_path(current_host_directory(), &drive, &parts)) {
    s.current = drive;
    s.drives[drive].cwd = std::move(parts);
    return;
  }
  // The host working directory lies on no drive: start at the root of C:,
  // or of the first mapped drive when C: is not mapped.
  s.current = -1;
  if (s.drives[2].mapped) s.current = 2;
  for (int d = 0; d < drive_count && s.current < 0; ++d) {
    if (s.drives[d].mapped) s.current = d;
  }
  if (s.current < 0) s.current = 2;  // nothing mapped: every lookup fails
}

// The host name in directory dir that DOS name matches: the exact name
// when it exists, otherwise the first match ignoring case in sorted order.
bool match_name(const std::string& dir, const std::string& name, std::string* host_name) {
  std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) {
    *host_name = name;
    return true;
  }
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(listing)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (!equal_ignoring_case(candidate, name)) continue;
    if (!found || candidate < std::string_view(*host_name)) *host_name = std::string(candidate);
    found = true;
  }
  closedir(listing);
  return found;
}

}  // namespace

State& state() {
  if (!g_state) {
    g_state = std::make_unique<State>();
    read_environment(*g_state);
  }
  return *g_state;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

std::string dos_name(int drive, const std::vector<std::string>& parts) {
  std::string out;
  out += static_cast<char>('A' + drive);
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += upper(parts[i]);
  }
  return out;
}

std::string host_path(int drive, const std::vector<std::string>& parts) {
  const std::string& root = state().drives[drive].root;
  std::string out = root;
  for (const auto& part : parts) {
    if (out.empty() || out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

bool drive_of_host_path(const std::string& absolute, int* drive, std::vector<std::string>* parts) {
  State& s = state();
  std::vector<std::string> path = host_parts(absolute);
  int best = -1;
  size_t best_depth = 0;
  for (int d = 0; d < drive_count; ++d) {
    if (!s.drives[d].mapped) continue;
    std::vector<std::string> root = host_parts(s.drives[d].root);
    if (root.size() > path.size()) continue;
    if (!std::equal(root.begin(), root.end(), path.begin())) continue;
    if (best < 0 || root.size() > best_depth) {
      best = d;
      best_depth = root.size();
    }
  }
  if (best < 0) return false;
  *drive = best;
  parts->assign(path.begin() + static_cast<std::ptrdiff_t>(best_depth), path.end());
  return true;
}

bool resolve_path(std::string_view path, NameUse use, ResolvedPath& out) {
  State& s = state();
  if (path.empty()) return false;
  // No DOS name holds a NUL, and the host reads a path only up to one:
  // "..\0X" would name the parent of the drive's root.
  if (path.find('\0') != std::string_view::npos) return false;
  int drive = s.current;
  if (path.size() >= 2 && path[1] == ':') {
    char letter = ascii_upper(path[0]);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (drive < 0 || drive >= drive_count || !s.drives[drive].mapped) return false;

  // The names from the root, "." and ".." resolved as DOS does, by the text
  // alone; ".." at the root stays at the root.
  std::vector<std::string> names;
  if (path.empty() || !is_separator(path[0])) names = s.drives[drive].cwd;
  size_t i = 0;
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view name = path.substr(i, end - i);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.emplace_back(name);
    }
    i = end + 1;
  }

  out.drive = drive;
  out.inside.clear();
  if (s.drives[drive].image) {
    resolve_on_image(*s.drives[drive].image, names, out);
    out.dos = dos_name(drive, out.parts);
    return true;
  }
  out.parts.clear();
  out.found = true;
  std::string dir = s.drives[drive].root;
  for (size_t k = 0; k < names.size(); ++k) {
    std::string host_name;
    if (out.found && match_name(dir, names[k], &host_name)) {
      out.parts.push_back(host_name);
      dir = dir == "/" ? "/" + host_name : dir + "/" + host_name;
      continue;
    }
    out.found = false;
    bool last = k + 1 == names.size();
    out.parts.push_back(use == NameUse::create && last ? upper(names[k]) : names[k]);
  }
  if (out.found && names.empty()) {
    // The root itself (or a current directory that vanished on the host).
    struct stat st;
    out.found = stat(dir.c_str(), &st) == 0;
  }
  out.dos = dos_name(drive, out.parts);
  out.host = host_path(drive, out.parts);
  return true;
}

void sync_parent_directory(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return;
  std::string parent = slash == 0 ? "/" : host_path.substr(0, slash);
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

void make_program_executable(const std::string& dos_name, const std::string& host_path) {
  std::string name = upper(dos_name);
  bool program = false;
  for (const char* extension : {".EXE", ".COM", ".BAT"})
    program = program || (name.size() >= 4 && name.compare(name.size() - 4, 4, extension) == 0);
  struct stat st;
  if (program && stat(host_path.c_str(), &st) == 0)
    chmod(host_path.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2));
}

}  // namespace dos

int dos_get_drive() { return dos::state().current; }

int dos_set_drive(int drive) {
  dos::State& s = dos::state();
  if (drive < 0 || drive >= dos::drive_count || !s.drives[drive].mapped) return -1;
  s.current = drive;
  return 0;
}

int dos_getcwd(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  dos::State& s = dos::state();
  std::string name = dos::dos_name(s.current, s.drives[s.current].cwd);
  if (name.size() + 1 > static_cast<size_t>(size)) {
    buffer[0] = '\0';
    return -1;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return 0;
}
