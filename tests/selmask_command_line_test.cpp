// The command line of the real program: the texts of a bad one, byte for
// byte, with status 1 and no screen; a good one goes on to the screens.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selmask_harness.h"

namespace {

using namespace selmask_test;

// Opens with a newline, so after a message that already ends in one, a blank line separates the
// two, and each part rings its own bell.
const std::string usage = "\nusage: selmask /p [dos pathname]\a\n";

struct BadLine {
  const char* name;
  std::vector<std::string> args;
  // The whole of standard output, compared exactly, so one extra byte fails the case.
  std::string out;
};

// GoogleTest builds a new fixture for each test, so the files and the environment are laid out
// again in a new scratch directory.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(scratch_ / "C/DOS/QBASIC.EXE", make_qbasic(3000, {100}));
    env_ = {{"DOS_DRIVE_C", (scratch_ / "C").string()}, {"DOS_PATH", "C:\\DOS"}};
  }
  RunResult run(const std::vector<std::string>& args, bool headless,
                const std::string& keys = "") {
    // Keys go into a copy, so env_ stays without DOS_KEYS and one run's keys can't reach the next.
    auto env = env_;
    if (!keys.empty()) env["DOS_KEYS"] = keys;
    return run_selmask(args, env, scratch_ / "C", scratch_ / "log", headless);
  }
  ScratchDir scratch_;
  std::map<std::string, std::string> env_;
};

TEST_F(CommandLine, BadOnesPrintTheirTextsAndEndWithStatusOne) {
  const std::vector<BadLine> cases = {
      {"unknown option", {"/x"}, usage},
      {"option with a dash", {"-p", "C:\\DOS"}, usage},
      {"option and directory as one argument", {"/pC:\\DOS"}, usage},
      {"option as the last argument", {"/p"}, usage},
      {"upper-case option as the last argument", {"/P"}, usage},
      {"directory that does not exist", {"/p", "NAME-THAT-DOES-NOT-EXIST"},
       "\nselmask: specified dos pathname 'NAME-THAT-DOES-NOT-EXIST' does not exist.\a\n" + usage},
      {"the name is printed as typed, never as a format", {"/p", "C:\\%s%n%d"},
       "\nselmask: specified dos pathname 'C:\\%s%n%d' does not exist.\a\n" + usage},
      {"a name that is not ASCII is printed as the host shows it", {"/p", "C:\\d\xC3\xA4"},
       "\nselmask: specified dos pathname 'C:\\d\xC3\xA4' does not exist.\a\n" + usage},
      {"a name longer than a DOS command line is refused whole", {"/p", "C:\\" + std::string(125, 'D')},
       "\nselmask: specified dos pathname 'C:\\" + std::string(125, 'D') + "' does not exist.\a\n" + usage},
  };
  for (bool headless : {true, false}) {
    for (const BadLine& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (headless ? " (headless)" : " (terminal)"));
      RunResult result = run(c.args, headless);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, c.out);
      EXPECT_EQ(result.err, "");
      // No screen was set up: a headless log holds no dump at all.
      if (headless) {
        EXPECT_EQ(result.log.find("=== "), std::string::npos);
      }
    }
  }
}

TEST_F(CommandLine, GoodOnesGoOnToTheIntroduction) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"/p", "C:\\DOS"},
      {"/P", "C:\\DOS", "extra", "more"},
      {"/p", "C:\\DOS\\QBASIC.EXE"},  // a file passes the existence test too
      {"/p", "C:\\" + std::string(124, 'D')},
  };
  // The last case needs this directory to exist: "C:\" and 124 letters make 127 characters, one
  // fewer than the 128 of the long name refused above.
  fs::create_directories(scratch_ / "C" / std::string(124, 'D'));
  for (const auto& args : cases) {
    // back() on an empty vector is undefined, so the case without arguments gets its own label.
    SCOPED_TRACE(args.empty() ? "no argument" : args.back());
    // Esc is the only key given, so the last key wait in the log must be the introduction's own; a
    // program that stopped at another screen would fail the text check.
    RunResult result = run(args, true, "{Esc}");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(last_key_wait(result.log).contains("This program will allow you to modify the mask value."));
  }
}

}  // namespace
