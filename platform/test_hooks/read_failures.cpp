// The read-failure hook. The DOS file services know nothing of it: the
// tests' link puts these functions in front of them (the linker's --wrap,
// set in platform/CMakeLists.txt), so every call of dos_fopen, dos_fread,
// dos_fgetc, dos_fgets, dos_ferror and dos_fclose made by a program's code
// or the platform's lands here and goes on to the real one (__real_...).
// The opens, closes and error indicator also serve the write-failure hook
// (write_failures.cpp).
//
// The names are the functions' C++ symbols on LP64 hosts; a name that no
// longer matches a function (a changed signature) fails the tests' link,
// as its __real_ symbol is then not defined anywhere.
#include <cstring>
#include <string>

#include "dos.h"
#include "dos_drives.h"
#include "hook_state.h"
#include "read_line.h"
#include "test_hooks.h"

#define REAL(symbol) __asm__("__real_" symbol)
#define WRAP(symbol) __asm__("__wrap_" symbol)
// size_t is unsigned long on LP64 hosts, unsigned long long on Windows.
#ifdef _WIN32
#define DOS_FREAD "_Z9dos_freadPvyyP7DosFile"
#else
#define DOS_FREAD "_Z9dos_freadPvmmP7DosFile"
#endif

DosFile* real_fopen(const char* path, const char* mode) REAL("_Z9dos_fopenPKcS0_");
int real_fclose(DosFile* file) REAL("_Z10dos_fcloseP7DosFile");
size_t real_fread(void* buffer, size_t size, size_t count, DosFile* file) REAL(DOS_FREAD);
int real_fgetc(DosFile* file) REAL("_Z9dos_fgetcP7DosFile");
char* real_fgets(char* buffer, int size, DosFile* file) REAL("_Z9dos_fgetsPciP7DosFile");
int real_ferror(DosFile* file) REAL("_Z10dos_ferrorP7DosFile");

DosFile* hooked_fopen(const char* path, const char* mode) WRAP("_Z9dos_fopenPKcS0_");
int hooked_fclose(DosFile* file) WRAP("_Z10dos_fcloseP7DosFile");
size_t hooked_fread(void* buffer, size_t size, size_t count, DosFile* file) WRAP(DOS_FREAD);
int hooked_fgetc(DosFile* file) WRAP("_Z9dos_fgetcP7DosFile");
char* hooked_fgets(char* buffer, int size, DosFile* file) WRAP("_Z9dos_fgetsPciP7DosFile");
int hooked_ferror(DosFile* file) WRAP("_Z10dos_ferrorP7DosFile");

namespace {

// What the next opens for reading are checked against.
test_hooks::FailureRequest g_request;

test_hooks::FailureLimits g_limits;

bool ends_with_ignoring_case(const std::string& text, const std::string& suffix) {
  if (suffix.size() > text.size()) return false;
  return dos::upper(text.substr(text.size() - suffix.size())) == dos::upper(suffix);
}

bool requested(const char* path) { return test_hooks::name_ends_with(path, g_request.suffix); }

test_hooks::FailureLimit* limit_of(DosFile* file) { return test_hooks::limit_in(g_limits, file); }

// One byte as dos_fgetc gives it, within the file's limit.
int limited_getc(DosFile* file, test_hooks::FailureLimit& limit) {
  if (limit.remaining == 0) {
    if (!dos_feof(file)) limit.failed = true;
    return -1;
  }
  int c = real_fgetc(file);
  if (c >= 0) --limit.remaining;
  return c;
}

}  // namespace

namespace test_hooks {
void clear_read_failures() { g_request = test_hooks::FailureRequest{}; }

bool name_ends_with(const char* path, const std::string& suffix) {
  dos::ResolvedPath resolved;
  if (!dos::resolve_path(path, dos::NameUse::lookup, resolved)) return false;
  return ends_with_ignoring_case(resolved.host, suffix) || ends_with_ignoring_case(resolved.dos, suffix);
}
}  // namespace test_hooks

void dos_test_fail_reads(const char* host_or_dos_name_suffix, int64_t after_bytes) {
  g_request = test_hooks::FailureRequest{};
  if (host_or_dos_name_suffix == nullptr) return;
  g_request.active = true;
  g_request.suffix = host_or_dos_name_suffix;
  g_request.after_bytes = after_bytes < 0 ? 0 : after_bytes;
}

DosFile* hooked_fopen(const char* path, const char* mode) {
  DosFile* file = real_fopen(path, mode);
  if (file != nullptr && g_request.active && mode[0] == 'r' && requested(path))
    g_limits[file] = test_hooks::FailureLimit{g_request.after_bytes, false};
  test_hooks::note_open_for_writing(path, mode, file);
  return file;
}

int hooked_fclose(DosFile* file) {
  g_limits.erase(file);
  bool writes_lost = test_hooks::forget_write_limit(file);
  int result = real_fclose(file);
  return writes_lost ? -1 : result;
}

size_t hooked_fread(void* buffer, size_t size, size_t count, DosFile* file) {
  test_hooks::FailureLimit* limit = limit_of(file);
  if (limit == nullptr || size == 0 || count == 0) return real_fread(buffer, size, count, file);
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  size_t wanted = size * count;
  size_t ask = wanted;
  if (static_cast<uint64_t>(limit->remaining) < ask) ask = static_cast<size_t>(limit->remaining);
  size_t got = ask > 0 ? real_fread(buffer, 1, ask, file) : 0;
  limit->remaining -= static_cast<int64_t>(got);
  // The limit, not the file's end or a real error, cut the read short.
  if (got < wanted && got == ask && !dos_feof(file) && !real_ferror(file)) limit->failed = true;
  return got / size;
}

int hooked_fgetc(DosFile* file) {
  test_hooks::FailureLimit* limit = limit_of(file);
  return limit == nullptr ? real_fgetc(file) : limited_getc(file, *limit);
}

char* hooked_fgets(char* buffer, int size, DosFile* file) {
  test_hooks::FailureLimit* limit = limit_of(file);
  if (limit == nullptr || buffer == nullptr || size <= 0) {
    return real_fgets(buffer, size, file);
  }
  return read_line(buffer, size, [file, limit] { return limited_getc(file, *limit); });
}

int hooked_ferror(DosFile* file) {
  test_hooks::FailureLimit* limit = limit_of(file);
  return real_ferror(file) || (limit != nullptr && limit->failed) || test_hooks::write_failed(file) ? 1
                                                                                                 : 0;
}
