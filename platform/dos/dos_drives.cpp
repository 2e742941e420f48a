// The drive map, the current drive and directories, and the resolution of
// DOS paths to host paths.
#include "dos_drives.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dos.h"
#include "host_files.h"
#include "image_drive.h"
#include "open_image.h"

namespace dos {

std::unique_ptr<State> g_state;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The absolute form of a drive root: through the host's resolution of
// links where it exists, so that the host working directory (always a real
// path) can be compared with it; lexically where it does not (a floppy
// drive without its medium).
std::string absolute_root(const std::string& value) { return host::absolute_path(value); }

std::string child(const std::string& dir, const std::string& name) { return host::join_path(dir, {name}); }

// Why a drive's root cannot serve, or empty. A floppy drive's folder may
// be missing: that is a drive without a disk in it.
std::string root_error(const char* variable, const std::string& value, bool floppy) {
  std::string named = std::string(variable) + " names " + value;
  std::string why;
  switch (host::entry_kind(value, &why)) {
    case host::EntryKind::directory: return "";
    case host::EntryKind::missing: return floppy ? "" : named + ", which does not exist";
    case host::EntryKind::unknown: return named + ", which cannot be read (" + why + ")";
    default: return named + ", which is not a directory";
  }
}

// DOS_CWD: "X:" and a path from that drive's root, in host text. The
// directory must exist; its names are kept as the host spells them.
std::string set_named_directory(State& s, const std::string& value) {
  std::string named = std::string("DOS_CWD names ") + value;
  const std::string dos_value = dos_text(value);
  std::string_view text = dos_value;
  char letter = text.size() >= 2 && text[1] == ':' ? upper_byte(text[0]) : '\0';
  if (letter < 'A' || letter > 'Z')
    return named + ", which has no drive letter (write it as a whole DOS path, such as C:\\DOS)";
  int drive = letter - 'A';
  if (!s.drives[drive].mapped)
    return named + ", but " + letter + ": is not a drive (DOS_DRIVE_" + letter + " is not set)";
  std::string path = std::string(text.substr(0, 2)) + "\\" + std::string(text.substr(2));
  ResolvedPath resolved;
  if (!resolve_path(path, NameUse::lookup, resolved) || !resolved.found)
    return named + ", which does not exist";
  bool directory = !resolved.inside.empty() ? image_is_directory(resolved)
                                            : host::entry_kind(resolved.host) == host::EntryKind::directory;
  if (!directory) return named + ", which is not a directory";
  s.current = drive;
  s.drives[drive].cwd = resolved.parts;
  return "";
}

void read_environment(State& s) {
  const std::string working = host::working_directory();
  fat::OpenImages images;  // drives on partitions of one image share its file
  for (int d = 0; d < drive_count; ++d) {
    char name[] = "DOS_DRIVE_?";
    name[sizeof name - 2] = static_cast<char>('A' + d);
    std::optional<std::string> value = host::environment(name);
    if (value && value->empty()) value.reset();
    // Z: is the root of the host drive that holds the working directory
    // ("/" on POSIX), so that every host path there can be reached.
    if (!value && d == 'Z' - 'A') value = host::volume_root(working);
    if (!value) continue;
    s.drives[d].mapped = true;
    s.drives[d].root = absolute_root(*value);
    std::string error = names_image(value->c_str())
                            ? open_image_drive(name, value->c_str(), images, &s.drives[d].image)
                            : root_error(name, *value, d < 2);
    if (s.settings_error.empty()) s.settings_error = error;
  }

  if (std::optional<std::string> named = host::environment("DOS_CWD"); named && !named->empty()) {
    std::string error = set_named_directory(s, *named);
    if (error.empty()) return;
    if (s.settings_error.empty()) s.settings_error = error;
  }

  int drive = 0;
  std::vector<std::string> parts;
  if (drive_of_host_path(working, &drive, &parts)) {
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

// The host name in directory dir that a DOS name (code page 437 bytes)
// matches: the host name of those very characters when it exists;
// otherwise the first entry, in sorted order, whose DOS form is the same
// name ignoring case; otherwise the one entry whose stand-in it is.
bool match_name(const std::string& dir, const std::string& name, std::string* host_name) {
  std::optional<std::string> spelled = host_form(name);
  if (!spelled) return false;
  if (std::optional<std::string> stored = host::entry_name(dir, *spelled)) {
    *host_name = *stored;
    return true;
  }
  std::vector<std::string> entries;
  if (!host::list_directory(dir, entries)) return false;
  std::sort(entries.begin(), entries.end());
  const std::string wanted = upper(name);
  int stand_ins = 0;
  std::string stand_in_host;
  for (const std::string& entry : entries) {
    if (dos_form(entry) != wanted) continue;
    if (!needs_stand_in(entry)) {
      *host_name = entry;
      return true;
    }
    ++stand_ins;
    stand_in_host = entry;
  }
  // Two host names with one stand-in: neither is meant for certain.
  if (stand_ins != 1) return false;
  *host_name = stand_in_host;
  return true;
}

}  // namespace

State& state() {
  if (!g_state) {
    g_state = std::make_unique<State>();
    read_environment(*g_state);
  }
  return *g_state;
}

std::string dos_name(int drive, const std::vector<std::string>& parts) {
  std::string out;
  out += static_cast<char>('A' + drive);
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += dos_form(parts[i]);
  }
  return out;
}

std::string host_path(int drive, const std::vector<std::string>& parts) {
  return host::join_path(state().drives[drive].root, parts);
}

bool drive_of_host_path(const std::string& absolute, int* drive, std::vector<std::string>* parts) {
  State& s = state();
  host::SplitPath path = host::split_path(absolute);
  int best = -1;
  size_t best_depth = 0;
  for (int d = 0; d < drive_count; ++d) {
    if (!s.drives[d].mapped) continue;
    host::SplitPath root = host::split_path(s.drives[d].root);
    if (!host::same_name(root.root, path.root) || root.names.size() > path.names.size()) continue;
    if (!std::equal(root.names.begin(), root.names.end(), path.names.begin(), host::same_name)) continue;
    if (best < 0 || root.names.size() > best_depth) {
      best = d;
      best_depth = root.names.size();
    }
  }
  if (best < 0) return false;
  *drive = best;
  parts->assign(path.names.begin() + static_cast<std::ptrdiff_t>(best_depth), path.names.end());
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
    char letter = upper_byte(path[0]);
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    path.remove_prefix(2);
  }
  if (drive < 0 || drive >= drive_count || !s.drives[drive].mapped) return false;

