#include "program_name.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace machine {

const char* program_name() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#elif defined(_WIN32)
  // "C:\DOS\SELMASK.EXE" is "selmask", as the POSIX build says it.
  static const std::string name = [] {
    std::string path = _pgmptr != nullptr ? _pgmptr : "program";
    size_t slash = path.find_last_of("\\/");
    if (slash != std::string::npos) path.erase(0, slash + 1);
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot > 0) path.erase(dot);
    for (char& c : path)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return path;
  }();
  return name.c_str();
#else
  return getprogname();
#endif
}

}  // namespace machine
