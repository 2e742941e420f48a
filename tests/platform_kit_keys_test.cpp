// Keys through the kit: one-key answers, hot keys acting while the kit
// waits for a key, and swapping the hot-key list.
#include <string>
#include <vector>

#include "keys.h"
#include "platform_kit_fixture.h"
#include "test_hooks.h"

namespace {

constexpr uint16_t f2_key = 0x3C00;
std::vector<std::string> calls;
void on_f1() { calls.push_back("F1"); }
void on_alt_x() { calls.push_back("Alt-X"); }
void on_f2() { calls.push_back("F2"); }

class Keys : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    calls.clear();
  }
  // Reads a key as the program would; -1 when the run ended for want of
  // keys (the headless machine then exits with 124).
  static int key_or_end() {
    try {
      return kit_get_key();
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 124);
      return -1;
    }
  }
};

struct AnswerCase {
  const char* name;
  std::vector<uint16_t> keys;
  int default_char;
  int answer;
  int shown;  // the cell under the cursor afterwards
};

TEST_F(Keys, AnswerKeyTakesOneValidKey) {
  const AnswerCase cases[] = {
      {"Enter gives the default", {key::enter}, 'N', 'N', 'N'},
      {"Ctrl-Enter counts as Enter", {0x1C0A}, 'Y', 'Y', 'Y'},
      {"lower case is upper-cased", {key::for_char('y')}, 'N', 'Y', 'Y'},
      {"upper case", {key::for_char('N')}, 'Y', 'N', 'N'},
      {"Esc gives 0 and echoes nothing", {key::esc}, 'N', 0, 'N'},
      {"other keys are skipped", {key::for_char('x'), key::f1, key::for_char('1'), key::for_char('y')}, 'N', 'Y', 'Y'},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    machine::reset();
    ASSERT_NE(kit_open_window(9, 12, 13, 71, 1, 30, 30), 0);
    kit_goto(1, 10);
    kit_printf("\x1b" "A%cN\b", 30);
    kit_text_attr(0x1F);
    machine::keyboard().clear();
    for (uint16_t code : c.keys) machine::keyboard().push(code);
    EXPECT_EQ(kit_answer_key("YN", c.default_char), c.answer);
    EXPECT_TRUE(machine::keyboard().empty());
    EXPECT_EQ(ch(11, 23), c.shown);
    EXPECT_EQ(attr(11, 23), c.answer ? 0x1F : 30);  // echoed in the text attribute
    EXPECT_EQ(screen().cursor_col, 23);             // the cursor stays on the answer
  }
}

TEST_F(Keys, HotKeysActWhileTheKitWaits) {
  kit_hotkey(key::f1, on_f1);
  kit_hotkey(key::alt_x, on_alt_x);
  push_keys({key::f1, key::alt_x, key::f1, key::for_char('a')});
  EXPECT_EQ(key_or_end(), key::for_char('a'));
  EXPECT_EQ(calls, (std::vector<std::string>{"F1", "Alt-X", "F1"}));

  // During a one-key answer too.
  calls.clear();
  kit_open_window(9, 16, 13, 60, 0, 79, 78);
  push_keys({key::f1, key::for_char('n')});
  EXPECT_EQ(kit_answer_key("YN", 'Y'), 'N');
  EXPECT_EQ(calls, std::vector<std::string>{"F1"});
}

TEST_F(Keys, SwappedOutHotKeysAreKeysLikeAnyOther) {
  kit_hotkey(key::f1, on_f1);
  HotKeyList* installer_keys = kit_hotkeys_swap(nullptr);
  EXPECT_NE(installer_keys, nullptr);
  push_keys({key::f1});
  EXPECT_EQ(key_or_end(), key::f1);
  EXPECT_TRUE(calls.empty());

  // A hot key set while the empty list serves goes into a list of its own.
  kit_hotkey(f2_key, on_f2);
  HotKeyList* second = kit_hotkeys_swap(installer_keys);
  EXPECT_NE(second, installer_keys);
  push_keys({f2_key, key::f1, key::esc});
  EXPECT_EQ(key_or_end(), f2_key);
  EXPECT_EQ(key_or_end(), key::esc);
  EXPECT_EQ(calls, std::vector<std::string>{"F1"});

  EXPECT_EQ(kit_hotkeys_swap(second), installer_keys);
  calls.clear();
  push_keys({f2_key, key::f1, key::esc});
  EXPECT_EQ(key_or_end(), key::f1);
  EXPECT_EQ(key_or_end(), key::esc);
  EXPECT_EQ(calls, std::vector<std::string>{"F2"});
}

TEST_F(Keys, HotKeyCanBeReplacedOrRemoved) {
  kit_hotkey(key::f1, on_f1);
  kit_hotkey(key::f1, on_f2);
  push_keys({key::f1, key::esc});
  EXPECT_EQ(key_or_end(), key::esc);
  EXPECT_EQ(calls, std::vector<std::string>{"F2"});
  kit_hotkey(key::f1, nullptr);
  push_keys({key::f1});
  EXPECT_EQ(key_or_end(), key::f1);
}

// A handler that takes the list out of service while it runs and puts it
// back, as the quit question does.
void swapping_handler() {
  HotKeyList* saved = kit_hotkeys_swap(nullptr);
  calls.push_back("swap");
  kit_hotkeys_swap(saved);
}

TEST_F(Keys, HandlerMayChangeTheListsWhileItRuns) {
  kit_hotkey(key::alt_x, swapping_handler);
  push_keys({key::alt_x, key::alt_x, key::enter});
  EXPECT_EQ(key_or_end(), key::enter);
  EXPECT_EQ(calls, (std::vector<std::string>{"swap", "swap"}));
}

TEST_F(Keys, ResetForgetsTheHotKeys) {
  kit_hotkey(key::f1, on_f1);
  machine::reset();
  test_support::exit_by_exception();
  push_keys({key::f1});
  EXPECT_EQ(key_or_end(), key::f1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(kit_hotkeys_swap(nullptr), nullptr);
}

TEST_F(Keys, WaitingWithNoKeyLeftEndsTheRun) {
  kit_hotkey(key::f1, on_f1);
  push_keys({key::f1});
  EXPECT_EQ(key_or_end(), -1);
  EXPECT_EQ(calls, std::vector<std::string>{"F1"});
}

}  // namespace
