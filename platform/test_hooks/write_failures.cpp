// The write-failure hook: a full disk for one file, where no small mount
// can make one. Like the read-failure hook it sits in front of the DOS
// file services through the linker's --wrap (platform/CMakeLists.txt);
// the opens, closes and error indicator it shares with that hook are
// wrapped in read_failures.cpp, which hands them on to the functions
// below.
//
// The bytes counted are those the caller hands over (before text mode's
// CR LF); once the limit is reached nothing more goes out, as when the
// disk is full, and the flush, the commit, the replace and the close of
// that file fail too.
#include <cstdint>
#include <string>

#include "dos.h"
#include "hook_state.h"
#include "test_hooks.h"

#define REAL(symbol) __asm__("__real_" symbol)
#define WRAP(symbol) __asm__("__wrap_" symbol)
// size_t is unsigned long on LP64 hosts, unsigned long long on Windows.
#ifdef _WIN32
#define DOS_FWRITE "_Z10dos_fwritePKvyyP7DosFile"
#else
#define DOS_FWRITE "_Z10dos_fwritePKvmmP7DosFile"
#endif

size_t real_fwrite(const void* buffer, size_t size, size_t count, DosFile* file) REAL(DOS_FWRITE);
int real_fputs(const char* text, DosFile* file) REAL("_Z9dos_fputsPKcP7DosFile");
int real_fflush(DosFile* file) REAL("_Z10dos_fflushP7DosFile");
int real_fcommit(DosFile* file) REAL("_Z11dos_fcommitP7DosFile");
DosFile* real_create_work_file(const char* path, const char* mode) REAL("_Z20dos_create_work_filePKcS0_");
int real_replace(DosFile* work, const char* target) REAL("_Z11dos_replaceP7DosFilePKc");

size_t hooked_fwrite(const void* buffer, size_t size, size_t count, DosFile* file) WRAP(DOS_FWRITE);
int hooked_fputs(const char* text, DosFile* file) WRAP("_Z9dos_fputsPKcP7DosFile");
int hooked_fflush(DosFile* file) WRAP("_Z10dos_fflushP7DosFile");
int hooked_fcommit(DosFile* file) WRAP("_Z11dos_fcommitP7DosFile");
DosFile* hooked_create_work_file(const char* path, const char* mode) WRAP("_Z20dos_create_work_filePKcS0_");
int hooked_replace(DosFile* work, const char* target) WRAP("_Z11dos_replaceP7DosFilePKc");

namespace {

// What the next opens for writing are checked against.
test_hooks::FailureRequest g_request;

test_hooks::FailureLimits g_limits;

test_hooks::FailureLimit* limit_of(DosFile* file) { return test_hooks::limit_in(g_limits, file); }

bool failed(DosFile* file) {
  test_hooks::FailureLimit* limit = limit_of(file);
  return limit != nullptr && limit->failed;
}

}  // namespace

namespace test_hooks {

void clear_write_failures() { g_request = test_hooks::FailureRequest{}; }

void note_open_for_writing(const char* path, const char* mode, DosFile* file) {
  if (file == nullptr || mode == nullptr || mode[0] == 'r' || !g_request.active) return;
  if (name_ends_with(path, g_request.suffix)) g_limits[file] = test_hooks::FailureLimit{g_request.after_bytes, false};
}

bool forget_write_limit(DosFile* file) {
  bool lost = failed(file);
  g_limits.erase(file);
  return lost;
}

bool write_failed(DosFile* file) { return failed(file); }

}  // namespace test_hooks

void dos_test_fail_writes(const char* host_or_dos_name_suffix, int64_t after_bytes) {
  g_request = test_hooks::FailureRequest{};
  if (host_or_dos_name_suffix == nullptr) return;
  g_request.active = true;
  g_request.suffix = host_or_dos_name_suffix;
  g_request.after_bytes = after_bytes < 0 ? 0 : after_bytes;
}

size_t hooked_fwrite(const void* buffer, size_t size, size_t count, DosFile* file) {
  test_hooks::FailureLimit* limit = limit_of(file);
  if (limit == nullptr || size == 0 || count == 0) return real_fwrite(buffer, size, count, file);
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  size_t wanted = size * count;
  if (static_cast<uint64_t>(limit->remaining) >= wanted) {
    size_t put = real_fwrite(buffer, size, count, file);
    limit->remaining -= static_cast<int64_t>(put * size);
    return put;
  }
  // The disk fills up within this write: what still fits goes out.
  size_t fits = static_cast<size_t>(limit->remaining);
  size_t put = fits > 0 ? real_fwrite(buffer, 1, fits, file) : 0;
  limit->remaining = 0;
  limit->failed = true;
  return put / size;
}

int hooked_fputs(const char* text, DosFile* file) {
  if (text == nullptr || limit_of(file) == nullptr || text[0] == '\0') {
    return real_fputs(text, file);
  }
  size_t length = std::char_traits<char>::length(text);
  return hooked_fwrite(text, 1, length, file) == length ? 0 : -1;
}

int hooked_fflush(DosFile* file) {
  int result = real_fflush(file);
  return failed(file) ? -1 : result;
}

int hooked_fcommit(DosFile* file) {
  int result = real_fcommit(file);
  return failed(file) ? -1 : result;
}

DosFile* hooked_create_work_file(const char* path, const char* mode) {
  DosFile* file = real_create_work_file(path, mode);
  test_hooks::note_open_for_writing(path, mode, file);
  return file;
}

// A work file that did not all reach the disk is never put in place.
int hooked_replace(DosFile* work, const char* target) {
  return failed(work) ? -1 : real_replace(work, target);
}
