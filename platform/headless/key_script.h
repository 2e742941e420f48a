// The keys of a headless run, as DOS_KEYS writes them: characters stand
// for themselves, named keys go in braces ({Esc}, {F1}, {Alt-X},
// {Ctrl-C}, {Break}...), "{{" is a literal brace, and {Until:TEXT} holds
// the keys after it back until TEXT is on the screen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptStep {
  bool is_until = false;
  uint16_t code = 0;       // the BIOS key code, when not an Until
  std::string until_text;  // UTF-8, when an Until
};

// The steps, or nothing with error describing the first fault.
std::optional<std::vector<ScriptStep>> parse_key_script(std::string_view script,
                                                        std::string* error);
