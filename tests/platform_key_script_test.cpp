// Key scripts of headless runs: what each written key becomes.
#include <gtest/gtest.h>

#include "key_script.h"
#include "keys.h"

namespace {

struct ScriptCase {
  const char* script;
  std::vector<uint16_t> codes;
};

TEST(KeyScript, KeysBecomeBiosCodes) {
  const ScriptCase cases[] = {
      {"a", {0x1E61}},
      {"A", {0x1E41}},
      {"1;", {0x0231, 0x273B}},
      {" ", {0x3920}},
      {"{Esc}{Enter}{Tab}{Bksp}", {0x011B, 0x1C0D, 0x0F09, 0x0E08}},
      {"{Del}{Ins}{Home}{End}", {0x5300, 0x5200, 0x4700, 0x4F00}},
      {"{Left}{Right}{Up}{Down}", {0x4B00, 0x4D00, 0x4800, 0x5000}},
      {"{F1}{F10}", {0x3B00, 0x4400}},
      {"{Alt-X}{alt-x}", {0x2D00, 0x2D00}},
      {"{Ctrl-C}{Ctrl-X}", {0x2E03, 0x2D18}},
      {"{Break}", {0x0000}},
      {"{{", {0x1A7B}},
      {"}", {0x1B7D}},
      {"\xe2\x96\x91", {0x00B0}},  // the light shade, code page 437 byte 176
  };
  for (const ScriptCase& c : cases) {
    std::string error;
    auto steps = parse_key_script(c.script, &error);
    ASSERT_TRUE(steps) << c.script << ": " << error;
    std::vector<uint16_t> codes;
    for (const ScriptStep& step : *steps) {
      EXPECT_FALSE(step.is_until);
      codes.push_back(step.code);
    }
    EXPECT_EQ(codes, c.codes) << c.script;
  }
}

TEST(KeyScript, UntilHoldsTheText) {
  auto steps = parse_key_script("x{Until:Press any key}{Esc}", nullptr);
  ASSERT_TRUE(steps);
  ASSERT_EQ(steps->size(), 3u);
  EXPECT_TRUE((*steps)[1].is_until);
  EXPECT_EQ((*steps)[1].until_text, "Press any key");
  EXPECT_EQ((*steps)[2].code, key::esc);
}

TEST(KeyScript, FaultsAreReported) {
  // "{F4294967297}" is F1 to a key number that wraps at 32 bits.
  // "\xc3\x24" is no UTF-8 character: a lead byte before ASCII, which a
  // decoder that skips the continuation check would take for an a-umlaut.
  for (const char* script : {"{Esc", "{Nope}", "{F11}", "{F4294967297}", "{Alt-1}", "{Ctrl-}",
                             "\xe4\xb8\xad", "\xc3\x24", "a\xe2\x95"}) {
    std::string error;
    EXPECT_FALSE(parse_key_script(script, &error)) << script;
    EXPECT_FALSE(error.empty()) << script;
  }
}

}  // namespace
