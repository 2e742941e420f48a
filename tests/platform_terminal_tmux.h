// A tmux pane that runs the terminal probe (tests/tools/terminal_probe.cpp)
// with the output file "out", for the tests that drive the terminal
// backend as a user's terminal would.
#pragma once
#include "tmux_pane.h"
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class TmuxProbe : public TmuxPane {
 public:
  // env: extra "NAME=value" words put before the probe's command; args:
  // more arguments of the probe after its output file.
  TmuxProbe(int width, int height, const std::string& env = "", const std::string& args = "")
      : TmuxPane(width, height) {
    start(env + " '" + probe_path() + "' out " + args);
  }

  static std::string probe_path() { return std::string(BUILD_DIR) + "/tests/terminal_probe"; }

  // The probe's lines of output after "pid" and "mode": the key codes.
  std::vector<std::string> codes() const {
    std::vector<std::string> result;
    std::istringstream text(file("out"));
    for (std::string line; std::getline(text, line);)
      if (line.rfind("pid ", 0) != 0 && line.rfind("mode ", 0) != 0) result.push_back(line);
    return result;
  }
  pid_t probe_pid() const {
    std::string out = file("out");
    return out.rfind("pid ", 0) == 0 ? static_cast<pid_t>(std::atoi(out.c_str() + 4)) : 0;
  }
  // The probe has drawn its picture: the box's "PROBE" is on the pane.
  bool wait_for_picture() const { return wait_for_text("PROBE"); }
};

// The n-th character (not byte) of a UTF-8 row and the count that follow.
inline std::string utf8_columns(const std::string& row, size_t first, size_t count) {
  size_t index = 0, start = std::string::npos, i = 0;
  for (; i < row.size(); ++i) {
    if ((static_cast<unsigned char>(row[i]) & 0xC0) == 0x80) continue;
    if (index == first) start = i;
    if (index == first + count) break;
    ++index;
  }
  if (start == std::string::npos) return {};
  return row.substr(start, i - start);
}
