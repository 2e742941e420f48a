// 8.3 names as a FAT directory stores them: eleven bytes, name and
// extension padded with spaces, upper case.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fat {

using ShortName = std::array<uint8_t, 11>;

// The stored form of a name typed in any case; false when it is no valid
// 8.3 name (empty, too long, two dots, a character DOS refuses). "." and
// ".." give the entries every subdirectory starts with.
bool make_short_name(std::string_view name, ShortName* out);

// "NAME.EXT" or "NAME" from the stored form.
std::string display_name(const ShortName& name);

// The checksum that long-name entries carry of the 8.3 entry they belong
// to.
uint8_t short_name_checksum(const ShortName& name);

}  // namespace fat
