#include "windows_image_file.h"

#include <cerrno>
#include <cstring>

#include "image_file.h"

namespace fat {

namespace {

// The words the C runtime has for the common failures, so a reason reads
// as it does on POSIX ("disk.img: No such file or directory").
std::string describe(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED:
      return std::strerror(EACCES);
    default:
      return "Windows error " + std::to_string(error);
  }
}

// The UTF-8 path as Win32 takes it, '/' turned into '\', bytes that are
// not UTF-8 made U+FFFD as the host layer makes them. The volume library
// lies below the platform, so it converts by itself.
std::wstring wide_path(const std::string& path) {
  std::wstring out;
  if (path.empty()) return out;
  int length = MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  out.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), out.data(), length);
  for (wchar_t& c : out)
    if (c == L'/') c = L'\\';
  return out;
}

std::string locked(const std::string& path) {
  return path + ": the image is in use by another program (it is locked)";
}

// One transfer is at most this many bytes (ReadFile and WriteFile count
// in a DWORD).
constexpr size_t piece_limit = 1u << 30;

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(offset);
  where.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return where;
}

}  // namespace

std::unique_ptr<WindowsImageFile> WindowsImageFile::open(const std::string& path, std::string* reason) {
  std::wstring wide = wide_path(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *reason = path + ": not a regular file";
    return nullptr;
  }
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // The read-only attribute is asked first rather than left to the open:
  // wine run as root would open such a file for writing.
  bool read_only = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (!read_only) {
    handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    read_only = handle == INVALID_HANDLE_VALUE &&
                (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_WRITE_PROTECT);
  }
  if (read_only)
    handle = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    // A program that opened the image without sharing it holds it as
    // surely as a lock would.
    *reason = error == ERROR_SHARING_VIOLATION ? locked(path) : path + ": " + describe(error);
    return nullptr;
  }
  Stamp opened;
  if (GetFileType(handle) != FILE_TYPE_DISK || !stamp_of(handle, &opened)) {
    *reason = path + ": not a regular file";
    CloseHandle(handle);
    return nullptr;
  }
  OVERLAPPED from_start = {};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (read_only ? 0 : LOCKFILE_EXCLUSIVE_LOCK);
  if (!LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &from_start)) {
    DWORD error = GetLastError();
    *reason = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
                  ? locked(path)
                  : path + ": cannot lock the image: " + describe(error);
    CloseHandle(handle);
    return nullptr;
  }
  return std::unique_ptr<WindowsImageFile>(new WindowsImageFile(handle, opened, read_only));
}

bool WindowsImageFile::stamp_of(HANDLE handle, Stamp* stamp) {
  LARGE_INTEGER length;
  FILE_BASIC_INFO times = {};
  if (!GetFileSizeEx(handle, &length) || !GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times))
    return false;
  stamp->size = static_cast<uint64_t>(length.QuadPart);
  stamp->written = times.LastWriteTime.QuadPart;
  stamp->changed = times.ChangeTime.QuadPart;
  return true;
}

bool WindowsImageFile::unchanged_since_open() {
  if (!checked_) {
    checked_ = true;
    Stamp now;
    unchanged_ = stamp_of(handle_, &now) && now == opened_;
  }
  return unchanged_;
}

// The lock is given back before the close: Windows may release the lock
// of a closed handle only some time later.
WindowsImageFile::~WindowsImageFile() {
  OVERLAPPED from_start = {};
  UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &from_start);
  CloseHandle(handle_);
}

bool WindowsImageFile::read(uint64_t offset, void* buffer, size_t size) {
  auto* out = static_cast<char*>(buffer);
  while (size > 0) {
    DWORD piece = static_cast<DWORD>(size < piece_limit ? size : piece_limit);
    OVERLAPPED where = at(offset);
    DWORD got = 0;
    if (!ReadFile(handle_, out, piece, &got, &where) || got == 0) return false;
    out += got;
    offset += got;
    size -= got;
  }
  return true;
}

bool WindowsImageFile::write(uint64_t offset, const void* buffer, size_t size) {
  if (read_only_ || !unchanged_since_open()) return false;
  written_ = true;
  auto* in = static_cast<const char*>(buffer);
  while (size > 0) {
    DWORD piece = static_cast<DWORD>(size < piece_limit ? size : piece_limit);
    OVERLAPPED where = at(offset);
    DWORD put = 0;
    if (!WriteFile(handle_, in, piece, &put, &where) || put == 0) return false;
    in += put;
    offset += put;
    size -= put;
  }
  return true;
}

// A sync with nothing written since the last one has nothing to do.
bool WindowsImageFile::sync() {
  if (!written_) return true;
  if (!FlushFileBuffers(handle_)) return false;
  written_ = false;
  return true;
}

std::unique_ptr<BlockDevice> open_image_file(const std::string& path, std::string* reason) {
  return WindowsImageFile::open(path, reason);
}

// Asked through a handle that neither reads nor writes, so that it opens
// whatever another program holds.
std::string image_file_identity(const std::string& path) {
  HANDLE handle = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info = {};
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return "";
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

}  // namespace fat
