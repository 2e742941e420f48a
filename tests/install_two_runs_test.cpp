// Two installers started together, each installing to its own directory
// and adding it to C:\AUTOEXEC.BAT: whatever order their steps fall in,
// C:\AUTOEXEC.BAT ends as the old file or as whole rewrites by the runs
// that said they succeeded (one after the other), never a mix of two at
// once, and the old lines are kept in a backup.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/run_together.h"
#include "support/screen_log.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

const fs::path install_disk = fs::path(BUILD_DIR) / "install-disk";

TEST(InstallTwoRuns, AutoexecIsAlwaysOneWholeRewriteOrTheOldFile) {
  test_support::ScratchDir scratch("install_two_runs_");
  const fs::path drive_c = scratch.dir("C");
  const fs::path autoexec = drive_c / "AUTOEXEC.BAT";
  // Long enough that the two rewrites overlap.
  std::string body;
  for (int i = 0; i < 8000; ++i) body += "SET VAR" + std::to_string(i) + "=VALUE\r\n";
  const std::string head = "@ECHO OFF\r\nPATH C:\\DOS\r\n";
  const std::string old_file = head + body;
  // Typed in lower case: the installer has Caps Lock on.
  const std::string typed[2] = {"c:\\kestor", "c:\\other"};
  const std::string destinations[2] = {"C:\\KESTOR", "C:\\OTHER"};
  const std::string lines[2] = {"PATH " + destinations[0] + ";%PATH%\r\n",
                                "PATH " + destinations[1] + ";%PATH%\r\n"};
  const std::string new_files[2] = {head + lines[0] + body, head + lines[1] + body};
  int successes = 0, refusals = 0;
  const int pairs = 20;
  for (int pair = 0; pair < pairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    for (const auto& entry : fs::directory_iterator(drive_c)) fs::remove_all(entry.path());
    write_file(autoexec, old_file);
    std::vector<std::vector<std::string>> envs;
    for (int run = 0; run < 2; ++run)
      envs.push_back({"DOS_DRIVE_C=" + drive_c.string(), "DOS_DRIVE_D=" + install_disk.string(),
                      "DOS_PATH=C:\\DOS", "DOS_SCREEN=headless",
                      "DOS_SCREEN_LOG=" + (scratch / ("log" + std::to_string(run))).string(),
                      "DOS_KEYS={Enter}x{Ctrl-X}" + typed[run] +
                          "{Enter}y{Until:Do you wish to update}y{Until:Press any key}x"});
    ASSERT_EQ(test_support::run_together(INSTALL_EXE, envs, install_disk), (std::vector<int>{0, 0}));

    bool succeeded[2];
    for (int run = 0; run < 2; ++run) {
      const std::string log = read_file(scratch / ("log" + std::to_string(run)));
      const auto box = test_support::last_dump_of(test_support::parse_screen_log(log), "key");
      succeeded[run] = box.contains("The 'AUTOEXEC.BAT' file was sucessfully updated.");
      if (!succeeded[run]) {
        ++refusals;
        EXPECT_TRUE(box.contains("Unable to open working file for AUTOEXEC.TMP"));
      }
      successes += succeeded[run];
    }
    // A run that read the old file after the other had put its new one in
    // place rewrites that one: both lines, the later run's second.
    const std::string now = read_file(autoexec);
    bool whole = false;
    for (int run = 0; run < 2; ++run) {
      const int other = 1 - run;
      whole = whole || (succeeded[run] && now == new_files[run]) ||
              (succeeded[run] && succeeded[other] &&
               now == head + lines[other] + lines[run] + body);
    }
    whole = whole || (!succeeded[0] && !succeeded[1] && now == old_file);
    EXPECT_TRUE(whole) << "C:\\AUTOEXEC.BAT is no whole rewrite by the runs that succeeded ("
                       << now.size() << " bytes, runs " << succeeded[0] << succeeded[1] << ")";
    if (succeeded[0] != succeeded[1]) {
      EXPECT_TRUE(now == new_files[succeeded[0] ? 0 : 1]) << "the run that succeeded has not its file in place";
    }
    EXPECT_EQ(read_file(drive_c / "AUTOEXEC.001"), old_file);
  }
  std::printf("install: %d pairs, %d runs succeeded, %d refused\n", pairs, successes, refusals);
}

}  // namespace
