// DOS path resolution over any text, from any current directory. The
// input's first line is a current directory ("X:" selects the current
// drive, the names below it become that drive's directory, whether they
// exist or not), the rest is the path. C: is a small tree, D: a directory
// inside it, Z: another tree; no other letter is mapped. Whatever the
// path, a resolved host path lies inside its drive's root: the root is its
// prefix and no name after it is "." or ".." or empty, also when the path
// is read as a C string (as the host's calls read it), and with the real
// paths of the host it stays below the root. The path is also taken as a
// search path, and a search along it gives only names that fit and exist.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos.h"
#include "dos_drives.h"
#include "fuzz_support.h"
#include "test_hooks.h"

namespace {

namespace fs = std::filesystem;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// What must hold of host below root; an empty text when it does.
std::string outside_root(const std::string& host, const std::string& root) {
  if (host.compare(0, root.size(), root) != 0) return "does not start with the root";
  if (host.size() == root.size()) return "";
  size_t start = root.size();
  if (root != "/") {
    if (host[start] != '/') return "continues the root's last name";
    ++start;
  }
  while (start <= host.size()) {
    size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    std::string_view name(host.data() + start, end - start);
    if (name.empty()) return "holds an empty name";
    if (name == "." || name == "..") return "holds a \".\" or \"..\" name";
    start = end + 1;
  }
  return "";
}

// The real path of host, or of its longest existing parent with the rest
// appended, so that a name not on the disk is judged by where it would go.
std::string real_path(const std::string& host) {
  std::string head = host, rest;
  for (;;) {
    if (char* real = realpath(head.c_str(), nullptr)) {
      std::string out(real);
      std::free(real);
      return rest.empty() ? out : (out == "/" ? "" : out) + rest;
    }
    size_t slash = head.rfind('/');
    if (slash == std::string::npos || slash == 0) return host;
    rest = head.substr(slash) + rest;
    head.resize(slash);
  }
}

void check(std::string_view path, dos::NameUse use) {
  dos::ResolvedPath out;
  if (!dos::resolve_path(path, use, out)) return;
  const dos::State& s = dos::state();
  if (out.drive < 0 || out.drive >= dos::drive_count || !s.drives[out.drive].mapped)
    fuzz::finding("resolved to an unmapped drive " + std::to_string(out.drive));
  const std::string& root = s.drives[out.drive].root;
  const std::string typed = fuzz::quoted(std::string(path));
  std::string why = outside_root(out.host, root);
  if (!why.empty())
    fuzz::finding(typed + " gave the host path " + fuzz::quoted(out.host) + ", which " + why);
  // What open(2) and stat(2) see: the text up to its first NUL.
  const std::string as_c_string(out.host.c_str());
  why = outside_root(as_c_string, root);
  if (!why.empty())
    fuzz::finding(typed + " gave the host path " + fuzz::quoted(out.host) +
                  ", which read as a C string " + why);
  const std::string real = real_path(as_c_string);
  const std::string real_root = real_path(root);
  if (real != real_root && real.compare(0, real_root.size() + 1, real_root + "/") != 0)
    fuzz::finding(typed + " reaches " + fuzz::quoted(real) + " outside " + fuzz::quoted(real_root));
  if (out.host != dos::host_path(out.drive, out.parts))
    fuzz::finding(typed + ": the host path is not made of its names");
  const std::string drive_text = std::string(1, static_cast<char>('A' + out.drive)) + ":\\";
  if (out.dos.compare(0, 3, drive_text) != 0 || out.dos != dos::upper(out.dos))
    fuzz::finding(typed + " gave the DOS name " + fuzz::quoted(out.dos));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char name[] = "DOS_DRIVE_?";
    name[sizeof name - 2] = letter;
    unsetenv(name);
  }
  unsetenv("DOS_SCREEN_LOG");
  const fs::path c = fuzz::scratch_dir("c");
  const fs::path z = fuzz::scratch_dir("z");
  for (const char* dir : {"DOS", "Work/Deep", "CASE", "...", "a..b", "long HOST name"})
    fs::create_directories(c / dir);
  for (const char* file : {"DOS/QBASIC.EXE", "Work/Notes.txt", "CASE/readme", "CASE/ReadMe",
                           "CASE/README", "a\\b", "..x"})
    fuzz::write_file(c / file, "x");
  fs::create_directories(z / "ZED");
  fuzz::write_file(z / "ZED/FILE", "z");
  setenv("DOS_DRIVE_C", c.c_str(), 1);
  setenv("DOS_DRIVE_D", (c / "Work").c_str(), 1);
  setenv("DOS_DRIVE_Z", z.c_str(), 1);
  dos_reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t line_end = input.find('\n');
  std::string_view directory = input.substr(0, line_end);
  const std::string_view path =
      line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  // A fresh start at C:\DOS (the process's own working directory is on no
  // drive, and stays where libFuzzer writes its findings), then the
  // current directory of the input, as a change of directory leaves it:
  // plain names, each a host name (no '/', no NUL).
  dos_reset();
  dos::State& s = dos::state();
  s.current = 2;
  s.drives[2].cwd = {"DOS"};
  int drive = s.current;
  if (directory.size() >= 2 && directory[1] == ':') {
    char letter = static_cast<char>(directory[0] & ~0x20);
    if (letter >= 'A' && letter <= 'Z' && s.drives[letter - 'A'].mapped) drive = letter - 'A';
    directory.remove_prefix(2);
  }
  std::vector<std::string> names;
  size_t i = 0;
  while (i < directory.size()) {
    size_t end = i;
    while (end < directory.size() && !is_separator(directory[end])) ++end;
    std::string_view name = directory.substr(i, end - i);
    if (!name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos)
      names.emplace_back(name);
    i = end + 1;
  }
  // An empty first line keeps C:\DOS.
  if (line_end != 0) {
    s.current = drive;
    s.drives[drive].cwd = names;
  }

  check(path, dos::NameUse::lookup);
  check(path, dos::NameUse::create);
  // The services on the same text, as a C string.
  const std::string c_path(path.substr(0, path.find('\0')));
  dos_exists(c_path.c_str());
  char cwd[128];
  dos_getcwd(cwd, sizeof cwd);

  // The same text as the search path (the PATH command), and a search
  // along it into a buffer of exactly the size given: a result fits with
  // its NUL, is an upper-case DOS name, and names the file it found.
  if (dos_system(("PATH " + c_path).c_str()) != 0) return 0;
  for (const char* name : {"QBASIC.EXE", "readme", "FILE"}) {
    for (size_t room : {size_t{20}, size_t{256}}) {
      auto out = std::make_unique<char[]>(room);
      if (dos_search_path(name, out.get(), static_cast<int>(room)) != 1) continue;
      const std::string found(out.get(), strnlen(out.get(), room));
      if (found.size() == room) fuzz::finding("a search result without its NUL");
      dos::ResolvedPath where;
      if (found != dos::upper(found) || !dos::resolve_path(found, dos::NameUse::lookup, where) ||
          !where.found)
        fuzz::finding("the search along " + fuzz::quoted(c_path) + " gave " + fuzz::quoted(found));
    }
  }
  return 0;
}
