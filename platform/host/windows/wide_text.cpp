// UTF-8 and UTF-16 through the layer's one UTF-8 codec.
#include "wide_text.h"

#include "utf8.h"

namespace host {

std::wstring wide_path(std::string_view path) {
  std::wstring out;
  size_t i = 0;
  while (i < path.size()) {
    char32_t cp = 0;
    if (!next_utf8(path, i, cp)) {
      cp = 0xFFFD;
      ++i;
    }
    if (cp == '/') cp = '\\';
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (cp >> 10));
      out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<wchar_t>(cp);
    }
  }
  return out;
}

std::string narrow(std::wstring_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char16_t>(text[i]);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size()) {
      char32_t low = static_cast<char16_t>(text[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // A lone surrogate has no UTF-8 form: U+FFFD, so the name is shown by
    // a stand-in and never matched.
    if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
    append_utf8(out, cp);
  }
  return out;
}

std::string narrow_path(std::wstring_view path) {
  std::string out = narrow(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace host
