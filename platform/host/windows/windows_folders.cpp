// Folder entries through the Win32 API: kinds, listings, removal,
// MoveFileExW renames written through, free space and file identity.
#include <windows.h>

#include <string>

#include "host_files.h"
#include "wide_text.h"

namespace host {

EntryKind entry_kind(const std::string& path, std::string* why) {
  DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      return EntryKind::missing;
    if (why != nullptr) *why = "Windows error " + std::to_string(error);
    return EntryKind::unknown;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::directory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::other;
  return EntryKind::regular;
}

std::optional<std::string> entry_name(const std::string& dir, const std::string& name) {
  // Without wildcards FindFirstFileW finds the one entry, and gives its
  // name as stored.
  if (name.find_first_of("*?") != std::string::npos) return std::nullopt;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(wide_path(join_path(dir, {name})).c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(find);
  return narrow(entry.cFileName);
}

bool is_symbolic_link(const std::string& path) {
  DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool list_directory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  std::wstring pattern = wide_path(dir);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    std::wstring_view name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    names.push_back(narrow(name));
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return true;
}

bool remove_file(const std::string& path) { return DeleteFileW(wide_path(path).c_str()) != 0; }

bool make_directory(const std::string& path) {
  return CreateDirectoryW(wide_path(path).c_str(), nullptr) != 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails on an existing target;
// COPY_ALLOWED lets a drive's folders lie on two volumes, and WRITE_THROUGH
// returns only when the move (and such a copy) is on the disk.
bool rename_no_replace(const std::string& from, const std::string& to) {
  return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                     MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

bool rename_replacing(const std::string& from, const std::string& to) {
  return MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != 0;
}

// MoveFileExW copies between volumes itself (COPY_ALLOWED), written
// through before it returns.
bool move_file(const std::string& from, const std::string& to, bool replace, const CopyWatch*) {
  return replace ? rename_replacing(from, to) : rename_no_replace(from, to);
}

// A folder cannot be synced through the Win32 API; NTFS journals its
// entries, and the renames above are written through.
bool sync_parent_directory(const std::string&) { return true; }

// Windows runs a program by its extension; there is no mark to set.
void make_executable(const std::string&) {}

bool disk_space(const std::string& path, uint64_t* total_bytes, uint64_t* free_bytes) {
  std::wstring wide = wide_path(path);
  if (!wide.empty() && wide.back() != L'\\') wide += L'\\';
  ULARGE_INTEGER available, total, total_free;
  if (!GetDiskFreeSpaceExW(wide.c_str(), &available, &total, &total_free)) return false;
  *total_bytes = total.QuadPart;
  *free_bytes = available.QuadPart;
  return true;
}

namespace {

bool identity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE handle = CreateFileW(wide_path(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(handle, info) != 0;
  CloseHandle(handle);
  return known;
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  if (!identity(a, &first) || !identity(b, &second)) return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace host
