// Host names translated to code page 437 and back, through the layer's
// one code page table.
#include "dos_host_names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cp437.h"

namespace dos {
namespace {

// The lower and upper case letters that code page 437 holds both of.
constexpr unsigned char case_pairs[][2] = {
    {0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x86, 0x8F},
    {0x82, 0x90}, {0x87, 0x80}, {0x91, 0x92}, {0xA4, 0xA5},
};

uint32_t fnv1a(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// The code page bytes of a host name; false where a character has none.
// Those characters (or bytes that are not UTF-8) become '_' in out.
bool to_code_page(std::string_view host_name, std::string& out) {
  bool whole = true;
  size_t i = 0;
  while (i < host_name.size()) {
    char32_t cp = 0;
    uint8_t byte = 0;
    if (next_utf8(host_name, i, cp)) {
      byte = unicode_to_cp437(cp);
    } else {
      ++i;  // one byte that is not UTF-8
    }
    if (byte == 0) {
      whole = false;
      byte = '_';
    }
    out += static_cast<char>(byte);
  }
  return whole;
}

}  // namespace

char upper_byte(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  for (const auto& pair : case_pairs)
    if (byte == pair[0]) return static_cast<char>(pair[1]);
  return c;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_byte(c);
  return out;
}

bool refused_new_name(std::string_view dos_name) {
  for (char c : dos_name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::strchr("*?<>|\"+=;,[]", c) != nullptr) return true;
  }
  return false;
}

bool needs_stand_in(std::string_view host_name) {
  std::string ignored;
  return !to_code_page(host_name, ignored);
}

std::string dos_form(std::string_view host_name) {
  std::string bytes;
  if (to_code_page(host_name, bytes)) return upper(bytes);
  char tag[16];
  std::snprintf(tag, sizeof tag, "~%08X", static_cast<unsigned>(fnv1a(host_name)));
  size_t dot = bytes.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = bytes.size();
  bytes.insert(dot, tag);
  return upper(bytes);
}

std::string dos_text(std::string_view host_text) {
  std::string out;
  size_t start = 0;
  while (start <= host_text.size()) {
    size_t end = host_text.find_first_of("\\/:;", start);
    if (end == std::string_view::npos) end = host_text.size();
    std::string_view name = host_text.substr(start, end - start);
    std::string bytes;
    out += to_code_page(name, bytes) ? bytes : dos_form(name);
    if (end < host_text.size()) out += host_text[end];
    start = end + 1;
  }
  return out;
}

std::optional<std::string> host_form(std::string_view dos_name) {
  std::string out;
  for (char c : dos_name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return std::nullopt;
    append_utf8(out, cp437_to_unicode(byte));
  }
  return out;
}

}  // namespace dos
