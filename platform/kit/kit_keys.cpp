// Keys through the kit: hot keys, the key reader and one-key answers.
#include <cstring>

#include "bios.h"
#include "keys.h"
#include "kit.h"
#include "kit_state.h"
#include "machine.h"
#include "screen.h"

using namespace kit_internal;

namespace {

char upper(int ch) { return static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch); }

// The handler of code in the list in service, or nullptr.
HotKeyHandler hot_key_handler(uint16_t code) {
  const HotKeyList* list = state().in_service;
  if (!list) return nullptr;
  for (const auto& [key, handler] : list->keys)
    if (key == code) return handler;
  return nullptr;
}

// Writes ch at the window cursor in the text attribute; the cursor stays
// on it, where the default answer stood.
void echo(int ch) {
  Window* w = active_window();
  if (!w || !w->inside(w->cursor_row, w->cursor_col)) return;
  machine::screen().put(w->inner_top() + w->cursor_row, w->inner_left() + w->cursor_col,
                        static_cast<uint8_t>(ch), w->text_attr);
  sync_hardware_cursor(*w);
}

}  // namespace

// Adds the key to the list in service (a new list when an empty one is in
// service); a key already there gets the new handler, nullptr removes it.
void kit_hotkey(uint16_t key, HotKeyHandler handler) {
  State& s = state();
  if (!s.in_service) s.in_service = &s.hot_key_lists.emplace_back();
  auto& keys = s.in_service->keys;
  for (auto it = keys.begin(); it != keys.end(); ++it) {
    if (it->first != key) continue;
    if (handler) it->second = handler;
    else keys.erase(it);
    return;
  }
  if (handler) keys.emplace_back(key, handler);
}

HotKeyList* kit_hotkeys_swap(HotKeyList* replacement) {
  State& s = state();
  HotKeyList* previous = s.in_service;
  s.in_service = replacement;
  return previous;
}

uint16_t kit_get_key() {
  for (;;) {
    const uint16_t code = bios_read_key();
    // The handler is looked up before it runs: it may change the lists.
    if (HotKeyHandler handler = hot_key_handler(code)) {
      handler();
      continue;
    }
    return code;
  }
}

int kit_answer_key(const char* valid, int default_char) {
  if (!valid) valid = "";
  for (;;) {
    const uint16_t code = kit_get_key();
    const int ch = code & 0xFF;
    if (code == key::esc || ch == 27) return 0;
    if (code == key::enter || ch == 13 || ch == 10) {
      if (default_char) echo(upper(default_char));
      return upper(default_char);
    }
    const char answer = upper(ch);
    if (answer == 0) continue;  // an extended key is never an answer
    for (const char* v = valid; *v; ++v) {
      if (upper(static_cast<unsigned char>(*v)) == answer) {
        echo(answer);
        return static_cast<unsigned char>(answer);
      }
    }
  }
}
