// The BIOS keyboard buffer: 16-bit key codes (scan code * 256 + character)
// waiting to be read, as keys typed ahead wait on a PC.
#pragma once
#include <cstdint>
#include <deque>

class KeyboardBuffer {
 public:
  // A PC's buffer holds 15 keys; a key typed when it is full is lost.
  static constexpr size_t capacity = 15;

  // Puts a key in whatever the fill (keys a program or test stuffs in).
  void push(uint16_t code) { keys_.push_back(code); }
  // A key typed: false, and the key lost, when the buffer is full.
  bool type(uint16_t code) {
    if (full()) return false;
    keys_.push_back(code);
    return true;
  }
  // A key that goes ahead of everything waiting; the newest waiting key
  // makes room for it when the buffer is full.
  void type_first(uint16_t code) {
    if (full()) keys_.pop_back();
    keys_.push_front(code);
  }
  bool full() const { return keys_.size() >= capacity; }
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
