// Host text on Windows: the Win32 API takes UTF-16, the layer keeps UTF-8
// with '/' between names.
#pragma once
#include <string>
#include <string_view>

namespace host {

// UTF-8 to UTF-16 (bytes that are not UTF-8 become U+FFFD, which names no
// file that a DOS name could mean), '/' turned into '\'.
std::wstring wide_path(std::string_view path);
// UTF-16 to UTF-8, '\' turned into '/'.
std::string narrow_path(std::wstring_view path);
// UTF-16 to UTF-8 as it stands.
std::string narrow(std::wstring_view text);

}  // namespace host
