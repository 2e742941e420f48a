// The environment, the working directory and absolute paths on POSIX.
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host_files.h"

namespace host {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::vector<std::string> arguments(int argc, char** argv) { return {argv, argv + argc}; }

char path_list_separator() { return ':'; }

std::string working_directory() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::string absolute_path(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  std::string full = path;
  if (full.empty() || full[0] != '/') full = working_directory() + "/" + full;
  SplitPath split = split_path(full);
  return join_path("/", split.names);
}

std::string volume_root(const std::string&) { return "/"; }

}  // namespace host
