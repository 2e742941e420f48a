// The AUTOEXEC.BAT update over small files on drive C: the exact bytes of
// the backup and of the new file for each kind of old file, which lines
// count as PATH lines, the new file when there is none, and the rewrite's
// invariants over random files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "autoexec_update.h"
#include "install_engine_fixture.h"

using namespace install_engine;
using namespace std::string_literals;

namespace {

// The old file is kept byte for byte in the backup, so each case names
// only the old file and the new C:\AUTOEXEC.BAT.
struct RewriteCase {
  const char* name;
  std::string old_file;
  const char* destination;
  int backups_present;  // C:\AUTOEXEC.001 .. this number exist already
  std::string result;   // expected bytes of the new C:\AUTOEXEC.BAT
};

void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

const std::string long_text(200, 'X');

// "AUTOEXEC.001" and so on, the host name of backup n on drive C.
std::string backup_name(int n) {
  char name[32];
  snprintf(name, sizeof name, "AUTOEXEC.%03d", n);
  return name;
}

const RewriteCase rewrite_cases[] = {
    {"six_line_example",
     "@ECHO OFF\r\nPROMPT $P$G\r\n@SET PATH=C:\\DOS\r\nPATH %PATH%;C:\\UTIL\r\n"
     "SET TEMP=C:\\TEMP\r\nPATH %PATH%;C:\\WIN\r\n",
     "C:\\KESTOR", 0,
     "@ECHO OFF\r\nPROMPT $P$G\r\n@SET PATH=C:\\DOS\r\nPATH %PATH%;C:\\UTIL\r\n"
     "PATH C:\\KESTOR;%PATH%\r\nSET TEMP=C:\\TEMP\r\nPATH %PATH%;C:\\WIN\r\n"},
    {"path_lines_in_any_case_and_rem_lines",
     "REM PATH C:\\OLD\r\npath c:\\dos\r\nLOADHIGH C:\\DOS\\APPEND /PATH:ON\r\nrem path\r\n",
     "C:\\KESTOR", 0,
     "REM PATH C:\\OLD\r\npath c:\\dos\r\nLOADHIGH C:\\DOS\\APPEND /PATH:ON\r\n"
     "PATH C:\\KESTOR;%PATH%\r\nrem path\r\n"},
    // REM inside a word or a directory name is no comment.
    {"premier_is_a_path_line", "PATH C:\\PREMIER\r\n", "C:\\KESTOR", 0,
     "PATH C:\\PREMIER\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    {"remote_is_a_path_line", "PATH C:\\DOS;C:\\REMOTE\r\nECHO ON\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS;C:\\REMOTE\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n"},
    // Names that end in PATH, a label and a comment that name it: the new
    // line goes after the real PATH line, not after these.
    {"lines_that_only_name_path",
     "PATH C:\\DOS\r\nSET NLSPATH=%DOSDIR%\\NLS\r\nSET Z_PATH=\\\\server\\share\r\n"
     ":2  PATH\r\n:: Set the PATH= statement to your liking\r\nPATH C:\\KESTOR;%PATH%\r\n",
     "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nSET NLSPATH=%DOSDIR%\\NLS\r\n"
     "SET Z_PATH=\\\\server\\share\r\n:2  PATH\r\n:: Set the PATH= statement to your liking\r\n"
     "PATH C:\\KESTOR;%PATH%\r\n"},
    {"at_mark_of_last_path_line_of_the_run",
     "PATH C:\\DOS\r\n@SET PATH=%PATH%;C:\\UTIL\r\nECHO ON\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\n@SET PATH=%PATH%;C:\\UTIL\r\n@PATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n"},
    {"blank_before_at_is_no_mark", " @PATH C:\\DOS\r\nECHO ON\r\n", "C:\\KESTOR", 0,
     " @PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n"},
    {"new_line_already_in_first_run_any_case",
     "PATH C:\\DOS\r\npath c:\\kestor;%path%\r\nECHO ON\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\npath c:\\kestor;%path%\r\nECHO ON\r\n"},
    {"lower_case_destination_never_matches_the_upper_case_copy",
     "PATH c:\\kestor;%PATH%\r\nECHO ON\r\n", "c:\\kestor", 0,
     "PATH c:\\kestor;%PATH%\r\nPATH c:\\kestor;%PATH%\r\nECHO ON\r\n"},
    {"new_line_only_in_a_later_run",
     "PATH C:\\DOS\r\nECHO ON\r\nPATH C:\\KESTOR;%PATH%\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    {"empty_file", "", "C:\\KESTOR", 0, "PATH C:\\KESTOR\r\n"},
    {"no_path_line", "@ECHO OFF\r\nPROMPT $P$G\r\n", "C:\\KESTOR", 0,
     "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\KESTOR\r\n"},
    {"run_of_path_lines_ends_the_file", "ECHO OFF\r\nPATH C:\\DOS\r\n", "C:\\KESTOR", 0,
     "ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    {"run_at_the_end_with_at_mark", "ECHO OFF\r\n@PATH C:\\DOS\r\n", "C:\\KESTOR", 0,
     "ECHO OFF\r\n@PATH C:\\DOS\r\n@PATH C:\\KESTOR;%PATH%\r\n"},
    {"backups_001_and_002_exist", "PATH C:\\DOS\r\n", "C:\\KESTOR", 2,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    // "PATH" only after the 127th character: still one PATH line.
    {"path_beyond_character_127", "ECHO " + long_text + " PATH\r\nECHO ON\r\n", "C:\\KESTOR", 0,
     "ECHO " + long_text + " PATH\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n"},
    // A long comment that names PATH after the 127th character.
    {"long_comment_naming_path", "REM " + long_text + " PATH\r\n", "C:\\KESTOR", 0,
     "REM " + long_text + " PATH\r\nPATH C:\\KESTOR\r\n"},
    // The added line goes before a long line, never inside it.
    {"long_line_after_the_run", "PATH C:\\DOS\r\nSET X=" + long_text + "\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nSET X=" + long_text + "\r\n"},
    {"last_path_line_without_line_end", "ECHO OFF\r\nPATH C:\\DOS", "C:\\KESTOR", 0,
     "ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    {"last_other_line_without_line_end", "ECHO OFF", "C:\\KESTOR", 0,
     "ECHO OFF\r\nPATH C:\\KESTOR\r\n"},
    {"last_line_without_line_end_and_nothing_added", "PATH C:\\KESTOR;%PATH%", "C:\\KESTOR", 0,
     "PATH C:\\KESTOR;%PATH%"},
    {"long_last_line_without_line_end", "PATH C:\\DOS;" + long_text, "C:\\KESTOR", 0,
     "PATH C:\\DOS;" + long_text + "\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    // Line ends: LF, CR LF and a lone CR each end a line, and each line
    // gets CR LF.
    {"line_feeds_alone_become_dos_line_ends", "PATH C:\\DOS\nECHO ON\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n"},
    {"carriage_returns_alone_end_lines", "@ECHO OFF\rPATH C:\\DOS\rCLS\r", "C:\\KESTOR", 0,
     "@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\nCLS\r\n"},
    {"mixed_line_ends", "ECHO A\nECHO B\r\nECHO C\rECHO D", "C:\\KESTOR", 0,
     "ECHO A\r\nECHO B\r\nECHO C\r\nECHO D\r\nPATH C:\\KESTOR\r\n"},
    // CR CR LF is a lone CR, then CR LF: an empty line between.
    {"cr_before_cr_lf_is_an_empty_line", "PATH C:\\DOS\r\r\nECHO ON\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n\r\nECHO ON\r\n"},
    {"lf_then_cr_is_two_line_ends", "ECHO A\n\rECHO B", "C:\\KESTOR", 0,
     "ECHO A\r\n\r\nECHO B\r\nPATH C:\\KESTOR\r\n"},
    // The file is read in 512-byte blocks: a CR that ends one block and
    // the LF that starts the next are one line end.
    {"cr_lf_split_between_blocks",
     "PATH C:\\DOS;" + std::string(499, 'D') + "\r\nECHO ON\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS;" + std::string(499, 'D') + "\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n"},
    {"lone_cr_ends_a_block", "PATH C:\\DOS;" + std::string(499, 'D') + "\rECHO ON\r\n",
     "C:\\KESTOR", 0,
     "PATH C:\\DOS;" + std::string(499, 'D') + "\r\nPATH C:\\KESTOR;%PATH%\r\nECHO ON\r\n"},
    // Ctrl-Z ends the text: what follows it goes to the backup only.
    {"ctrl_z_ends_the_input", "PATH C:\\DOS\r\n\x1a" "ECHO GONE\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    {"ctrl_z_hides_a_path_line", "ECHO ON\r\n\x1aPATH C:\\JUNK\r\n", "C:\\KESTOR", 0,
     "ECHO ON\r\nPATH C:\\KESTOR\r\n"},
    {"ctrl_z_inside_a_line_ends_it", "PATH C:\\DOS\x1aJUNK\r\n", "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    {"ctrl_z_after_a_lone_cr", "ECHO ON\r\x1a\n", "C:\\KESTOR", 0,
     "ECHO ON\r\nPATH C:\\KESTOR\r\n"},
    {"ctrl_z_ends_a_line_that_needs_no_addition", "PATH C:\\KESTOR;%PATH%\x1a", "C:\\KESTOR", 0,
     "PATH C:\\KESTOR;%PATH%"},
    {"nul_bytes_are_carried_over", "ECHO A\0B\r\nPATH C:\\D\0S\r\n"s, "C:\\KESTOR", 0,
     "ECHO A\0B\r\nPATH C:\\D\0S\r\nPATH C:\\KESTOR;%PATH%\r\n"s},
    {"nul_after_a_cr", "PATH C:\\DOS\r\0\r\n"s, "C:\\KESTOR", 0,
     "PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n\0\r\n"s},
    // Bytes a bit away from the letters of PATH and REM ('@' and '`' beside
    // 'A' and 'a', control bytes below the letters) are not those letters.
    {"near_letters_make_no_path_line", "P@TH p`th \x10" "ATH PAT\x08\r\n", "C:\\KESTOR", 0,
     "P@TH p`th \x10" "ATH PAT\x08\r\nPATH C:\\KESTOR\r\n"},
    {"near_letters_make_no_rem", "R\x05M PATH C:\\DOS\r\n", "C:\\KESTOR", 0,
     "R\x05M PATH C:\\DOS\r\nPATH C:\\KESTOR;%PATH%\r\n"},
    // Characters of the shell in the destination are only text in the file.
    {"shell_characters_in_the_destination", "PATH C:\\DOS\r\n", "C:\\A>B%X%|Y", 0,
     "PATH C:\\DOS\r\nPATH C:\\A>B%X%|Y;%PATH%\r\n"},
};

class AutoexecRewrite : public EngineTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(AutoexecRewrite, WritesBackupAndNewFile) {
  const RewriteCase& c = GetParam();
  write_file(drive_c_ / "AUTOEXEC.BAT", c.old_file);
  for (int n = 1; n <= c.backups_present; ++n)
    write_file(drive_c_ / backup_name(n), "older backup\r\n");
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "%s", c.destination);

  EXPECT_EQ(run("", [] { update_autoexec(); }), 124);  // waits in the exit box

  const std::string backup = backup_name(c.backups_present + 1);
  EXPECT_TRUE(screen_has("The 'AUTOEXEC.BAT' file was sucessfully updated."));
  EXPECT_TRUE(screen_has(std::string("Backup copy stored in 'C:\\") + backup + "'"));
  EXPECT_EQ(read_file(drive_c_ / backup), c.old_file);
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), c.result);
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.TMP"));
  for (int n = 1; n <= c.backups_present; ++n)
    EXPECT_EQ(read_file(drive_c_ / backup_name(n)), "older backup\r\n") << n;
}

INSTANTIATE_TEST_SUITE_P(Files, AutoexecRewrite, ::testing::ValuesIn(rewrite_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Which lines count as PATH lines: each line stands between two other
// lines, so the new line follows it when it is one, and goes to the end
// of the file when it is not.
struct PathLineCase {
  std::string line;
  bool path_line;
};

const PathLineCase path_line_cases[] = {
    {"PATH C:\\DOS", true},
    {"path", true},
    {"SET PATH=C:\\DOS", true},
    {"set path = c:\\dos", true},
    {"LOADHIGH C:\\DOS\\APPEND /PATH:ON", true},
    {"@PATH C:\\DOS", true},
    {"  @ @ PATH C:\\DOS", true},
    {"ECHO REM PATH", true},         // REM that does not begin the line
    {"REMARK PATH C:\\DOS", true},   // a word that begins with REM
    {"REMPATH", false},              // PATH as part of a longer word
    {"REM_PATH", false},
    {"\xe9PATH C:\\DOS", true},      // a byte that is no ASCII letter
    {"SET PATH2=C:\\DOS", false},
    {"SET MYPATH=C:\\DOS", false},
    {"SET NLSPATH=%DOSDIR%\\NLS", false},
    {"SET Z_PATH=\\\\server\\share", false},
    {"SET PATHS=C:\\DOS", false},
    {"PATH_ONE", false},
    {"REM PATH C:\\OLD", false},
    {"rem path", false},
    {"REM", false},
    {"REM.PATH", false},
    {"REM\tPATH", false},
    {"@REM PATH C:\\OLD", false},
    {" \t@rem path", false},
    {":2  PATH", false},
    {":: Set the PATH= statement to your liking", false},
    {"  :LABEL PATH", false},
    {"@:PATH", false},
    {"PAT", false},
};

using AutoexecPathLines = EngineTest;

TEST_F(AutoexecPathLines, OnlyTheWordPathOutsideCommentsMakesAPathLine) {
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  for (const PathLineCase& c : path_line_cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    const std::string before = "ECHO OFF\r\n" + c.line + "\r\n";
    const std::string after = "ECHO ON\r\n";
    const std::string added = c.line[0] == '@' ? "@PATH C:\\KESTOR;%PATH%\r\n" : "PATH C:\\KESTOR;%PATH%\r\n";
    write_file(drive_c_ / "AUTOEXEC.BAT", before + after);
    fs::remove(drive_c_ / "AUTOEXEC.001");
    EXPECT_EQ(run("", [] { update_autoexec(); }), 124);
    EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"),
              c.path_line ? before + added + after : before + after + "PATH C:\\KESTOR\r\n");
  }
}

using AutoexecUpdate = EngineTest;

TEST_F(AutoexecUpdate, NewFileHoldsThePathCommandAndSetsPath) {
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\A>B%%X|Y");
  EXPECT_EQ(run("", [] { update_autoexec(); }), 124);
  EXPECT_TRUE(screen_shows("The 'AUTOEXEC.BAT' file was sucessfully created.\n\n"
                           "Installation completed, type 'SELMASK' to execute."));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), "PATH C:\\A>B%X|Y\r\n");
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.001"));
  // The PATH command was carried out on the program's own environment.
  ASSERT_NE(dos_getenv("PATH"), nullptr);
  EXPECT_STREQ(dos_getenv("PATH"), "C:\\A>B%X|Y");
  // Nothing but the file appeared: no shell made a file named B%X.
  EXPECT_EQ(std::distance(fs::directory_iterator(drive_c_), fs::directory_iterator()), 1);
}

TEST_F(AutoexecUpdate, KeyInTheExitBoxEndsWithStatusZero) {
  write_file(drive_c_ / "AUTOEXEC.BAT", "ECHO OFF\r\n");
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  EXPECT_EQ(run("{Until:sucessfully updated}x", [] { update_autoexec(); }), 0);
}

TEST_F(AutoexecUpdate, AllBackupNumbersTakenChangesNothing) {
  write_file(drive_c_ / "AUTOEXEC.BAT", "PATH C:\\DOS\r\n");
  for (int n = 1; n <= 999; ++n) write_file(drive_c_ / backup_name(n), "");
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  EXPECT_EQ(run("", [] { update_autoexec(); }), 124);
  EXPECT_TRUE(screen_has("The backup names 'C:\\AUTOEXEC.001' to 'C:\\AUTOEXEC.999'"));
  EXPECT_TRUE(screen_has("update aborted."));
  EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.TMP"));
  EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.1000"));
}

// Esc (the window shows the Esc hint) and Ctrl-Break both stop the rewrite
// between lines; the old file stays as it was.
TEST_F(AutoexecUpdate, EscOrBreakDuringTheRewriteAborts) {
  for (const char* script : {"{Until:Updating 'AUTOEXEC.BAT' file}{Esc}",
                             "{Until:Updating 'AUTOEXEC.BAT' file}{Break}"}) {
    SCOPED_TRACE(script);
    write_file(drive_c_ / "AUTOEXEC.BAT", "PATH C:\\DOS\r\nECHO ON\r\n");
    fs::remove(drive_c_ / "AUTOEXEC.001");
    snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
    EXPECT_EQ(run(script, [] { update_autoexec(); }), 124);
    EXPECT_TRUE(screen_has("Installation aborted."));
    // The progress window was closed before the box opened.
    EXPECT_FALSE(screen_has("Total completed"));
    EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), "PATH C:\\DOS\r\nECHO ON\r\n");
  }
}

