// The BIOS keyboard buffer: 16-bit key codes (scan code * 256 + character)
// waiting to be read, as keys typed ahead wait on a PC.
#pragma once
#include <cstdint>
#include <deque>

class KeyboardBuffer {
 public:
  void push(uint16_t code) { keys_.push_back(code); }
  bool empty() const { return keys_.empty(); }
  uint16_t front() const { return keys_.front(); }
  uint16_t pop() {
    uint16_t code = keys_.front();
    keys_.pop_front();
    return code;
  }
  void clear() { keys_.clear(); }
  size_t size() const { return keys_.size(); }

 private:
  std::deque<uint16_t> keys_;
};
