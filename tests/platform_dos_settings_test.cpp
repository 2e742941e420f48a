// The machine's settings checked at start: drives on folders that are not
// there or on files, the current directory named by DOS_CWD, the DOS
// version. In-process against the check itself, then both programs run
// as processes: the message on standard error, status 1, nothing drawn.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dos_settings.h"
#include "platform_dos_fixture.h"
#include "support/run_program.h"
#include "test_hooks.h"

namespace {

// "{base}" in a text stands for the scratch tree's host path.
std::string with_base(std::string text, const std::string& base) {
  for (size_t at; (at = text.find("{base}")) != std::string::npos;) text.replace(at, 6, base);
  return text;
}

class DosSettings : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    make_dir("c/WORK/Deep");
    make_file("c/NOTES.TXT", "x");
    make_dir("d/BIN");
    make_file("plain", "x");
  }

  void set_all(const std::map<std::string, std::string>& env) {
    for (const auto& [name, value] : env) setenv(name.c_str(), with_base(value, base_).c_str(), 1);
    dos_reset();
  }
};

TEST_F(DosSettings, DrivesVersionScreenAndFreeSpaceAreCheckedAtStart) {
  const struct {
    std::map<std::string, std::string> env;
    const char* error;  // "" when the settings can be used
  } cases[] = {
      {{{"DOS_DRIVE_C", "{base}/c"}, {"DOS_DRIVE_D", "{base}/d"}}, ""},
      {{{"DOS_DRIVE_C", "{base}/c/"}}, ""},
      {{{"DOS_DRIVE_C", ""}}, ""},  // empty: no drive C:
      {{{"DOS_DRIVE_C", "{base}/missing"}}, "DOS_DRIVE_C names {base}/missing, which does not exist"},
      {{{"DOS_DRIVE_C", "{base}/plain"}}, "DOS_DRIVE_C names {base}/plain, which is not a directory"},
      {{{"DOS_DRIVE_D", "{base}/plain/x"}}, "DOS_DRIVE_D names {base}/plain/x, which does not exist"},
      {{{"DOS_DRIVE_Z", "{base}/gone"}}, "DOS_DRIVE_Z names {base}/gone, which does not exist"},
      // A floppy drive's missing folder is a drive without a disk; a file
      // is still no folder.
      {{{"DOS_DRIVE_A", "{base}/missing"}, {"DOS_DRIVE_B", "{base}/missing"}}, ""},
      {{{"DOS_DRIVE_B", "{base}/plain"}}, "DOS_DRIVE_B names {base}/plain, which is not a directory"},
      // The first bad drive in letter order is named.
      {{{"DOS_DRIVE_E", "{base}/e"}, {"DOS_DRIVE_D", "{base}/plain"}},
       "DOS_DRIVE_D names {base}/plain, which is not a directory"},
      {{{"DOS_VERSION", "6.22"}}, ""},
      {{{"DOS_VERSION", "4"}}, ""},
      {{{"DOS_VERSION", "3.3"}}, ""},
      {{{"DOS_VERSION", ""}}, ""},
      {{{"DOS_VERSION", "six"}},
       "DOS_VERSION is 'six', which is not a DOS version (write it as major or major.minor, such as 6.22)"},
      {{{"DOS_VERSION", "6."}}, "DOS_VERSION is '6.'"},
      {{{"DOS_VERSION", ".22"}}, "DOS_VERSION is '.22'"},
      {{{"DOS_VERSION", "6.2.1"}}, "DOS_VERSION is '6.2.1'"},
      {{{"DOS_VERSION", "6.220"}}, "DOS_VERSION is '6.220'"},
      {{{"DOS_VERSION", "256"}}, "DOS_VERSION is '256'"},
      {{{"DOS_VERSION", " 6.22"}}, "DOS_VERSION is ' 6.22'"},
      {{{"DOS_VERSION", "%s%n"}}, "DOS_VERSION is '%s%n'"},
      // A bad drive is named before a bad version.
      {{{"DOS_VERSION", "x"}, {"DOS_DRIVE_C", "{base}/missing"}}, "DOS_DRIVE_C names {base}/missing"},
      // The adapter of a headless run: 25 to 60 rows, mode 3 or 7.
      {{{"DOS_SCREEN_ROWS", "25"}, {"DOS_SCREEN_MODE", "7"}}, ""},
      {{{"DOS_SCREEN_ROWS", "60"}, {"DOS_SCREEN_MODE", "3"}}, ""},
      {{{"DOS_SCREEN_ROWS", ""}, {"DOS_SCREEN_MODE", ""}}, ""},
      {{{"DOS_SCREEN_ROWS", "abc"}}, "DOS_SCREEN_ROWS is 'abc', which is not a number of rows from 25 to 60"},
      {{{"DOS_SCREEN_ROWS", "10"}}, "DOS_SCREEN_ROWS is '10', which is not a number of rows from 25 to 60"},
      {{{"DOS_SCREEN_ROWS", "24"}}, "DOS_SCREEN_ROWS is '24'"},
      {{{"DOS_SCREEN_ROWS", "61"}}, "DOS_SCREEN_ROWS is '61'"},
      {{{"DOS_SCREEN_ROWS", "43 "}}, "DOS_SCREEN_ROWS is '43 '"},
      {{{"DOS_SCREEN_ROWS", "99999999999999999999999"}}, "DOS_SCREEN_ROWS is '99999999999999999999999'"},
      {{{"DOS_SCREEN_MODE", "5"}}, "DOS_SCREEN_MODE is '5', which is not a video mode (3 for colour, 7 for monochrome)"},
      {{{"DOS_SCREEN_MODE", "07"}}, "DOS_SCREEN_MODE is '07'"},
      // Free space figures: plain decimal numbers of bytes.
      {{{"DOS_DISK_FREE_C", "0"}, {"DOS_DISK_FREE_Z", "18446744073709551615"}}, ""},
      {{{"DOS_DISK_FREE_C", "lots"}}, "DOS_DISK_FREE_C is 'lots', which is not a number of bytes"},
      {{{"DOS_DISK_FREE_A", "-5"}}, "DOS_DISK_FREE_A is '-5'"},
      {{{"DOS_DISK_FREE_Z", "12k"}}, "DOS_DISK_FREE_Z is '12k'"},
      {{{"DOS_DISK_FREE_D", "18446744073709551616"}}, "DOS_DISK_FREE_D is '18446744073709551616'"},
  };
  for (const auto& c : cases) {
    clear_dos_environment();
    set_all(c.env);
    std::string expected = with_base(c.error, base_);
    SCOPED_TRACE(expected.empty() ? "no error" : expected);
    std::string error = dos::settings_error();
    if (expected.empty()) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
    }
  }
}

