#include "key_script.h"

#include <cctype>
#include <cstring>

#include "cp437.h"
#include "keys.h"

namespace {
struct NamedKey {
  const char* name;
  uint16_t code;
};
const NamedKey named_keys[] = {
    {"Esc", key::esc},     {"Enter", key::enter}, {"Tab", key::tab},
    {"Bksp", key::backspace}, {"Del", key::del},  {"Ins", key::ins},
    {"Home", key::home},   {"End", key::end},     {"Left", key::left},
    {"Right", key::right}, {"Up", key::up},       {"Down", key::down},
    {"Break", key::ctrl_break},
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::optional<uint16_t> named_key(std::string_view name) {
  for (const NamedKey& k : named_keys)
    if (equal_ignoring_case(name, k.name)) return k.code;
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (char c : name.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      n = n * 10 + (c - '0');
      if (n > 10) return std::nullopt;  // also before a long number overflows
    }
    if (n >= 1 && n <= 10) return key::function_key(n);
    return std::nullopt;
  }
  if (name.size() == 5 && std::isalpha(static_cast<unsigned char>(name[4]))) {
    if (equal_ignoring_case(name.substr(0, 4), "Alt-")) return key::alt_letter(name[4]);
  }
  if (name.size() == 6 && std::isalpha(static_cast<unsigned char>(name[5]))) {
    if (equal_ignoring_case(name.substr(0, 5), "Ctrl-")) return key::ctrl_letter(name[5]);
  }
  return std::nullopt;
}

// One UTF-8 character from text at i, as its code page 437 byte.
std::optional<uint8_t> next_character(std::string_view text, size_t& i) {
  char32_t cp;
  if (!next_utf8(text, i, cp)) return std::nullopt;
  if (cp < 0x80) return static_cast<uint8_t>(cp);
  uint8_t byte = unicode_to_cp437(cp);
  if (byte < 0x80) return std::nullopt;
  return byte;
}
}  // namespace

std::optional<std::vector<ScriptStep>> parse_key_script(std::string_view script,
                                                        std::string* error) {
  std::vector<ScriptStep> steps;
  size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '{') {
      if (i + 1 < script.size() && script[i + 1] == '{') {
        steps.push_back({false, key::for_char('{'), {}});
        i += 2;
        continue;
      }
      size_t close = script.find('}', i + 1);
      if (close == std::string_view::npos) {
        if (error) *error = "unclosed '{' at offset " + std::to_string(i);
        return std::nullopt;
      }
      std::string_view name = script.substr(i + 1, close - i - 1);
      i = close + 1;
      if (name.size() >= 6 && equal_ignoring_case(name.substr(0, 6), "Until:")) {
        steps.push_back({true, 0, std::string(name.substr(6))});
        continue;
      }
      std::optional<uint16_t> code = named_key(name);
      if (!code) {
        if (error) *error = "unknown key {" + std::string(name) + "}";
        return std::nullopt;
      }
      steps.push_back({false, *code, {}});
      continue;
    }
    size_t at = i;
    std::optional<uint8_t> ch = next_character(script, i);
    if (!ch) {
      if (error) *error = "character at offset " + std::to_string(at) + " has no code page 437 form";
      return std::nullopt;
    }
    steps.push_back({false, key::for_char(*ch), {}});
  }
  return steps;
}
