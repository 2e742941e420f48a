// Locating QBASIC.EXE in headless runs: the current directory before
// PATH, PATH order, drive letters and relative elements, the /p directory
// as typed, the "Found at" line and its 40-character rule, the two-second
// pause, and the two "Unable to find" messages.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selmask_harness.h"

namespace {

using namespace selmask_test;

struct Layout {
  std::vector<std::string> files;  // host paths below the scratch root
  std::string cwd;                 // host directory below the scratch root
  std::optional<std::string> dos_path;
  std::vector<std::string> args;
};

class Locate : public ::testing::Test {
 protected:
  RunResult run(const Layout& layout, const std::string& keys) {
    for (const auto& file : layout.files) write_file(scratch_ / file, original_);
    fs::create_directories(scratch_ / layout.cwd);
    std::map<std::string, std::string> env = {
        {"DOS_DRIVE_C", (scratch_ / "C").string()},
        {"DOS_DRIVE_D", (scratch_ / "D").string()},
        {"DOS_KEYS", keys},
        {"DOS_SCREEN_LOG_FRAMES", "1"},
    };
    fs::create_directories(scratch_ / "C");
    fs::create_directories(scratch_ / "D");
    if (layout.dos_path) env["DOS_PATH"] = *layout.dos_path;
    return run_selmask(layout.args, env, scratch_ / layout.cwd, scratch_ / "log");
  }

  // The screen at the end of the two-second pause, and whether the pause
  // was there.
  static std::optional<Screen> after_pause(const std::string& log) {
    size_t at = log.find("--- delay 2000 ms at ");
    if (at == std::string::npos) return std::nullopt;
    auto dumps = parse_dumps(log.substr(at));
    if (dumps.empty()) return std::nullopt;
    return dumps.front();
  }

