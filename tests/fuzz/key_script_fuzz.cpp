// The key script of headless runs (DOS_KEYS) parsed from any text. Never
// a crash or undefined behaviour; a refused script says why; and a script
// of plain ASCII characters without braces gives one key per character,
// each with its character in the low byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto steps = parse_key_script(script, &error);
  if (!steps) {
    if (error.empty()) fuzz::finding("a refused script without a reason");
    return 0;
  }
  bool plain = true;
  for (unsigned char c : script) plain = plain && c < 0x80 && c != '{';
  if (!plain) return 0;
  if (steps->size() != script.size())
    fuzz::finding(std::to_string(script.size()) + " characters gave " +
                  std::to_string(steps->size()) + " keys");
  for (size_t i = 0; i < script.size(); ++i) {
    const ScriptStep& step = (*steps)[i];
    if (step.is_until || (step.code & 0xFF) != static_cast<unsigned char>(script[i]))
      fuzz::finding("character " + std::to_string(i) + " of " + fuzz::quoted(std::string(script)) +
                    " gave the key " + std::to_string(step.code));
  }
  return 0;
}
