// A detached tmux server with one pane of a given size, for the tests that
// run a program in a real terminal as a user would.
//
// start() runs a shell command in the pane from a script in a fresh
// directory: standard error goes to "err", then the script records the
// terminal modes (stty -a) in "stty" and the exit status in "status",
// reads one line as a shell would, and stays on so the pane can still be
// looked at. "output" collects every
// byte written to the pane. The server and directory go with the object.
#pragma once
#include <stdlib.h>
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

class TmuxPane {
 public:
  TmuxPane(int width, int height) : width_(width), height_(height) {
    char dir_template[] = "/tmp/selmask-tmux-XXXXXX";
    dir_ = mkdtemp(dir_template);
    // The server's socket lives in the directory and goes with it.
    socket_ = dir_ + "/tmux.sock";
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;
  ~TmuxPane() {
    tmux("kill-server");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static bool tmux_installed() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

  const std::string& dir() const { return dir_; }

  // Runs command (a shell command line, environment words first) in the
  // pane, from directory cwd (the pane's own directory when empty).
  void start(const std::string& command, const std::string& cwd = "") {
    // curses keeps a little memory when it refuses a terminal type, which a
    // sanitizer build would report as the program's leak.
    std::ofstream(dir_ + "/lsan.supp") << "leak:libtinfo.so\nleak:libncursesw.so\n";
    std::ofstream script(dir_ + "/run.sh");
    script << "ulimit -c 0\n"
           << "export LSAN_OPTIONS=print_suppressions=0:suppressions=" << dir_ << "/lsan.supp\n"
           << "export LC_ALL=C.UTF-8\n"
           << "unset DOS_SCREEN NO_COLOR TMUX\n"
           << "cd '" << (cwd.empty() ? dir_ : cwd) << "'\n"
           << "while [ ! -e '" << dir_ << "/go' ]; do sleep 0.01; done\n"
           << command << " 2>'" << dir_ << "/err'\n"
           << "status=$?\n"
           // The modes first: a test that saw the status reads them at once.
           << "stty -a >'" << dir_ << "/stty'\n"
           << "echo $status >'" << dir_ << "/status.tmp' && mv '" << dir_ << "/status.tmp' '" << dir_ << "/status'\n"
           // A terminal put back in its normal mode reads a typed line.
           << "read line && echo \"shell read: $line\"\n"
           << "exec sleep 600\n";
    script.close();
    tmux("new-session -d -x " + std::to_string(width_) + " -y " + std::to_string(height_) + " -s pane 'sh " +
         dir_ + "/run.sh'");
    // Everything the pane's programs write is kept in "output"; the script
    // waits for that to be in place before it starts the command.
    tmux("pipe-pane -o -t pane 'cat >>" + dir_ + "/output'");
    std::ofstream(dir_ + "/go").close();
  }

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
    std::istringstream text(tmux(std::string("capture-pane -p -N ") + (with_escapes ? "-e " : "") + "-t pane"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  bool shows(const std::string& utf8_text) const {
    for (const std::string& row : rows())
      if (row.find(utf8_text) != std::string::npos) return true;
    return false;
  }
  // A tmux format of the pane, "#{cursor_x}" for instance.
  std::string pane_format(const std::string& format) const {
    std::string value = tmux("display-message -p -t pane '" + format + "'");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  void send_keys(const std::string& keys) const { tmux("send-keys -t pane " + keys); }
  void resize(int width, int height) const {
    tmux("resize-window -t pane -x " + std::to_string(width) + " -y " + std::to_string(height));
  }

  std::string file(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool has_file(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }

  // The exit status the shell saw, -1 while the command runs.
  int status() const { return has_file("status") ? std::atoi(file("status").c_str()) : -1; }
  bool wait_for_exit() const {
    return wait_until([&] { return status() >= 0; });
  }
  bool wait_for_text(const std::string& utf8_text) const {
    return wait_until([&] { return shows(utf8_text); });
  }

  // After the command: the shell's terminal echoes and reads a typed line
  // (it would not if the program had left it in raw mode).
  bool shell_reads_a_line() const {
    send_keys("'typed-after-exit' Enter");
    return wait_for_text("shell read: typed-after-exit");
  }
  // The terminal modes after the command: line editing and echo are on.
  bool terminal_modes_normal() const {
    std::string modes = file("stty");
    return modes.find(" icanon") != std::string::npos && modes.find(" echo ") != std::string::npos &&
           modes.find(" -icanon") == std::string::npos && modes.find(" -echo ") == std::string::npos;
  }

  // Polls until done() holds or thirty seconds pass (a loaded machine is
  // slow to start a program and draw).
  static bool wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

 private:
  int width_, height_;
  std::string socket_;
  std::string dir_;
};
