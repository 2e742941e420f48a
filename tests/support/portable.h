// What the tests need of POSIX that a Windows build spells otherwise: the
// environment calls (with the host paths of std::filesystem, which are
// UTF-16 there).
#pragma once
#include <stdlib.h>

#ifdef _WIN32
#include <string>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
  std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  if (!overwrite && _wgetenv(wide_name.c_str()) != nullptr) return 0;
  return _wputenv_s(wide_name.c_str(), value);
}
// An empty value removes the variable on Windows.
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