TEST_F(DosSettings, CurrentDirectoryNamedByDosCwd) {
  make_dir("elsewhere");
  host_cd("elsewhere");  // on no drive but Z:
  const struct {
    const char* cwd;
    const char* current;  // dos_getcwd after it; nullptr: refused
    const char* error;
  } cases[] = {
      {"C:\\WORK", "C:\\WORK", ""},
      {"c:/work/deep", "C:\\WORK\\DEEP", ""},
      {"C:\\WORK\\..\\WORK\\.\\Deep\\", "C:\\WORK\\DEEP", ""},
      {"C:", "C:\\", ""},
      {"D:\\BIN", "D:\\BIN", ""},
      {"C:WORK", "C:\\WORK", ""},  // from the root: every other drive starts there
      {"C:\\NOPE", nullptr, "DOS_CWD names C:\\NOPE, which does not exist"},
      {"C:\\NOTES.TXT", nullptr, "DOS_CWD names C:\\NOTES.TXT, which is not a directory"},
      {"Q:\\", nullptr, "DOS_CWD names Q:\\, but Q: is not a drive (DOS_DRIVE_Q is not set)"},
      {"WORK", nullptr, "DOS_CWD names WORK, which has no drive letter"},
      {"\\WORK", nullptr, "DOS_CWD names \\WORK, which has no drive letter"},
      {"A:\\", nullptr, "DOS_CWD names A:\\, which does not exist"},  // no disk in A:
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cwd);
    clear_dos_environment();
    set_all({{"DOS_DRIVE_A", "{base}/floppy"},
             {"DOS_DRIVE_C", "{base}/c"},
             {"DOS_DRIVE_D", "{base}/d"},
             {"DOS_CWD", c.cwd}});
    std::string error = dos::settings_error();
    EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << error;
    if (c.current == nullptr) {
      EXPECT_NE(error, "");
      continue;
    }
    char cwd[128];
    ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
    EXPECT_STREQ(cwd, c.current);
  }
}