// One key is read at the Esc poll before every line, so the log holds the
// screen after each line: the bar shows the characters read so far (the
// carriage returns dropped) out of the file's length, from the first
// line on.
TEST_F(AutoexecUpdate, BarAfterEveryLine) {
  std::string old_file;
  std::vector<size_t> read_after;  // characters read after each line
  for (int i = 0; i < 300; ++i) {
    std::string line = "ECHO LINE " + std::to_string(i) + std::string(i % 7, 'x');
    old_file += line + "\r\n";
    read_after.push_back((read_after.empty() ? 0 : read_after.back()) + line.size() + 1);
  }
  write_file(drive_c_ / "AUTOEXEC.BAT", old_file);
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  const std::string keys(read_after.size() + 1, 'z');  // every line's poll and the end's
  EXPECT_EQ(run(("{Until:Updating 'AUTOEXEC.BAT' file}" + keys).c_str(), [] { update_autoexec(); }),
            124);
  EXPECT_TRUE(screen_has("The 'AUTOEXEC.BAT' file was sucessfully updated."));

  const std::vector<std::string> screens = dumps("key");
  ASSERT_GE(screens.size(), read_after.size() + 1);
  for (size_t i = 1; i <= read_after.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "after line " << i);
    const int value = percent_done(read_after[i - 1], old_file.size());
    const int cells = value / 5 + 1;
    std::string bar;
    for (int c = 0; c < 20; ++c) bar += c < cells ? "█" : "▒";
    char number[16];
    snprintf(number, sizeof number, " %3d%%", value + 5);
    std::stringstream rows(screens[i]);
    std::string row;
    for (int r = 0; r <= 9; ++r) std::getline(rows, row);
    EXPECT_NE(row.find(bar + number), std::string::npos) << row;
  }
}

