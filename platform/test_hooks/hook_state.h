// The failure hooks' own state, emptied by the resets.
#pragma once
#include <string>

struct DosFile;

namespace test_hooks {
void clear_read_failures();
void clear_allocation_failures();
void clear_write_failures();

// Whether the path's host or DOS name ends with the suffix, case ignored.
bool name_ends_with(const char* path, const std::string& suffix);
// The write-failure hook's part in the wrapped opens, closes and error
// indicator: a file opened for writing is watched if it is asked for;
// forgetting it tells whether its writes were lost.
void note_open_for_writing(const char* path, const char* mode, DosFile* file);
bool forget_write_limit(DosFile* file);
bool write_failed(DosFile* file);
}  // namespace test_hooks
