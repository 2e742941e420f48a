// The environment, the working directory and absolute paths on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include <vector>

#include "host_files.h"
#include "wide_text.h"

namespace host {
namespace {

// What the programs write to the host's standard output and error goes
// out byte for byte, as on POSIX: the C runtime's text mode would put a
// CR before every LF, and the console starts a new line at an LF anyway.
const bool g_binary_streams = [] {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

std::optional<std::string> environment(const char* name) {
  std::wstring wide_name = wide_path(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) {
    // Unset, or set to the empty text.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> value(size);
  SetLastError(0);
  DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  if (got >= size) return std::nullopt;
  return narrow(std::wstring_view(value.data(), got));
}

std::vector<std::string> arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(narrow(wide[i]));
  LocalFree(wide);
  return out;
}

char path_list_separator() { return ';'; }

std::string working_directory() {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  std::vector<wchar_t> buffer(size + 1);
  DWORD got = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (got == 0 || got >= buffer.size()) return "C:/";
  SplitPath split = split_path(narrow_path(std::wstring_view(buffer.data(), got)));
  return join_path(split.root, split.names);
}

namespace {

// "\\?\C:\x" and "\\?\UNC\srv\share\x" as the plain paths they stand for.
std::wstring without_long_prefix(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

}  // namespace

std::string absolute_path(const std::string& path) {
  std::wstring wide = wide_path(path);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full;
  if (size > 0) {
    std::vector<wchar_t> buffer(size + 1);
    DWORD got = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (got > 0 && got < buffer.size()) full.assign(buffer.data(), got);
  }
  if (full.empty()) full = wide;
  // An existing folder or file through its final path, links resolved,
  // as the working directory is given.
  HANDLE handle = CreateFileW(full.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    std::vector<wchar_t> buffer(32768);
    DWORD got = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    if (got > 0 && got < buffer.size()) full = without_long_prefix(std::wstring(buffer.data(), got));
  }
  SplitPath split = split_path(narrow_path(full));
  return join_path(split.root, split.names);
}

std::string volume_root(const std::string& absolute) {
  SplitPath split = split_path(absolute);
  return split.root.empty() || split.root == "/" ? "C:/" : split.root;
}

}  // namespace host
