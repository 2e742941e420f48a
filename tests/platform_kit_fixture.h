// A headless machine for the kit's tests, with helpers that read the
// screen back as text and attributes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard.h"
#include "kit.h"
#include "machine.h"
#include "screen.h"
#include "support/files.h"
#include "support/program_exit.h"
#include "test_hooks.h"

using test_support::ProgramExit;

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_SCREEN", "headless", 1);
    unsetenv("DOS_KEYS");
    unsetenv("DOS_SCREEN_ROWS");
    unsetenv("DOS_SCREEN_MODE");
    // A directory of this test's own: tests run in parallel processes, and
    // other builds on the machine run the same tests at the same time.
    log_path_ = (scratch_ / "log").string();
    setenv("DOS_SCREEN_LOG", log_path_.c_str(), 1);
    machine::reset();
    test_support::exit_by_exception();
  }
  void TearDown() override {
    machine::set_exit_hook(nullptr);
    unsetenv("DOS_SCREEN_LOG");
    unsetenv("DOS_SCREEN_ROWS");
    unsetenv("DOS_SCREEN_MODE");
    machine::reset();
  }

  static ScreenBuffer& screen() { return machine::screen(); }

  // Characters of one screen row from col, len cells long.
  static std::string text_at(int row, int col, int len) {
    std::string text;
    for (int i = 0; i < len; ++i) text += static_cast<char>(screen().char_at(row, col + i));
    return text;
  }
  static int ch(int row, int col) { return screen().char_at(row, col); }
  static int attr(int row, int col) { return screen().attr_at(row, col); }

  // Every cell different from its neighbours, so a cell put back in the
  // wrong place shows.
  static void fill_pattern() {
    for (int row = 0; row < screen().rows(); ++row)
      for (int col = 0; col < ScreenBuffer::columns; ++col)
        screen().put(row, col, static_cast<uint8_t>('!' + (row * 7 + col) % 90),
                     static_cast<uint8_t>(1 + (row + col) % 126));
  }
  static std::vector<uint8_t> snapshot() {
    return std::vector<uint8_t>(screen().bytes(), screen().bytes() + screen().byte_count());
  }

  static void push_keys(std::initializer_list<uint16_t> codes) {
    for (uint16_t code : codes) machine::keyboard().push(code);
  }

  std::string log() const { return test_support::read_file(log_path_); }

  test_support::ScratchDir scratch_;
  std::string log_path_;
};
