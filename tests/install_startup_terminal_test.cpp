// The installer's title screen in a real terminal (a detached tmux pane of
// 80 by 25): the shaded background, the status line and the version box
// under an old DOS, and the user's screen back after the key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "install_ui_harness.h"
#include "title_screen.h"

using namespace install_ui;

namespace {

class TmuxPane {
 public:
  explicit TmuxPane(const std::filesystem::path& dir) : dir_(dir) {
    socket_ = "install-ui-" + std::to_string(getpid());
  }
  ~TmuxPane() { tmux("kill-server"); }

  std::string tmux(const std::string& command) const {
    std::string line = "LC_ALL=C.UTF-8 tmux -u -f /dev/null -L " + socket_ + " " + command + " 2>/dev/null";
    std::string output;
    if (FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[4096];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
      pclose(pipe);
    }
    return output;
  }
  // Runs the installer in the pane; the shell records its exit status.
  void start(const std::string& env) const {
    std::ofstream script(dir_ / "run.sh");
    script << "export LC_ALL=C.UTF-8\nunset DOS_SCREEN NO_COLOR TMUX\n"
           << "cd '" << (dir_ / "c").string() << "'\n"
           << env << " '" << INSTALL_EXE << "' 2>'" << (dir_ / "err").string() << "'\n"
           << "echo $? >'" << (dir_ / "status.tmp").string() << "' && mv '" << (dir_ / "status.tmp").string()
           << "' '" << (dir_ / "status").string() << "'\n"
           << "exec sleep 600\n";
    script.close();
    tmux("new-session -d -x 80 -y 25 -s install 'sh " + (dir_ / "run.sh").string() + "'");
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    std::istringstream text(tmux("capture-pane -p -N -t install"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  bool shows(const std::string& utf8_text) const {
    for (const std::string& row : rows())
      if (row.find(utf8_text) != std::string::npos) return true;
    return false;
  }
  std::string status() const { return read_file(dir_ / "status"); }

 private:
  std::filesystem::path dir_;
  std::string socket_;
};

bool wait_until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(InstallerTerminal, TitleStatusLineAndVersionBoxThenTheScreenBack) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempTree tree;
  std::filesystem::path c = tree.dir("c");
  TmuxPane pane(tree.root());
  pane.start("DOS_DRIVE_C='" + c.string() + "' DOS_VERSION=3.30");
  ASSERT_TRUE(wait_until([&] { return pane.shows("You are currently running DOS version 3.30"); }))
      << read_file(tree.root() / "err");

  std::vector<std::string> rows = pane.rows();
  ASSERT_GE(rows.size(), 25u);
  // Rows the box leaves alone show the background as it is built in (its
  // shadow on row 16 changes colours only).
  for (int row : {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23}) {
    std::string expected;
    for (int col = 0; col < 80; ++col) expected += static_cast<char>(title_image.bytes[(row * 80 + col) * 2]);
    EXPECT_EQ(rows[row], utf8(expected)) << "row " << row;
  }
  EXPECT_EQ(rows[24].rfind("  INSTALL  Version 1.0", 0), 0u) << rows[24];
  EXPECT_NE(rows[24].find("[F1] Help"), std::string::npos) << rows[24];
  EXPECT_NE(rows[15].find("Press any key to exit"), std::string::npos) << rows[15];

  pane.tmux("send-keys -t install x");
  ASSERT_TRUE(wait_until([&] { return !pane.status().empty(); }));
  EXPECT_EQ(pane.status(), "0\n");
  // The terminal's own screen is back: the shell had written nothing.
  ASSERT_TRUE(wait_until([&] { return !pane.shows("INSTALL  Version 1.0"); }));
  for (const std::string& row : pane.rows()) EXPECT_EQ(row.find_first_not_of(' '), std::string::npos) << row;
}

}  // namespace
