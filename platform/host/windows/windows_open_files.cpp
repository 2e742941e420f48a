// Open files through the Win32 API, handed to the C runtime as
// descriptors: only disk files open (a folder, a pipe or a device such as
// NUL or CON is refused at once), every open shares reading, writing and
// deleting as POSIX does (so a work file can be renamed into place while
// open), FlushFileBuffers syncs and LockFileEx locks without waiting.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "host_files.h"
#include "wide_text.h"

namespace host {

int open_file(const std::string& path, OpenMode mode, OpenFailure* why) {
  if (why != nullptr) *why = OpenFailure::none;
  std::wstring wide = wide_path(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // A folder does not open as a file; a work file never goes through a
    // link.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (why != nullptr) *why = OpenFailure::not_regular;
      errno = EACCES;
      return -1;
    }
    if (mode == OpenMode::work && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      if (why != nullptr) *why = OpenFailure::link;
      errno = ELOOP;
      return -1;
    }
  }
  DWORD access = mode == OpenMode::read ? GENERIC_READ : GENERIC_WRITE;
  DWORD disposition = mode == OpenMode::read ? OPEN_EXISTING : OPEN_ALWAYS;
  int flags = _O_BINARY | (mode == OpenMode::read ? _O_RDONLY : _O_WRONLY);
  if (mode == OpenMode::append) flags |= _O_APPEND;
  HANDLE handle = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (why != nullptr) *why = OpenFailure::other;
    errno = ENOENT;
    return -1;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    if (why != nullptr) *why = OpenFailure::not_regular;
    CloseHandle(handle);
    errno = EACCES;
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) {
    CloseHandle(handle);
    if (why != nullptr) *why = OpenFailure::other;
  }
  return fd;
}

bool close_file(int fd) { return _close(fd) == 0; }

long long read_file(int fd, void* buffer, size_t count) {
  if (count > 0x40000000) count = 0x40000000;
  return _read(fd, buffer, static_cast<unsigned>(count));
}

bool write_file(int fd, const void* bytes, size_t count) {
  const char* next = static_cast<const char*>(bytes);
  while (count > 0) {
    unsigned piece = count > 0x40000000 ? 0x40000000u : static_cast<unsigned>(count);
    int put = _write(fd, next, piece);
    if (put <= 0) return false;
    next += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool file_size(int fd, int64_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &length)) return false;
  *size = length.QuadPart;
  return true;
}

bool truncate_file(int fd) { return _chsize_s(fd, 0) == 0; }

namespace {

bool identity_of_handle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  *identity = {info.dwVolumeSerialNumber,
               (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

}  // namespace

bool identity_of(int fd, FileIdentity* identity) {
  return identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), identity);
}

bool path_identity(const std::string& path, FileIdentity* identity) {
  HANDLE handle = CreateFileW(wide_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool known = identity_of_handle(handle, identity);
  CloseHandle(handle);
  return known;
}

bool sync_file(int fd) { return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0; }

// The read-only attribute is Windows' one such mark, and a work file must
// stay writable until it is closed: nothing is copied.
bool copy_permissions(int, int) { return true; }

bool lock_file(int fd) {
  OVERLAPPED from_start = {};
  return LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)),
                    LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &from_start) != 0;
}

}  // namespace host
