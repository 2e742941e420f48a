// Host paths split into a root and names, and joined again: the same on
// both hosts but for what a root looks like and which separators there are.
#include <string>
#include <string_view>

#include "host_files.h"

namespace host {
namespace {

#ifdef _WIN32
bool is_separator(char c) { return c == '/' || c == '\\'; }

// "C:/", "//server/share/" or "/" (the current drive's root); its length
// in path, 0 for a relative path.
size_t root_length(std::string_view path, std::string& root) {
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    root = std::string(1, static_cast<char>(path[0] & ~0x20)) + ":/";
    return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // A UNC path: the server and the share are the root.
    size_t i = 2;
    std::string server_share = "//";
    for (int name = 0; name < 2 && i < path.size(); ++name) {
      size_t end = i;
      while (end < path.size() && !is_separator(path[end])) ++end;
      server_share.append(path.substr(i, end - i));
      server_share += '/';
      i = end < path.size() ? end + 1 : end;
    }
    root = server_share;
    return i;
  }
  if (!path.empty() && is_separator(path[0])) {
    root.assign(1, '/');
    return 1;
  }
  return 0;
}
#else
bool is_separator(char c) { return c == '/'; }

size_t root_length(std::string_view path, std::string& root) {
  if (!path.empty() && path[0] == '/') {
    root.assign(1, '/');
    return 1;
  }
  return 0;
}
#endif

}  // namespace

bool same_name(const std::string& a, const std::string& b) {
#ifdef _WIN32
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
#else
  return a == b;
#endif
}

SplitPath split_path(std::string_view path) {
  SplitPath out;
  size_t i = root_length(path, out.root);
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view name = path.substr(i, end - i);
    if (name == "..") {
      if (!out.names.empty()) out.names.pop_back();
    } else if (!name.empty() && name != ".") {
      out.names.emplace_back(name);
    }
    i = end + 1;
  }
  return out;
}

std::string join_path(const std::string& root, const std::vector<std::string>& names) {
  std::string out = root;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += names[i];
  }
  return out;
}

}  // namespace host
