// The check of the machine's settings at start, and the refusal that
// ends a program whose settings cannot be used.
#include "dos_settings.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dos.h"
#include "dos_drives.h"
#include "machine.h"
#include "program_name.h"

namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

namespace dos {

bool parse_decimal(std::string_view text, uint64_t* number) {
  if (!all_digits(text)) return false;
  uint64_t value = 0;
  for (char c : text) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *number = value;
  return true;
}

bool parse_version(std::string_view text, int* major, int* minor) {
  size_t point = text.find('.');
  std::string_view major_digits = text.substr(0, point);
  std::string_view minor_digits = point == std::string_view::npos ? "0" : text.substr(point + 1);
  if (!all_digits(major_digits) || major_digits.size() > 3) return false;
  if (!all_digits(minor_digits) || minor_digits.size() > 2) return false;
  int parsed_major = std::atoi(std::string(major_digits).c_str());
  if (parsed_major > 255) return false;
  *major = parsed_major;
  *minor = (minor_digits[0] - '0') * 10 + (minor_digits.size() == 2 ? minor_digits[1] - '0' : 0);
  return true;
}

namespace {

// A setting's value, or nullptr when it is unset or empty (as good as
// unset: the default holds).
const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string refused(const char* name, const char* value, const char* why) {
  return std::string(name) + " is '" + value + "', which is " + why;
}

// The headless adapter's settings and the free space figures.
std::string machine_settings_error() {
  if (const char* rows = setting("DOS_SCREEN_ROWS")) {
    uint64_t count = 0;
    if (!parse_decimal(rows, &count) || count < 25 || count > 60)
      return refused("DOS_SCREEN_ROWS", rows, "not a number of rows from 25 to 60");
  }
  if (const char* mode = setting("DOS_SCREEN_MODE")) {
    if (std::string_view(mode) != "3" && std::string_view(mode) != "7")
      return refused("DOS_SCREEN_MODE", mode, "not a video mode (3 for colour, 7 for monochrome)");
  }
  char name[] = "DOS_DISK_FREE_?";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    name[sizeof name - 2] = letter;
    uint64_t bytes = 0;
    const char* free = setting(name);
    if (free != nullptr && !parse_decimal(free, &bytes)) return refused(name, free, "not a number of bytes");
  }
  return "";
}

}  // namespace

std::string settings_error() {
  const std::string& drives = state().settings_error;
  if (!drives.empty()) return drives;
  int major = 0, minor = 0;
  if (const char* version = setting("DOS_VERSION"); version != nullptr && !parse_version(version, &major, &minor))
    return refused("DOS_VERSION", version, "not a DOS version (write it as major or major.minor, such as 6.22)");
  return machine_settings_error();
}

}  // namespace dos

void refuse_setting(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", machine::program_name(), message.c_str());
  std::fflush(stderr);
  machine::exit(1);
}

void dos::check_settings() {
  std::string error = dos::settings_error();
  if (!error.empty()) refuse_setting(error);
}

void dos_require_drive(int drive) {
  if (drive >= 0 && drive < dos::drive_count && dos::state().drives[drive].mapped) return;
  const char letter = static_cast<char>('A' + drive);
  refuse_setting(std::string("drive ") + letter + ": is needed and is not set up: set DOS_DRIVE_" + letter +
                 " to the folder or disk image that is drive " + letter + ":");
}