  // The names from the root, "." and ".." resolved as DOS does, by the text
  // alone; ".." at the root stays at the root. A relative path starts with
  // the current directory's names, which are host names (on a host drive)
  // and so are not read as DOS names again: the first host_names of names.
  std::vector<std::string> names;
  if (path.empty() || !is_separator(path[0])) names = s.drives[drive].cwd;
  size_t host_names = names.size();
  size_t i = 0;
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view name = path.substr(i, end - i);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
      host_names = std::min(host_names, names.size());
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
    if (k < host_names) {
      // A name of the current directory: as it is, while it exists.
      out.found = out.found && host::entry_name(dir, names[k]).has_value();
      out.parts.push_back(names[k]);
      dir = child(dir, names[k]);
      continue;
    }
    if (out.found && match_name(dir, names[k], &host_name)) {
      out.parts.push_back(host_name);
      dir = child(dir, host_name);
      continue;
    }
    out.found = false;
    bool last = k + 1 == names.size();
    // A new name takes only the characters DOS allows in one.
    if (use == NameUse::create && last && refused_new_name(names[k])) return false;
    // A name no host file can have (a control code) is a name of nothing.
    std::optional<std::string> spelled = host_form(use == NameUse::create && last ? upper(names[k]) : names[k]);
    if (!spelled) return false;
    out.parts.push_back(*spelled);
  }
  if (out.found && names.empty()) {
    // The root itself (or a current directory that vanished on the host).
    out.found = host::entry_kind(dir) != host::EntryKind::missing;
  }
  out.dos = dos_name(drive, out.parts);
  out.host = host_path(drive, out.parts);
  return true;
}

bool sync_parent_directory(const std::string& host_path) { return host::sync_parent_directory(host_path); }

void make_program_executable(const std::string& dos_name, const std::string& host_path) {
  std::string name = upper(dos_name);
  bool program = false;
  for (const char* extension : {".EXE", ".COM", ".BAT"})
    program = program || (name.size() >= 4 && name.compare(name.size() - 4, 4, extension) == 0);
  if (program) host::make_executable(host_path);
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
