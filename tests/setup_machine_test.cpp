// The set-up script (scripts/setup-machine.sh) against stand-ins for
// dpkg-query, apt-get, id and sudo in a directory put first on PATH: what
// it installs, as whom, and what it says when it cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::ScratchDir;
using test_support::write_file;

const char setup_script[] = TEST_SOURCE_DIR "/../scripts/setup-machine.sh";

// dpkg-query: every package is installed but those listed in "missing".
// apt-get: each call goes to "apt.log" as its arguments, marked "sudo"
// when it came through sudo; an install fails when "apt-fails" exists.
// id -u: the contents of "uid". sudo -n: runs the command when
// "sudo-works" exists, else fails as sudo does when it would ask.
void write_stand_ins(const ScratchDir& scratch) {
  const std::string dir = scratch.root().string();
  const std::vector<std::pair<std::string, std::string>> tools = {
      {"dpkg-query",
       "#!/bin/sh\n"
       "for last; do :; done\n"
       "if grep -qx \"$last\" '" + dir + "/missing'; then echo not-installed; else echo installed; fi\n"},
      {"apt-get",
       "#!/bin/sh\n"
       "echo \"${VIA_SUDO:+sudo }$*\" >>'" + dir + "/apt.log'\n"
       "case $* in *install*) [ ! -e '" + dir + "/apt-fails' ] ;; esac\n"},
      {"id", "#!/bin/sh\ncat '" + dir + "/uid'\n"},
      {"sudo",
       "#!/bin/sh\n"
       "[ \"$1\" = -n ] && shift\n"
       "[ -e '" + dir + "/sudo-works' ] || exit 1\n"
       "VIA_SUDO=1 exec \"$@\"\n"},
  };
  for (const auto& [name, text] : tools) {
    const fs::path path = scratch.dir("bin") / name;
    write_file(path, text);
    fs::permissions(path, fs::perms::owner_all);
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The package names of an apt-get install line: the words after
// "install" that are not options.
std::set<std::string> installed_by(const std::string& line) {
  std::istringstream in(line);
  std::set<std::string> names;
  bool after_install = false;
  for (std::string word; in >> word;) {
    if (after_install && word[0] != '-') names.insert(word);
    if (word == "install") after_install = true;
  }
  return names;
}

struct SetUpCase {
  const char* name;
  std::vector<std::string> groups;
  std::vector<std::string> missing;
  const char* uid;
  bool sudo_works;
  bool apt_fails;
  int status;                         // -1: any failure
  std::set<std::string> installs;     // empty: apt-get is not called
  bool through_sudo;
  std::vector<std::string> err_has;  // words the error output shows
};

void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

class SetUpScript : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(SetUpScript, InstallsWhatIsMissing) {
  const SetUpCase& c = GetParam();
  ScratchDir scratch("selmask-setup-");
  write_stand_ins(scratch);
  std::string missing;
  for (const std::string& name : c.missing) missing += name + "\n";
  write_file(scratch / "missing", missing);
  write_file(scratch / "uid", std::string(c.uid) + "\n");
  if (c.sudo_works) write_file(scratch / "sudo-works", "");
  if (c.apt_fails) write_file(scratch / "apt-fails", "");

  std::vector<std::string> argv = {"/bin/sh", setup_script};
  argv.insert(argv.end(), c.groups.begin(), c.groups.end());
  ProgramRun run = test_support::run_program(
      argv, {{"PATH", (scratch / "bin").string() + ":/usr/bin:/bin"}, {"HOME", scratch.root().string()}},
      scratch.root(), scratch / "run");

  ASSERT_TRUE(run.exited) << run.err;
  if (c.status < 0) {
    EXPECT_NE(run.status, 0) << run.err;
  } else {
    EXPECT_EQ(run.status, c.status) << run.err;
  }
  const std::vector<std::string> calls = lines_of(read_file(scratch / "apt.log"));
  if (c.installs.empty()) {
    EXPECT_TRUE(calls.empty()) << read_file(scratch / "apt.log");
    if (c.status == 0) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "");
    }
  } else {
    // The package lists first, then one install of exactly what is missing.
    ASSERT_EQ(calls.size(), 2u) << read_file(scratch / "apt.log");
    EXPECT_TRUE(calls[0].ends_with(" update")) << calls[0];
    EXPECT_EQ(installed_by(calls[1]), c.installs) << calls[1];
    for (const std::string& call : calls) EXPECT_EQ(call.starts_with("sudo "), c.through_sudo) << call;
  }
  for (const std::string& word : c.err_has) EXPECT_NE(run.err.find(word), std::string::npos) << run.err;
}

const SetUpCase set_up_cases[] = {
    {"NothingMissingIsQuiet", {}, {}, "1000", false, false, 0, {}, false, {}},
    {"NothingMissingOfTheGroupsIsQuiet", {"fuzz", "sanitize", "release", "clean-root", "windows"}, {}, "1000", false, false, 0, {}, false, {}},
    {"RootInstallsOnlyTheMissingOnes", {}, {"tmux", "mtools"}, "0", false, false, 0, {"tmux", "mtools"}, false, {}},
    {"SudoWithoutAPasswordInstalls", {}, {"strace"}, "1000", true, false, 0, {"strace"}, true, {}},
    {"NeitherRootNorSudoPrintsTheLine", {}, {"libncurses-dev", "fdisk"}, "1000", false, false, 1, {}, false,
     {"apt-get install", "libncurses-dev", "fdisk"}},
    {"GroupNotAskedForIsNotInstalled", {}, {"wine", "clang", "tmux"}, "0", false, false, 0, {"tmux"}, false, {}},
    {"WindowsGroup", {"windows"}, {"wine", "wine64", "tmux"}, "0", false, false, 0, {"wine", "wine64", "tmux"},
     false, {}},
    {"FuzzGroup", {"fuzz"}, {"clang", "libclang-rt-dev"}, "0", false, false, 0, {"clang", "libclang-rt-dev"}, false,
     {}},
    {"CleanRootGroup", {"clean-root"}, {"mmdebstrap"}, "0", false, false, 0, {"mmdebstrap"}, false, {}},
    {"SanitizeGroup", {"sanitize"}, {"ninja-build", "lintian"}, "0", false, false, 0, {"ninja-build"}, false, {}},
    {"ReleaseGroup", {"release"}, {"dpkg-dev", "file", "lintian", "ninja-build"}, "0", false, false, 0,
     {"dpkg-dev", "file", "lintian"}, false, {}},
    {"UnknownGroupIsRefused", {"fuzzing"}, {"clang"}, "0", false, false, 2, {}, false, {"usage:"}},
    {"FailedInstallFails", {}, {"tmux"}, "0", false, true, -1, {"tmux"}, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SetUpScript, ::testing::ValuesIn(set_up_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
