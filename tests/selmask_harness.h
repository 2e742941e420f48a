// Test support for the mask modifier: a scratch directory tree that plays
// the DOS drives, a run of the real selmask program in a clean environment
// (fork and exec, headless screen, scripted keys), and the screen as the
// run's log shows it at its last dump.
#pragma once
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace selmask_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A scratch directory, removed with everything in it (mounts taken down
// first) when the test ends.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/selmask-test-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = made;
  }
  ~ScratchDir() {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& root() const { return root_; }
  fs::path operator/(const std::string& relative) const { return root_ / relative; }

  // A tmpfs of the given size at the directory (made if missing); false
  // when the host does not let us mount.
  bool mount_tmpfs(const fs::path& where, const std::string& options) {
    fs::create_directories(where);
    if (mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(where);
    return true;
  }
  // The directory bound onto itself read-only: its files stay readable,
  // nothing in it can be created, renamed or deleted.
  bool bind_read_only(const fs::path& where) {
    if (mount(where.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(where);
    if (mount(nullptr, where.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return false;
    return true;
  }

 private:
  fs::path root_;
  std::vector<fs::path> mounts_;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
  std::string log;  // the DOS_SCREEN_LOG file
};

inline std::string slurp_fd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// Runs selmask with exactly the environment given (nothing of the test's
// own), in the host directory cwd. Headless unless the environment says
// otherwise; the screen log goes to a file in the scratch directory.
inline RunResult run_selmask(const std::vector<std::string>& args,
                             std::map<std::string, std::string> env, const fs::path& cwd,
                             const fs::path& log_path, bool headless = true) {
  if (headless) {
    env.emplace("DOS_SCREEN", "headless");
    env.emplace("DOS_SCREEN_LOG", log_path.string());
  }
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings{SELMASK_EXE};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Output goes to files: a run that prints much never blocks on a pipe.
  fs::path out_path = log_path.string() + ".stdout";
  fs::path err_path = log_path.string() + ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  RunResult result;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  if (headless) result.log = read_file(log_path);
  return result;
}

// One screen dump of the log: the characters of each cell (as UTF-8) and
// its attribute.
struct Screen {
  std::string header;
  std::vector<std::vector<std::string>> cells;  // [row][column]
  std::vector<std::vector<int>> attrs;

  int rows() const { return static_cast<int>(cells.size()); }
  // The characters of count cells from (row, col), as one UTF-8 text.
  std::string text(int row, int col, int count) const {
    std::string out;
    for (int c = col; c < col + count && c < 80; ++c) out += cells[row][c];
    return out;
  }
  std::string row_text(int row) const { return text(row, 0, 80); }
  int attr(int row, int col) const { return attrs[row][col]; }
  // True when every cell of the text at (row, col) has the attribute.
  bool all_attr(int row, int col, int count, int attribute) const {
    for (int c = col; c < col + count; ++c)
      if (attrs[row][c] != attribute) return false;
    return true;
  }
  bool contains(const std::string& needle) const {
    for (int r = 0; r < rows(); ++r)
      if (row_text(r).find(needle) != std::string::npos) return true;
    return false;
  }
};

inline std::vector<std::string> utf8_cells(const std::string& line) {
  std::vector<std::string> cells;
  for (size_t i = 0; i < line.size();) {
    unsigned char lead = static_cast<unsigned char>(line[i]);
    size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    cells.push_back(line.substr(i, length));
    i += length;
  }
  return cells;
}

// Every dump of the log, in order.
inline std::vector<Screen> parse_dumps(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<Screen> dumps;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("=== ", 0) != 0) continue;
    Screen screen;
    screen.header = lines[i];
    // Rows of characters until the first row of hex attributes: both
    // kinds are 25 lines unless the adapter has more rows, so count them
    // by the 160-digit hex rows that follow.
    size_t j = i + 1;
    std::vector<std::string> block;
    while (j < lines.size() && lines[j].rfind("=== ", 0) != 0 && lines[j].rfind("--- ", 0) != 0)
      block.push_back(lines[j++]);
    size_t rows = block.size() / 2;
    for (size_t r = 0; r < rows; ++r) screen.cells.push_back(utf8_cells(block[r]));
    for (size_t r = rows; r < 2 * rows; ++r) {
      std::vector<int> row;
      for (size_t c = 0; c + 1 < block[r].size(); c += 2)
        row.push_back(std::stoi(block[r].substr(c, 2), nullptr, 16));
      screen.attrs.push_back(row);
    }
    dumps.push_back(screen);
    i = j - 1;
  }
  return dumps;
}

inline Screen last_dump(const std::string& log) {
  auto dumps = parse_dumps(log);
  return dumps.empty() ? Screen{} : dumps.back();
}

// The last dump taken while the program waited for a key (not the exit's).
inline Screen last_key_wait(const std::string& log) {
  auto dumps = parse_dumps(log);
  for (auto it = dumps.rbegin(); it != dumps.rend(); ++it)
    if (it->header.rfind("=== key", 0) == 0) return *it;
  return Screen{};
}

// A message box's text lines as the box shows them (selmask's boxes:
// top row 9, the text from screen row 11, columns 12 to 70), blanks
// trimmed.
inline std::vector<std::string> box_lines(const Screen& screen, int lines) {
  std::vector<std::string> out;
  for (int r = 11; r < 11 + lines; ++r) {
    std::string row = screen.text(r, 12, 59);
    size_t first = row.find_first_not_of(' ');
    size_t last = row.find_last_not_of(' ');
    out.push_back(first == std::string::npos ? "" : row.substr(first, last - first + 1));
  }
  return out;
}

// The stand-in editor file: filler without 'T', with the mask text at the
// offsets given. Filler is deterministic so runs compare byte for byte.
inline std::string make_qbasic(size_t size, const std::vector<size_t>& mask_offsets) {
  std::string bytes(size, '\0');
  uint32_t seed = 12345;
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
    if (byte == 'T') byte = 'U';
  }
  if (size >= 2) {
    bytes[0] = 'M';
    bytes[1] = 'Z';
  }
  for (size_t at : mask_offsets) bytes.replace(at, 5, "*.TXT");
  return bytes;
}

// The patch as it must come out: every "TXT" at the given offsets (of the
// '*') replaced by three mask bytes.
inline std::string patched(std::string bytes, const std::vector<size_t>& mask_offsets,
                           const std::string& mask3) {
  for (size_t at : mask_offsets) bytes.replace(at + 2, 3, mask3);
  return bytes;
}

}  // namespace selmask_test
