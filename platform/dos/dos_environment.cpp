// The DOS environment and version, and the command interpreter's one
// command.
//
// PATH is the program's own: DOS_PATH when set (host text, so its names
// are read into code page 437 as host names are), otherwise the host PATH
// with every element that lies on a drive written as that drive's DOS
// path (elements on no drive, and relative ones, are dropped). The PATH
// command changes it for the rest of the run; no host shell is ever
// started.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dos.h"
#include "dos_drives.h"
#include "dos_settings.h"
#include "host_files.h"

namespace {

bool is_path_name(const char* name) {
  return dos::upper(name) == "PATH";
}

// The host PATH in DOS terms.
std::string translate_host_path(const std::string& host_path) {
  std::string out;
  std::string_view rest = host_path;
  while (true) {
    size_t colon = rest.find(host::path_list_separator());
    std::string element(rest.substr(0, colon));
    if (!element.empty() && !host::split_path(element).root.empty()) {
      std::string absolute = host::absolute_path(element);
      int drive = 0;
      std::vector<std::string> parts;
      if (dos::drive_of_host_path(absolute, &drive, &parts)) {
        if (!out.empty()) out += ';';
        out += dos::dos_name(drive, parts);
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return out;
}

void make_path_known(dos::State& s) {
  if (s.path_known) return;
  s.path_known = true;
  if (std::optional<std::string> value = host::environment("DOS_PATH")) {
    s.path_defined = true;
    s.path_values.push_back(dos::dos_text(*value));
  } else if (std::optional<std::string> host_list = host::environment("PATH")) {
    s.path_defined = true;
    s.path_values.push_back(translate_host_path(*host_list));
  }
}

}  // namespace

void dos_version(int* major, int* minor) {
  int maj = 6, min = 22;
  // A value that is no version was refused at start; a program that did
  // not check its settings sees the default.
  if (const char* value = std::getenv("DOS_VERSION")) dos::parse_version(value, &maj, &min);
  if (major != nullptr) *major = maj;
  if (minor != nullptr) *minor = min;
}

const char* dos_getenv(const char* name) {
  if (name == nullptr) return nullptr;
  if (is_path_name(name)) {
    dos::State& s = dos::state();
    make_path_known(s);
    return s.path_defined ? s.path_values.back().c_str() : nullptr;
  }
  return std::getenv(name);
}

int dos_system(const char* command) {
  if (command == nullptr) return 1;  // a command interpreter is present
  std::string_view line = command;
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.size() < 5 || dos::upper(line.substr(0, 4)) != "PATH") return -1;
  char separator = line[4];
  if (separator != ' ' && separator != '\t' && separator != '=' && separator != ';') return -1;
  std::string_view value = line.substr(4);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t' || value.front() == '=')) {
    value.remove_prefix(1);
  }
  if (value.empty()) return -1;  // showing the path is not offered
  dos::State& s = dos::state();
  s.path_known = true;
  if (value == ";") {
    // "PATH ;" clears the search path.
    s.path_defined = false;
    return 0;
  }
  s.path_defined = true;
  s.path_values.emplace_back(value);
  return 0;
}
