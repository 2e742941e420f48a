// The DOS environment: the version, PATH (given or translated from the
// host's), the PATH command of the command interpreter, and the search
// for a file along PATH.
#include <cstring>

#include "platform_dos_fixture.h"
#include "test_hooks.h"

// The separator of the host's PATH list.
#ifdef _WIN32
constexpr const char* host_list_separator = ";";
#else
constexpr const char* host_list_separator = ":";
#endif

namespace {

class DosEnvironment : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    unsetenv("PATH");
    map_drive('C', "c");
    map_drive('D', "d");
    make_dir("c/WORK");
    host_cd("c/WORK");
    dos_reset();
  }

  static std::string getenv_text(const char* name) {
    const char* value = dos_getenv(name);
    return value == nullptr ? "<undefined>" : value;
  }
};

TEST_F(DosEnvironment, Version) {
  const struct {
    const char* value;  // nullptr: unset
    int major, minor;
  } cases[] = {
      {nullptr, 6, 22}, {"3.30", 3, 30}, {"5.0", 5, 0}, {"5.00", 5, 0},
      {"3.3", 3, 30},   {"7.10", 7, 10}, {"6.22", 6, 22}, {"", 6, 22},
      // A major alone is that version's first release.
      {"4", 4, 0}, {"6", 6, 0}, {"10", 10, 0},
      // Not a version (refused at start): the default for a program that
      // did not check its settings.
      {"x.1", 6, 22}, {"4.123", 6, 22}, {"4.1a", 6, 22}, {"-3.30", 6, 22}, {"6.", 6, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value) {
      setenv("DOS_VERSION", c.value, 1);
    } else {
      unsetenv("DOS_VERSION");
    }
    int major = -1, minor = -1;
    dos_version(&major, &minor);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
  }
}

TEST_F(DosEnvironment, PathFromDosPathOrTheHostPath) {
  make_dir("c/DOS");
  make_dir("d/BIN");
  const std::string sep = host_list_separator;
  const struct {
    const char* name;
    const char* dos_path;  // nullptr: unset
    std::string host_path;  // "-": unset
    std::string expected;
  } cases[] = {
      {"DOS_PATH as it is", "c:\\dos;D:\\BIN;;X", host("c/DOS"), "c:\\dos;D:\\BIN;;X"},
      {"DOS_PATH empty", "", host("c/DOS"), ""},
      {"host elements on drives", nullptr, host("c/DOS") + sep + host("d/BIN") + sep + "/usr/bin",
       "C:\\DOS;D:\\BIN;Z:\\USR\\BIN"},
      {"drive roots, trailing slashes", nullptr, host("c") + sep + host("d") + "/",
       "C:\\;D:\\"},
      {"relative and empty elements dropped", nullptr, "bin" + sep + sep + "." + sep + host("c/DOS") + sep,
       "C:\\DOS"},
      {"missing directory, written lexically", nullptr, host("c/NEW/../DOS/x/..") + sep +
       host("c/lower"), "C:\\DOS;C:\\LOWER"},
      {"no host PATH", nullptr, "-", "<undefined>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dos_path) {
      setenv("DOS_PATH", c.dos_path, 1);
    } else {
      unsetenv("DOS_PATH");
    }
    if (c.host_path == "-") {
      unsetenv("PATH");
    } else {
      setenv("PATH", c.host_path.c_str(), 1);
    }
    dos_reset();
    EXPECT_EQ(getenv_text("PATH"), c.expected);
  }
}

TEST_F(DosEnvironment, HostPathOutsideEveryDriveIsDropped) {
  map_drive('Z', "z");  // Z: no longer the host root
  make_dir("c/DOS");
  const std::string sep = host_list_separator;
  setenv("PATH", ("/usr/bin" + sep + host("c/DOS") + sep + host("z")).c_str(), 1);
  dos_reset();
  EXPECT_EQ(getenv_text("PATH"), "C:\\DOS;Z:\\");
}