  ScratchDir scratch_;
  const std::string original_ = make_qbasic(3000, {100});
};

// The "Found at" line: centred on interior row 1 of the window over rows
// 7 to 11, columns 14 to 66 (interior columns 15 to 65).
std::string found_line(const Screen& screen) { return screen.text(9, 15, 51); }

std::string centred(const std::string& text) {
  size_t left = (51 - text.size()) / 2;
  return std::string(left, ' ') + text + std::string(51 - left - text.size(), ' ');
}

TEST_F(Locate, FindsTheFileWhereDosWouldAndShowsIt) {
  struct Case {
    const char* name;
    Layout layout;
    std::string shown;    // the path in "Found at"
    std::string patched;  // host directory of the file that was patched
  };
  const std::string dir26(26, 'L');
  const std::string dir27(27, 'L');
  const std::vector<Case> cases = {
      {"current directory before PATH",
       {{"C/WORK/QBASIC.EXE", "C/DOS/QBASIC.EXE"}, "C/WORK", "C:\\DOS", {}},
       "C:\\WORK\\QBASIC.EXE", "C/WORK"},
      {"first PATH element that holds it",
       {{"C/ONE/QBASIC.EXE", "C/TWO/QBASIC.EXE"}, "C", "C:\\ONE;C:\\TWO", {}},
       "C:\\ONE\\QBASIC.EXE", "C/ONE"},
      {"PATH order, the other way round",
       {{"C/ONE/QBASIC.EXE", "C/TWO/QBASIC.EXE"}, "C", "C:\\TWO;C:\\ONE", {}},
       "C:\\TWO\\QBASIC.EXE", "C/TWO"},
      {"elements that do not exist or lack it are passed by",
       {{"C/TWO/QBASIC.EXE", "C/EMPTY/OTHER.EXE"}, "C", "C:\\NONE;C:\\EMPTY;;C:\\TWO", {}},
       "C:\\TWO\\QBASIC.EXE", "C/TWO"},
      {"a drive letter selects that drive",
       {{"D/BIN/QBASIC.EXE"}, "D", "C:\\X;D:\\BIN", {}}, "D:\\BIN\\QBASIC.EXE", "D/BIN"},
      {"relative element from the current directory",
       {{"C/WORK/SUB/QBASIC.EXE"}, "C/WORK", "SUB", {}}, "C:\\WORK\\SUB\\QBASIC.EXE",
       "C/WORK/SUB"},
      {"relative element with a drive letter",
       {{"C/WORK/SUB/QBASIC.EXE"}, "C/WORK", "C:SUB", {}}, "C:\\WORK\\SUB\\QBASIC.EXE",
       "C/WORK/SUB"},
      {"a drive alone is its root", {{"C/QBASIC.EXE"}, "C/WORK", "D:\\;C:", {}},
       "C:\\QBASIC.EXE", "C"},
      {"lower-case PATH gives the path in capitals", {{"C/DOS/QBASIC.EXE"}, "C", "c:\\dos", {}},
       "C:\\DOS\\QBASIC.EXE", "C/DOS"},
      {"found in the current directory without any PATH", {{"C/WORK/QBASIC.EXE"}, "C/WORK",
       std::nullopt, {}}, "C:\\WORK\\QBASIC.EXE", "C/WORK"},
      {"/p without a trailing backslash",
       {{"C/DOS/QBASIC.EXE", "C/QBASIC.EXE"}, "C", "C:\\", {"/p", "C:\\DOS"}},
       "C:\\DOS\\QBASIC.EXE", "C/DOS"},
      {"/p with a trailing backslash",
       {{"C/DOS/QBASIC.EXE", "C/QBASIC.EXE"}, "C", "C:\\", {"/p", "C:\\DOS\\"}},
       "C:\\DOS\\QBASIC.EXE", "C/DOS"},
      {"/P kept as typed, relative and in lower case",
       {{"C/DOS/QBASIC.EXE"}, "C", std::nullopt, {"/P", "dos"}}, "dos\\QBASIC.EXE", "C/DOS"},
      {"/p with a trailing slash gets a backslash after it",
       {{"C/DOS/QBASIC.EXE"}, "C", std::nullopt, {"/p", "C:\\DOS/"}}, "C:\\DOS/\\QBASIC.EXE",
       "C/DOS"},
      {"a path of 40 characters is shown",
       {{"C/" + dir26 + "/QBASIC.EXE"}, "C", "C:\\" + dir26, {}},
       "C:\\" + dir26 + "\\QBASIC.EXE", "C/" + dir26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch_ / "C");
    fs::remove_all(scratch_ / "D");
    RunResult result = run(c.layout, "{Enter}{Enter}{Until:Press any key}x");
    EXPECT_EQ(result.status, 0);
    auto screen = after_pause(result.log);
    ASSERT_TRUE(screen.has_value()) << "no two-second pause";
    EXPECT_EQ(screen->text(7, 29, 23), " Locating 'QBASIC.EXE' ");
    EXPECT_TRUE(screen->all_attr(7, 29, 23, 113));
    std::string text = "Found at '" + c.shown + "'";
    ASSERT_LE(text.size(), 51u);
    EXPECT_EQ(found_line(*screen), centred(text));
    size_t at = found_line(*screen).find(text);
    if (at != std::string::npos) {
      EXPECT_TRUE(screen->all_attr(9, 15 + static_cast<int>(at), static_cast<int>(text.size()), 116));
    }
    // The file found is the one patched, with its QBASIC.BAK beside it.
    EXPECT_TRUE(last_key_wait(result.log).contains("'QBASIC.EXE' successfully updated."));
    EXPECT_TRUE(read_file(scratch_ / c.patched / "QBASIC.BAK") == original_);
    EXPECT_TRUE(read_file(scratch_ / c.patched / "QBASIC.EXE") == patched(original_, {100}, std::string("*\0\0", 3)));
  }

  // One character more and the line is not shown; the run goes on.
  fs::remove_all(scratch_ / "C");
  RunResult result =
      run({{"C/" + dir27 + "/QBASIC.EXE"}, "C", "C:\\" + dir27, {}}, "{Enter}{Enter}{Until:Press any key}x");
  EXPECT_EQ(result.status, 0);
  auto screen = after_pause(result.log);
  ASSERT_TRUE(screen.has_value());
  EXPECT_EQ(screen->text(7, 29, 23), " Locating 'QBASIC.EXE' ");
  EXPECT_EQ(found_line(*screen), std::string(51, ' '));
  EXPECT_TRUE(fs::exists(scratch_ / "C" / dir27 / "QBASIC.BAK"));
}

// Folders whose host names are not plain ASCII, in every way a run meets
// them: the current directory (where the work file goes too), DOS_CWD,
// /p, DOS_PATH and a host PATH element. A name the code page holds is
// those characters in DOS, another one its stand-in.
TEST_F(Locate, FindsTheFileInFoldersWhoseNamesAreNotAscii) {
  const struct {
    const char* host;   // UTF-8
    const char* typed;  // the name as the screen shows it when typed after /p
    const char* dos;    // as the screen shows DOS's own name, upper case
  } folders[] = {
      {"d\xC3\xA4", "d\xC3\xA4", "D\xC3\x84"},                      // dä: DÄ
      {"\xC3\xA9", "\xC3\xA9", "\xC3\x89"},                          // é: É
      {"\xC3\x9F", "\xC3\x9F", "\xC3\x9F"},                          // ß
      {"\xC3\xB1", "\xC3\xB1", "\xC3\x91"},                          // ñ: Ñ
      {"caf\xC3\xA9", "caf\xC3\xA9", "CAF\xC3\x89"},                 // café: CAFÉ
      {"\xE6\x97\xA5\xE6\x9C\xAC", "__~9F26EE51", "__~9F26EE51"},  // 日本
  };
  const fs::path drive = scratch_ / "C";
  for (const auto& folder : folders) {
    const std::string host = folder.host;
    const std::string dos = std::string("C:\\") + folder.dos;
    const fs::path dir = drive / test_support::utf8_path(host);
    struct Way {
      const char* name;
      fs::path cwd;
      std::map<std::string, std::string> env;
      std::vector<std::string> args;
      std::string shown;
    };
    const std::vector<Way> ways = {
        {"current directory", dir, {}, {}, dos},
        {"DOS_CWD", drive, {{"DOS_CWD", "C:\\" + host}}, {}, dos},
        {"/p, shown as typed", drive, {}, {"/p", "C:\\" + host}, std::string("C:\\") + folder.typed},
        {"DOS_PATH", drive, {{"DOS_PATH", "C:\\" + host}}, {}, dos},
        {"host PATH", drive, {{"PATH", drive.string() + "/" + host}}, {}, dos},
    };
    for (const Way& way : ways) {
      SCOPED_TRACE(host + ", " + way.name);
      fs::remove_all(drive);
      write_file(dir / "QBASIC.EXE", original_);
      std::map<std::string, std::string> env = way.env;
      env["DOS_DRIVE_C"] = drive.string();
      env["DOS_KEYS"] = "{Enter}{Enter}{Until:Press any key}x";
      env["DOS_SCREEN_LOG_FRAMES"] = "1";
      RunResult result = run_selmask(way.args, env, way.cwd, scratch_ / "log");
      EXPECT_EQ(result.status, 0) << result.err;
      auto screen = after_pause(result.log);
      ASSERT_TRUE(screen.has_value()) << last_key_wait(result.log).row_text(13);
      EXPECT_NE(found_line(*screen).find("Found at '" + way.shown + "\\QBASIC.EXE'"), std::string::npos)
          << found_line(*screen);
      EXPECT_TRUE(last_key_wait(result.log).contains("'QBASIC.EXE' successfully updated."));
      EXPECT_TRUE(read_file(dir / "QBASIC.BAK") == original_);
    }
  }
}

TEST_F(Locate, PauseIsTwoSecondsOfVirtualTime) {
  RunResult result = run({{"C/DOS/QBASIC.EXE"}, "C", "C:\\DOS", {}},
                         "{Enter}{Enter}{Until:Press any key}x");
  ASSERT_EQ(result.status, 0);
  size_t first = result.log.find("--- delay 2000 ms at ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(result.log.find("--- delay 2000 ms at ", first + 1), std::string::npos);
  // Nothing but the pause between the window's last frame and its close.
  unsigned long at = std::stoul(result.log.substr(first + 21));
  auto screen = after_pause(result.log);
  ASSERT_TRUE(screen.has_value());
  EXPECT_NE(screen->header.find(" at " + std::to_string(at + 2000) + " ms"), std::string::npos)
      << screen->header;
}

TEST_F(Locate, NotFoundEndsWithTheMessageThatNamesTheDocument) {
  const std::vector<std::string> tail = {
      "", "Read the file 'SELMASK.DOC' for information",
      "on how this program searches for 'QBASIC.EXE'", "and for additional command line options."};
  struct Case {
    const char* name;
    Layout layout;
    std::string first_line;
    std::string shown;  // the third line, empty for the search
  };
  const std::vector<Case> cases = {
      {"no PATH at all", {{"C/DOS/QBASIC.EXE"}, "C", std::nullopt, {}},
       "Unable to find 'QBASIC.EXE' on your current path.", ""},
      {"empty PATH", {{"C/DOS/QBASIC.EXE"}, "C", "", {}},
       "Unable to find 'QBASIC.EXE' on your current path.", ""},
      {"PATH without it", {{"C/DOS/QBASIC.EXE"}, "C", "C:\\BIN;D:\\", {}},
       "Unable to find 'QBASIC.EXE' on your current path.", ""},
      {"only the exact name counts", {{"C/DOS/QBASIC.COM", "C/DOS/QBASIC"}, "C", "C:\\DOS", {}},
       "Unable to find 'QBASIC.EXE' on your current path.", ""},
      {"/p directory without it", {{"C/DOS/QBASIC.EXE", "C/EMPTY/README"}, "C", "C:\\DOS",
       {"/p", "C:\\EMPTY"}},
       "Unable to find 'QBASIC.EXE' on the specified path.", "'C:\\EMPTY'"},
      {"/p shows the directory as typed", {{"C/DOS/QBASIC.EXE", "C/EMPTY/README"}, "C",
       "C:\\DOS", {"/p", "c:\\empty\\"}},
       "Unable to find 'QBASIC.EXE' on the specified path.", "'c:\\empty\\'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(scratch_ / "C");
    RunResult result = run(c.layout, "{Enter}{Enter}{Until:Press any key}x");
    EXPECT_EQ(result.status, 0);
    Screen box = last_key_wait(result.log);
    std::vector<std::string> expected = {c.first_line, ""};
    if (!c.shown.empty()) {
      expected.push_back(c.shown);
      expected.push_back("");
    }
    expected.insert(expected.end(), tail.begin() + 1, tail.end());
    EXPECT_EQ(box_lines(box, static_cast<int>(expected.size())), expected);
    int bottom = 13 + static_cast<int>(expected.size()) - 1;
    EXPECT_NE(box.row_text(bottom).find(" Press any key to exit "), std::string::npos);
    EXPECT_FALSE(result.log.find("--- delay 2000 ms") != std::string::npos);
    for (const auto& file : c.layout.files) EXPECT_TRUE(read_file(scratch_ / file) == original_);
    EXPECT_FALSE(fs::exists(scratch_ / "C/DOS/QBASIC.BAK"));
    EXPECT_FALSE(fs::exists(scratch_ / "C/QBASIC.MOD"));
  }
}

}  // namespace
