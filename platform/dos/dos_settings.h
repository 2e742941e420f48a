// The machine's settings from the host environment, checked before a
// program starts its own work: a DOS drive on a folder that is not there,
// a current directory that does not exist or a DOS version that is no
// version would otherwise show up much later as a puzzling DOS failure.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// "major" or "major.minor": a major of 0 to 255, a minor of one or two
// digits (one digit is tenths, as DOS writes it: "3.3" is 3.30, "4" is
// 4.00). False for anything else.
bool parse_version(std::string_view text, int* major, int* minor);

// A plain decimal number that fits 64 bits (no sign, blank or unit);
// false for anything else.
bool parse_decimal(std::string_view text, uint64_t* number);

// What is wrong with the settings (DOS_DRIVE_A ... DOS_DRIVE_Z, DOS_CWD,
// DOS_VERSION, DOS_SCREEN_ROWS, DOS_SCREEN_MODE, DOS_DISK_FREE_A ...
// DOS_DISK_FREE_Z), in words for the user that name the variable and its
// value; empty when every setting can be used.
std::string settings_error();

// Ends the program, as refuse_setting does, when settings_error() finds
// anything.
void check_settings();

}  // namespace dos

// Refuses to start with a setting that cannot be used: the message on
// standard error after the program's name, exit status 1.
[[noreturn]] void refuse_setting(const std::string& message);