TEST_F(DosEnvironment, DeeperDriveNamesTheHostPathElement) {
  make_dir("c/DOS");
  map_drive('E', "c/DOS");
  setenv("PATH", host("c/DOS").c_str(), 1);
  dos_reset();
  EXPECT_EQ(getenv_text("PATH"), "E:\\");
}

TEST_F(DosEnvironment, OtherNamesComeFromTheHost) {
  setenv("SELMASK_TEST_VALUE", "x;y", 1);
  EXPECT_EQ(getenv_text("SELMASK_TEST_VALUE"), "x;y");
  unsetenv("SELMASK_TEST_VALUE");
  EXPECT_EQ(getenv_text("SELMASK_TEST_VALUE"), "<undefined>");
  setenv("DOS_PATH", "C:\\DOS", 1);
  dos_reset();
  EXPECT_EQ(getenv_text("path"), "C:\\DOS");
}

TEST_F(DosEnvironment, PathCommandSetsTheProgramsPath) {
  const struct {
    const char* command;
    int result;
    const char* path;  // PATH afterwards, nullptr: undefined
  } cases[] = {
      {"PATH C:\\KESTOR", 0, "C:\\KESTOR"},
      {"PATH C:\\A>B", 0, "C:\\A>B"},
      {"PATH C:\\A|rm -rf x;%PATH%", 0, "C:\\A|rm -rf x;%PATH%"},
      {"path c:\\lower", 0, "c:\\lower"},
      {"  Path   C:\\X\r\n", 0, "C:\\X"},
      {"PATH=C:\\Y", 0, "C:\\Y"},
      {"PATH ;", 0, nullptr},
      // Not the PATH command: refused, PATH unchanged.
      {"PATH", -1, "C:\\OLD"},
      {"PATHX C:\\", -1, "C:\\OLD"},
      {"echo hi > OUT", -1, "C:\\OLD"},
      {"", -1, "C:\\OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    setenv("DOS_PATH", "C:\\OLD", 1);
    dos_reset();
    EXPECT_EQ(dos_system(c.command), c.result);
    EXPECT_EQ(getenv_text("PATH"), c.path ? c.path : "<undefined>");
  }
  // Nothing ran in a host shell: no redirection made a file.
  EXPECT_TRUE(listing("c/WORK").empty());
  EXPECT_EQ(dos_system(nullptr), 1);
}

TEST_F(DosEnvironment, PathCommandLastsUntilReset) {
  setenv("DOS_PATH", "C:\\OLD", 1);
  dos_reset();
  const char* before = dos_getenv("PATH");
  ASSERT_EQ(dos_system("PATH C:\\NEW"), 0);
  EXPECT_EQ(getenv_text("PATH"), "C:\\NEW");
  EXPECT_STREQ(before, "C:\\OLD");  // a value handed out stays readable
  dos_reset();
  EXPECT_EQ(getenv_text("PATH"), "C:\\OLD");
}

class DosSearchPath : public DosEnvironment {};

TEST_F(DosSearchPath, Order) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // below the case's scratch tree
    const char* path;                // DOS_PATH; nullptr: unset
    const char* result;              // "" when not found
    const char* wanted = "QBASIC.EXE";
  } cases[] = {
      {"current directory first", {"c/WORK/QBASIC.EXE", "c/DOS/QBASIC.EXE"}, "C:\\DOS",
       "C:\\WORK\\QBASIC.EXE"},
      {"PATH order", {"c/DOS/QBASIC.EXE", "c/TOOLS/QBASIC.EXE"}, "C:\\TOOLS;C:\\DOS",
       "C:\\TOOLS\\QBASIC.EXE"},
      {"elements without it are passed", {"c/DOS/QBASIC.EXE"}, "C:\\NONE;C:\\TOOLS;C:\\DOS",
       "C:\\DOS\\QBASIC.EXE"},
      {"drive letter", {"d/BIN/QBASIC.EXE"}, "D:\\BIN", "D:\\BIN\\QBASIC.EXE"},
      {"no drive: the current one", {"c/DOS/QBASIC.EXE"}, "\\DOS", "C:\\DOS\\QBASIC.EXE"},
      {"relative to the current directory", {"c/WORK/SUB/QBASIC.EXE"}, "SUB",
       "C:\\WORK\\SUB\\QBASIC.EXE"},
      {"relative with ..", {"c/DOS/QBASIC.EXE"}, "..\\DOS", "C:\\DOS\\QBASIC.EXE"},
      {"relative on another drive", {"d/BIN/QBASIC.EXE"}, "D:BIN", "D:\\BIN\\QBASIC.EXE"},
      {"empty directory is the root", {"d/QBASIC.EXE"}, "D:", "D:\\QBASIC.EXE"},
      {"root of the current drive", {"c/QBASIC.EXE"}, "C:", "C:\\QBASIC.EXE"},
      {"trailing backslash and slashes", {"c/DOS/QBASIC.EXE"}, "C:/DOS/", "C:\\DOS\\QBASIC.EXE"},
      {"empty elements skipped", {"c/DOS/QBASIC.EXE"}, ";;C:\\DOS;", "C:\\DOS\\QBASIC.EXE"},
      {"invalid drive skipped", {"c/DOS/QBASIC.EXE"}, "Q:\\DOS;C:\\DOS", "C:\\DOS\\QBASIC.EXE"},
      {"case ignored, result upper case", {"c/Dos/qbasic.exe"}, "c:\\dos",
       "C:\\DOS\\QBASIC.EXE"},
      {"long names as they are", {"c/My Tools/QBasic.exe"}, "C:\\MY TOOLS",
       "C:\\MY TOOLS\\QBASIC.EXE"},
      {"missing PATH: current directory only", {"c/DOS/QBASIC.EXE"}, nullptr, ""},
      {"empty PATH", {"c/DOS/QBASIC.EXE"}, "", ""},
      {"not anywhere", {"c/DOS/OTHER.EXE"}, "C:\\DOS", ""},
      {"no extension added", {"c/DOS/QBASIC.EXE"}, "C:\\DOS", "", "QBASIC"},
      {"only the name given", {"c/DOS/QBASIC.COM"}, "C:\\DOS", ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tree = "case" + std::to_string(index++);
    clear_dos_environment();
    map_drive('C', tree + "/c");
    map_drive('D', tree + "/d");
    make_dir(tree + "/c/WORK");
    for (const auto& file : c.files) make_file(tree + "/" + file, "MZ");
    if (c.path) setenv("DOS_PATH", c.path, 1);
    host_cd(tree + "/c/WORK");
    dos_reset();
    char out[256] = "junk";
    EXPECT_EQ(dos_search_path(c.wanted, out, sizeof out), *c.result ? 1 : 0);
    EXPECT_STREQ(out, c.result);
  }
}

TEST_F(DosSearchPath, PathSetByTheCommandIsSearched) {
  make_file("d/NEW/QBASIC.EXE", "MZ");
  char out[64];
  EXPECT_EQ(dos_search_path("QBASIC.EXE", out, sizeof out), 0);
  ASSERT_EQ(dos_system("PATH D:\\NEW"), 0);
  EXPECT_EQ(dos_search_path("QBASIC.EXE", out, sizeof out), 1);
  EXPECT_STREQ(out, "D:\\NEW\\QBASIC.EXE");
}

TEST_F(DosSearchPath, ResultThatDoesNotFitIsRefused) {
  make_file("c/DOS/QBASIC.EXE", "MZ");
  setenv("DOS_PATH", "C:\\DOS", 1);
  dos_reset();
  const char* full = "C:\\DOS\\QBASIC.EXE";  // 17 characters
  char out[32];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(dos_search_path("QBASIC.EXE", out, 17), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(out[1], 'x');  // nothing written past what was allowed
  EXPECT_EQ(dos_search_path("QBASIC.EXE", out, 18), 1);
  EXPECT_STREQ(out, full);
}

}  // namespace