TEST_F(DosSettings, DosCwdOverridesTheHostWorkingDirectory) {
  host_cd("d/BIN");
  set_all({{"DOS_DRIVE_C", "{base}/c"}, {"DOS_DRIVE_D", "{base}/d"}, {"DOS_CWD", "C:\\WORK"}});
  ASSERT_EQ(dos::settings_error(), "");
  EXPECT_EQ(dos_get_drive(), 2);
  // Relative names start there, and D: starts at its root.
  EXPECT_TRUE(dos_exists("Deep"));
  ASSERT_EQ(dos_set_drive(3), 0);
  char cwd[128];
  ASSERT_EQ(dos_getcwd(cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "D:\\");
}

// Both programs as processes, on both backends (no terminal here: the
// terminal backend would refuse the run for that, later).
class StartRefusal : public ::testing::Test {
 protected:
  test_support::ScratchDir scratch_;
  std::map<std::string, std::string> env_;

  void SetUp() override {
    scratch_.dir("C/DOS");
    test_support::write_file(scratch_ / "plain", "x");
    env_ = {{"DOS_DRIVE_C", (scratch_ / "C").string()}, {"TERM", "xterm"}};
  }

  test_support::ProgramRun run(const std::string& exe, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::run_program(argv, env_, scratch_ / "C", scratch_ / "run",
                                     std::chrono::seconds(30));
  }
};

TEST_F(StartRefusal, BadSettingsEndBothProgramsWithTheirMessage) {
  const std::string base = scratch_.root().string();
  const struct {
    const char* name;
    const char* value;
    const char* message;
  } cases[] = {
      {"DOS_DRIVE_C", "{base}/missing", "DOS_DRIVE_C names {base}/missing, which does not exist"},
      {"DOS_DRIVE_D", "{base}/plain", "DOS_DRIVE_D names {base}/plain, which is not a directory"},
      {"DOS_CWD", "C:\\NOPE", "DOS_CWD names C:\\NOPE, which does not exist"},
      {"DOS_VERSION", "4.x",
       "DOS_VERSION is '4.x', which is not a DOS version (write it as major or major.minor, such as "
       "6.22)"},
      // A value is printed as it stands, never read as a format.
      {"DOS_VERSION", "%s%n%d", "DOS_VERSION is '%s%n%d', which is not a DOS version"},
      {"DOS_SCREEN_ROWS", "abc", "DOS_SCREEN_ROWS is 'abc', which is not a number of rows from 25 to 60"},
      {"DOS_SCREEN_ROWS", "10", "DOS_SCREEN_ROWS is '10', which is not a number of rows from 25 to 60"},
      {"DOS_SCREEN_MODE", "5", "DOS_SCREEN_MODE is '5', which is not a video mode"},
      {"DOS_DISK_FREE_C", "lots", "DOS_DISK_FREE_C is 'lots', which is not a number of bytes"},
  };
  for (const char* program : {"selmask", "install"}) {
    const std::string exe = std::string(program) == "selmask" ? SELMASK_EXE : INSTALL_EXE;
    for (const char* screen : {"headless", "terminal"}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(program) + " " + screen + " " + c.name);
        SetUp();
        env_["DOS_SCREEN"] = screen;
        env_["DOS_KEYS"] = "{Esc}";
        env_["DOS_SCREEN_LOG"] = (scratch_ / "log").string();
        env_[c.name] = with_base(c.value, base);
        std::error_code ignored;
        std::filesystem::remove(scratch_ / "log", ignored);
        // selmask's option is not looked at before the settings.
        test_support::ProgramRun r = run(exe, {"/p", "C:\\DOS"});
        EXPECT_EQ(r.status, 1);
        const std::string expected =
            std::filesystem::path(exe).stem().string() + ": " + with_base(c.message, base);
        EXPECT_EQ(r.err.substr(0, expected.size()), expected);
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
        EXPECT_EQ(r.out, "");  // not even a usage text
        EXPECT_FALSE(std::filesystem::exists(scratch_ / "log")) << "the screen was set up";
      }
    }
  }
}

