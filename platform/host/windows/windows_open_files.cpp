// Open files through the Win32 API, handed to the C runtime as
// descriptors: only disk files open (a folder, a pipe or a device such as
// NUL or CON is refused at once), every open shares reading, writing and
// deleting as POSIX does, FlushFileBuffers syncs and LockFileEx locks
// without waiting.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "host_files.h"
#include "wide_text.h"

namespace host {

int open_file(const std::string& path, OpenMode mode, bool* not_regular, bool any_kind) {
  if (not_regular != nullptr) *not_regular = false;
  std::wstring wide = wide_path(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  // A folder does not open as a file on Windows whatever is asked.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (not_regular != nullptr) *not_regular = true;
    errno = EISDIR;
    return -1;
  }
  DWORD access = mode == OpenMode::read ? GENERIC_READ : GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  int flags = _O_BINARY;
  switch (mode) {
    case OpenMode::read: flags |= _O_RDONLY; break;
    case OpenMode::write: disposition = CREATE_ALWAYS; flags |= _O_WRONLY; break;
    case OpenMode::append: disposition = OPEN_ALWAYS; flags |= _O_WRONLY | _O_APPEND; break;
    case OpenMode::create_new: disposition = CREATE_NEW; flags |= _O_WRONLY; break;
  }
  // A reparse point is not followed by a new file's open: CREATE_NEW fails
  // on any existing name, links included.
  HANDLE handle = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : ENOENT;
    return -1;
  }
  if (!any_kind && GetFileType(handle) != FILE_TYPE_DISK) {
    if (not_regular != nullptr) *not_regular = true;
    CloseHandle(handle);
    errno = EISDIR;
    return -1;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

void close_file(int fd) { _close(fd); }

std::FILE* stream_of(int fd, const char* mode) { return _fdopen(fd, mode); }

int descriptor_of(std::FILE* stream) { return _fileno(stream); }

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

bool sync_file(int fd) { return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != 0; }

bool lock_file(int fd) {
  OVERLAPPED from_start = {};
  return LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd)),
                    LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                    &from_start) != 0;
}

}  // namespace host
