// Test support for the installer's start-up and dialog: host folders that
// serve as DOS drives, runs of the installer program on the headless
// machine, and the screen dumps of its log read back as rows of text and
// attributes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cp437.h"

namespace install_ui {

// Code page 437 text as the log writes it (UTF-8).
inline std::string utf8(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) append_utf8(out, cp437_to_unicode(c));
  return out;
}

// One "=== <event> at <ms> ms cursor r,c shown|hidden" dump.
struct ScreenDump {
  std::string header;
  std::string event;
  long ms = -1;
  int cursor_row = -1, cursor_col = -1;
  bool cursor_shown = false;
  std::vector<std::u32string> text;  // one code point per cell
  std::vector<std::string> attrs;    // two hex digits per cell

  int rows() const { return static_cast<int>(text.size()); }
  // The character of a cell, as code page 437.
  // (Where two bytes look alike, as 0 and the blank do, the printable
  // one is taken.)
  int char_at(int row, int col) const {
    char32_t cp = text.at(row).at(col);
    for (int i = 0; i < 256; ++i) {
      int c = (i + 32) % 256;
      if (cp437_to_unicode(static_cast<uint8_t>(c)) == cp) return c;
    }
    return -1;
  }
  int attr_at(int row, int col) const {
    return std::stoi(attrs.at(row).substr(static_cast<size_t>(col) * 2, 2), nullptr, 16);
  }
  // The cells col .. col + length - 1 of a row, as code page 437.
  std::string cells(int row, int col, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>(char_at(row, col + i));
    return out;
  }
  std::string row_utf8(int row) const {
    std::string out;
    for (char32_t cp : text.at(row)) append_utf8(out, cp);
    return out;
  }
  bool contains(const std::string& cp437) const { return find_row(cp437) >= 0; }
  // The first row holding the text, -1 when none does.
  int find_row(const std::string& cp437) const {
    std::string wanted = utf8(cp437);
    for (int row = 0; row < rows(); ++row)
      if (row_utf8(row).find(wanted) != std::string::npos) return row;
    return -1;
  }
  // The column of the text on its row, -1 when it is not there.
  int find_col(int row, const std::string& cp437) const {
    std::u32string wanted;
    for (unsigned char c : cp437) wanted += cp437_to_unicode(c);
    size_t at = text.at(row).find(wanted);
    return at == std::u32string::npos ? -1 : static_cast<int>(at);
  }
  // Every cell of the text has this attribute.
  bool text_has_attr(int row, int col, int length, int attr) const {
    for (int i = 0; i < length; ++i)
      if (attr_at(row, col + i) != attr) return false;
    return true;
  }
};

struct ScreenLog {
  std::vector<ScreenDump> dumps;
  std::vector<std::string> events;  // the "--- " lines, in order

  // The first dump showing the text, nullptr when none does.
  const ScreenDump* first_with(const std::string& cp437) const {
    for (const ScreenDump& dump : dumps)
      if (dump.contains(cp437)) return &dump;
    return nullptr;
  }
  bool any_with(const std::string& cp437) const { return first_with(cp437) != nullptr; }
  size_t count_events(const std::string& start) const {
    size_t n = 0;
    for (const std::string& line : events)
      if (line.rfind(start, 0) == 0) ++n;
    return n;
  }
};

inline std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) cp = c, extra = 0;
    else if ((c >> 5) == 6) cp = c & 0x1F, extra = 1;
    else if ((c >> 4) == 14) cp = c & 0x0F, extra = 2;
    else cp = c & 0x07, extra = 3;
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    out += cp;
    i += 1 + extra;
  }
  return out;
}