// Random old files made of the pieces that matter to the rewrite. Whatever
// they hold, the backup is the old file itself, and the new file is the
// old file's lines, each ended with CR LF (a last line without a line end
// stays so), with at most one added line, which starts on a line of its
// own. Both passes are called on their own, without a screen.
TEST_F(AutoexecUpdate, RandomFilesKeepEveryLineWhole) {
  const char* pieces[] = {"PATH", "path", "REM", "@", " ", "\t", ":", "_", "X", "C:\\KESTOR;%PATH%",
                          "\r\n", "\n",   "\r",  "\0", "\x1a"};
  const std::string destination = "C:\\KESTOR";
  const std::string added[] = {"PATH C:\\KESTOR;%PATH%\r\n", "@PATH C:\\KESTOR;%PATH%\r\n",
                               "PATH C:\\KESTOR\r\n"};
  std::mt19937 random(20261222);
  start(nullptr);
  for (int round = 0; round < 400; ++round) {
    std::string old_file;
    int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) {
      const char* piece = pieces[random() % std::size(pieces)];
      old_file.append(piece, *piece ? strlen(piece) : 1);
    }
    if (random() % 8 == 0) old_file += std::string(300 + random() % 300, 'Y');

    // The text up to the first Ctrl-Z, every line end (LF, CR LF, lone
    // CR) made CR LF.
    std::string lines;
    for (size_t i = 0; i < old_file.size() && old_file[i] != '\x1a'; ++i) {
      char ch = old_file[i];
      if (ch == '\r' || ch == '\n') {
        if (ch == '\r' && i + 1 < old_file.size() && old_file[i + 1] == '\n') ++i;
        lines += "\r\n";
      } else {
        lines += ch;
      }
    }

    write_file(drive_c_ / "OLD.BAT", old_file);
    DosFile* old_stream = dos_fopen("C:\\OLD.BAT", "rb");
    DosFile* backup = dos_fopen("C:\\BACKUP.TMP", "wb");
    ASSERT_TRUE(old_stream && backup);
    EXPECT_EQ(copy_autoexec_backup(old_stream, backup), rewrite_done);
    dos_fclose(old_stream);
    dos_fclose(backup);
    old_stream = dos_fopen("C:\\OLD.BAT", "rb");
    DosFile* work = dos_fopen("C:\\WORK.TMP", "w");
    ASSERT_TRUE(old_stream && work);
    EXPECT_EQ(rewrite_autoexec_lines(old_stream, work, destination.c_str(),
                                     static_cast<uint32_t>(old_file.size()), 0),
              rewrite_done);
    dos_fclose(old_stream);
    dos_fclose(work);
    std::string work_bytes = read_file(drive_c_ / "WORK.TMP");
    ASSERT_EQ(read_file(drive_c_ / "BACKUP.TMP"), old_file) << "round " << round;

    bool explained = work_bytes == lines;
    for (size_t at = 0; !explained && at <= lines.size(); ++at) {
      bool line_start = at == 0 || lines[at - 1] == '\n';
      for (const std::string& line : added) {
        if (line_start && work_bytes == lines.substr(0, at) + line + lines.substr(at))
          explained = true;
        if (at == lines.size() && !line_start && work_bytes == lines + "\r\n" + line)
          explained = true;
      }
    }
    ASSERT_TRUE(explained) << "round " << round << "\nold: " << testing::PrintToString(old_file)
                           << "\nnew: " << testing::PrintToString(work_bytes);
  }
}

}  // namespace
