// The failure hooks' own state, emptied by the resets.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct DosFile;

namespace test_hooks {
void clear_read_failures();
void clear_allocation_failures();
void clear_write_failures();

// A failure asked for: the files opened next under a name with this
// suffix fail once after_bytes have passed.
struct FailureRequest {
  bool active = false;
  std::string suffix;
  int64_t after_bytes = 0;
};

// A file opened while a request matched it: the bytes it may still pass,
// and whether it has failed.
struct FailureLimit {
  int64_t remaining = 0;
  bool failed = false;
};
using FailureLimits = std::map<DosFile*, FailureLimit>;

inline FailureLimit* limit_in(FailureLimits& limits, DosFile* file) {
  auto found = limits.find(file);
  return found == limits.end() ? nullptr : &found->second;
}

// Whether the path's host or DOS name ends with the suffix, case ignored.
bool name_ends_with(const char* path, const std::string& suffix);
// The write-failure hook's part in the wrapped opens, closes and error
// indicator: a file opened for writing is watched if it is asked for;
// forgetting it tells whether its writes were lost.
void note_open_for_writing(const char* path, const char* mode, DosFile* file);
bool forget_write_limit(DosFile* file);
bool write_failed(DosFile* file);
}  // namespace test_hooks
