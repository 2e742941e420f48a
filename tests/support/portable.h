// What the tests need of POSIX that a Windows build spells otherwise: the
// environment calls (with the host paths of std::filesystem, which are
// UTF-16 there).
#pragma once
#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The C runtime cannot hold an empty value (it removes the variable);
// the process's own environment, which the programs read, can. A value
// longer than Windows lets a variable be (a key script of too many
// keys) ends the test with a message instead of corrupting the process.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  if (std::strlen(value) > 32767) {
    std::fprintf(stderr, "setenv %s: %zu characters, more than a Windows variable holds\n", name,
                 std::strlen(value));
    std::abort();
  }
  if (*value == '\0') {
    _putenv_s(name, "");
    return SetEnvironmentVariableA(name, "") ? 0 : -1;
  }
  return _putenv_s(name, value);
}
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
  std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  if (!overwrite && _wgetenv(wide_name.c_str()) != nullptr) return 0;
  return _wputenv_s(wide_name.c_str(), value);
}
// The variable removed from the C runtime and the process alike.
inline int unsetenv(const char* name) {
  _putenv_s(name, "");
  return SetEnvironmentVariableA(name, nullptr) ? 0 : -1;
}
#endif
