// The check of the machine's settings at start, and the refusal that
// ends a program whose settings cannot be used.
#include "dos_settings.h"

#include <cerrno>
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

std::string settings_error() {
  const std::string& drives = state().settings_error;
  if (!drives.empty()) return drives;
  const char* version = std::getenv("DOS_VERSION");
  int major = 0, minor = 0;
  if (version != nullptr && *version != '\0' && !parse_version(version, &major, &minor)) {
    return std::string("DOS_VERSION is '") + version +
           "', which is not a DOS version (write it as major or major.minor, such as 6.22)";
  }
  return "";
}

}  // namespace dos

void refuse_setting(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", machine::program_name(), message.c_str());
  std::fflush(stderr);
  machine::exit(1);
}

void dos_check_settings() {
  std::string error = dos::settings_error();
  if (!error.empty()) refuse_setting(error);
}
