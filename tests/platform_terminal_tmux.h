// A detached tmux server with one pane of a given size that runs the
// terminal probe (tests/tools/terminal_probe.cpp) from a shell script, for
// the tests that drive the terminal backend as a user's terminal would.
//
// The script runs the probe with the output file "out" and standard error
// in "err" in a fresh directory, then records the probe's exit status in
// "status" and the terminal modes (stty -a) in "stty", and stays on so the
// pane can still be looked at. "output" collects every byte written to the
// pane. The server is killed when the object goes.
#pragma once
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

class TmuxProbe {
 public:
  // env: extra "NAME=value" words put before the probe's command; args:
  // more arguments of the probe after its output file.
  TmuxProbe(int width, int height, const std::string& env = "", const std::string& args = "") {
    char dir_template[] = "/tmp/selmask-terminal-XXXXXX";
    dir_ = mkdtemp(dir_template);
    // The server's socket lives in the directory and goes with it.
    socket_ = dir_ + "/tmux.sock";
    // curses keeps a little memory when it refuses a terminal type, which a
    // sanitizer build would report as the probe's leak.
    std::ofstream(dir_ + "/lsan.supp") << "leak:libtinfo.so\nleak:libncursesw.so\n";
    std::ofstream script(dir_ + "/run.sh");
    script << "ulimit -c 0\n"
           << "export LSAN_OPTIONS=print_suppressions=0:suppressions=" << dir_ << "/lsan.supp\n"
           << "export LC_ALL=C.UTF-8\n"
           << "unset DOS_SCREEN NO_COLOR TMUX\n"
           << "cd '" << dir_ << "'\n"
           << "while [ ! -e go ]; do sleep 0.01; done\n"
           << env << " '" << probe_path() << "' out " << args << " 2>err\n"
           << "echo $? >status.tmp && mv status.tmp status\n"
           << "stty -a >stty\n"
           << "exec sleep 600\n";
    script.close();
    tmux("new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) + " -s probe 'sh " +
         dir_ + "/run.sh'");
    // Everything the pane's programs write is kept in "output"; the script
    // waits for that to be in place before it starts the probe.
    tmux("pipe-pane -o -t probe 'cat >>" + dir_ + "/output'");
    std::ofstream(dir_ + "/go").close();
  }

  ~TmuxProbe() {
    tmux("kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static std::string probe_path() { return std::string(BUILD_DIR) + "/tests/terminal_probe"; }

  // Runs a tmux command on this server and gives its standard output.
  std::string tmux(const std::string& command) const {
    std::string line = "LC_ALL=C.UTF-8 tmux -u -f /dev/null -S " + socket_ + " " + command + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  }

  // The pane's rows as text (UTF-8), or with the escape sequences of
  // their colours and attributes.
  std::vector<std::string> rows(bool with_escapes = false) const {
    std::vector<std::string> lines;
    std::istringstream text(tmux(std::string("capture-pane -p -N ") + (with_escapes ? "-e " : "") + "-t probe"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // A tmux format of the pane, "#{cursor_x}" for instance.
  std::string pane_format(const std::string& format) const {
    std::string value = tmux("display-message -p -t probe '" + format + "'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void send_keys(const std::string& keys) const { tmux("send-keys -t probe " + keys); }
  void resize(int width, int height) const {
    tmux("resize-window -t probe -x " + std::to_string(width) + " -y " + std::to_string(height));
  }

  std::string file(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool has_file(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }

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
  // The exit status the shell saw, -1 while the probe runs.
  int status() const { return has_file("status") ? std::atoi(file("status").c_str()) : -1; }

  // Polls until done() holds or ten seconds pass.
  static bool wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  bool wait_for_exit() const {
    return wait_until([&] { return status() >= 0; });
  }
  // The probe has drawn its picture: the box's "PROBE" is on the pane.
  bool wait_for_picture() const {
    return wait_until([&] {
      for (const std::string& row : rows())
        if (row.find("PROBE") != std::string::npos) return true;
      return false;
    });
  }

 private:
  std::string socket_;
  std::string dir_;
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