TEST_F(StartRefusal, ScreenLogThatCannotBeWritten) {
  const std::string read_only = scratch_.dir("ro").string();
  const bool mounted = scratch_.bind_read_only(read_only);
  const struct {
    std::string log;
    const char* reason;
  } cases[] = {
      {(scratch_ / "no-such-dir/log").string(), "No such file or directory"},
#ifdef _WIN32
      {scratch_.dir("a-directory").string(), "Permission denied"},  // the C runtime's word for it
#else
      {scratch_.dir("a-directory").string(), "Is a directory"},
#endif
      {read_only + "/log", "Read-only file system"},
  };
  for (const auto& c : cases) {
    if (!mounted && std::string(c.reason) == "Read-only file system") continue;
    for (const char* exe : {SELMASK_EXE, INSTALL_EXE}) {
      SCOPED_TRACE(std::string(exe) + " " + c.log);
      env_["DOS_SCREEN"] = "headless";
      env_["DOS_KEYS"] = "{Esc}";
      env_["DOS_SCREEN_LOG"] = c.log;
      test_support::ProgramRun r = run(exe);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, std::filesystem::path(exe).stem().string() + ": DOS_SCREEN_LOG names " +
                           c.log + ", which cannot be written (" + c.reason + ")\n");
      EXPECT_EQ(r.out, "");
    }
  }
}

#ifndef _WIN32
// A log whose writes fail (a full disk) ends the run at its first dump,
// with the reason; the run does not go on without its record.
TEST_F(StartRefusal, ScreenLogWhoseWriteFailsEndsTheRun) {
  for (const char* exe : {SELMASK_EXE, INSTALL_EXE}) {
    SCOPED_TRACE(exe);
    env_["DOS_SCREEN"] = "headless";
    env_["DOS_KEYS"] = "{Esc}";
    env_["DOS_SCREEN_LOG"] = "/dev/full";
    test_support::ProgramRun r = run(exe);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::filesystem::path(exe).stem().string() +
                         ": DOS_SCREEN_LOG names /dev/full, which cannot be written (No space left on device)\n");
  }
}
#endif

// The installer always ends by updating C:\AUTOEXEC.BAT: without a drive
// C: (a double-click on Windows gives none) it is refused at once, with
// the setting that gives one; selmask needs no C:.
TEST_F(StartRefusal, InstallerWithoutDriveCIsRefused) {
  env_.erase("DOS_DRIVE_C");
  env_["DOS_DRIVE_D"] = (scratch_ / "C").string();
  env_["DOS_SCREEN_LOG"] = (scratch_ / "log").string();
  env_["DOS_KEYS"] = "{Esc}";
  for (const char* screen : {"headless", "terminal"}) {
    SCOPED_TRACE(screen);
    env_["DOS_SCREEN"] = screen;
    test_support::ProgramRun r = run(INSTALL_EXE);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "install: drive C: is needed and is not set up: set DOS_DRIVE_C to the folder or disk "
                     "image that is drive C:\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "log")) << "the screen was set up";
  }
  env_["DOS_SCREEN"] = "headless";
  test_support::ProgramRun r = run(SELMASK_EXE);
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(StartRefusal, GoodSettingsStartAsBefore) {
  // The version as a major alone, DOS_CWD on the editor's folder: selmask
  // runs up to its introduction and Esc ends it with status 0.
  env_["DOS_SCREEN"] = "headless";
  env_["DOS_KEYS"] = "{Esc}";
  env_["DOS_VERSION"] = "4";
  env_["DOS_CWD"] = "C:\\DOS";
  env_["DOS_DRIVE_A"] = (scratch_ / "no-disk").string();
  test_support::ProgramRun r = run(SELMASK_EXE);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(StartRefusal, BadKeyScriptIsRefusedTheSameWay) {
  env_["DOS_SCREEN"] = "headless";
  env_["DOS_KEYS"] = "{Nope}";
  test_support::ProgramRun r = run(SELMASK_EXE);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "selmask: DOS_KEYS is not a key script: unknown key {Nope}\n");
}

}  // namespace