inline ScreenLog parse_screen_log(const std::string& content) {
  ScreenLog log;
  std::vector<std::string> lines;
  std::istringstream in(content);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (size_t i = 0; i < lines.size();) {
    const std::string& line = lines[i];
    if (line.rfind("--- ", 0) == 0) {
      log.events.push_back(line.substr(4));
      ++i;
      continue;
    }
    if (line.rfind("=== ", 0) != 0) {
      ++i;
      continue;
    }
    ScreenDump dump;
    dump.header = line;
    size_t at = line.find(" at ");
    dump.event = line.substr(4, at - 4);
    std::sscanf(line.c_str() + at, " at %ld ms cursor %d,%d", &dump.ms, &dump.cursor_row,
                &dump.cursor_col);
    dump.cursor_shown = line.find(" shown") != std::string::npos;
    ++i;
    // Text rows first, then as many rows of 160 hex digits.
    std::vector<std::string> block;
    while (i < lines.size() && lines[i].rfind("=== ", 0) != 0 && lines[i].rfind("--- ", 0) != 0)
      block.push_back(lines[i++]);
    size_t rows = block.size() / 2;
    for (size_t r = 0; r < rows; ++r) dump.text.push_back(decode_utf8(block[r]));
    for (size_t r = rows; r < 2 * rows; ++r) dump.attrs.push_back(block[r]);
    log.dumps.push_back(std::move(dump));
  }
  return log;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh host folder per test, removed afterwards.
class TempTree {
 public:
  TempTree() {
    char pattern[] = "/tmp/install_ui_XXXXXX";
    root_ = mkdtemp(pattern);
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dir(const std::string& relative) const {
    std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path);
    return path;
  }

 private:
  std::filesystem::path root_;
};

struct RunResult {
  int status = -1;
  std::string out, err;
  ScreenLog log;
};

// Runs the installer program headless in a clean environment: only the
// variables given (plus the screen and log settings) and the working
// directory given, which decides the current drive.
inline RunResult run_installer_program(const std::map<std::string, std::string>& vars,
                                       const std::filesystem::path& cwd,
                                       const std::filesystem::path& scratch) {
  std::filesystem::path log_path = scratch / "screen.log";
  std::filesystem::path out_path = scratch / "stdout.txt";
  std::filesystem::path err_path = scratch / "stderr.txt";
  std::map<std::string, std::string> env = vars;
  env["DOS_SCREEN"] = "headless";
  env["DOS_SCREEN_LOG"] = log_path.string();
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int nul = open("/dev/null", O_RDONLY);
    dup2(nul, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    char* argv[] = {const_cast<char*>(INSTALL_EXE), nullptr};
    execve(INSTALL_EXE, argv, envp.data());
    _exit(127);
  }
  RunResult result;
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      result.err = "run killed after 30 s\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  result.out = read_file(out_path);
  result.err += read_file(err_path);
  result.log = parse_screen_log(read_file(log_path));
  return result;
}

// The installer's screen positions: the dialog window is rows 6..14,
// columns 8..73, so its interior starts at screen row 7, column 9.
constexpr int dialog_row = 7, dialog_col = 9;

// A run of the installer program on drive C: (a fresh host folder, the
// current directory), with more drives and settings as a test adds them.
class InstallerRun : public ::testing::Test {
 protected:
  void SetUp() override { start_over(); }
  // Only C: mapped and current again, for the next case of a table.
  void start_over() {
    vars.clear();
    c_drive = tree.dir("c");
    scratch = tree.dir("scratch");
    vars["DOS_DRIVE_C"] = c_drive.string();
    cwd = c_drive;
  }
  RunResult run(const std::string& keys) {
    vars["DOS_KEYS"] = keys;
    RunResult result = run_installer_program(vars, cwd, scratch);
    if (result.log.dumps.empty()) ADD_FAILURE() << "no screen log; stderr: " << result.err;
    return result;
  }
  // Maps A: (and B:) to folders that exist: floppy drives with disks.
  void add_floppies(int count) {
    vars["DOS_DRIVE_A"] = tree.dir("a").string();
    if (count > 1) vars["DOS_DRIVE_B"] = tree.dir("b").string();
  }

  TempTree tree;
  std::filesystem::path c_drive, scratch, cwd;
  std::map<std::string, std::string> vars;
};

// The message of the last box shown before the run ended.
inline const ScreenDump& last_key_dump(const RunResult& r) {
  for (auto it = r.log.dumps.rbegin(); it != r.log.dumps.rend(); ++it)
    if (it->event == "key") return *it;
  static ScreenDump none;
  return none;
}

}  // namespace install_ui
