// What a run leaves on disk, with real files and real failures: the
// first and the second run, Esc and Ctrl-C during the pass, a full disk
// and a read-only directory for the work file, read-only and cross-drive
// renames, a source that cannot be opened or read, and a file with no mask
// in it. Each case checks the message the user sees and every file.
#include <sys/stat.h>

#include <chrono>
#include <functional>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs.h"
#include "dos.h"
#include "kit.h"
#include "machine.h"
#include "selmask.h"
#include "selmask_harness.h"
#include "support/program_exit.h"
#include "test_hooks.h"
#include "testing.h"

namespace {

using namespace selmask_test;

// Masks at the start, across the first block's end ('T' its last byte)
// and deep inside: 64 KiB, so the pass takes many blocks.
const std::vector<size_t> mask_offsets = {100, 2045, 40000};
const std::string dos_exe = "C:\\DOS\\QBASIC.EXE";

class Files : public ::testing::Test {
 protected:
  Files() : original_(make_qbasic(64 * 1024, mask_offsets)) {}
  void SetUp() override {
    write_file(exe_, original_);
    fs::create_directories(scratch_ / "D");
  }

  RunResult run(const std::string& keys, const std::string& cwd = "C", bool frames = false) {
    std::map<std::string, std::string> env = {
        {"DOS_DRIVE_C", (scratch_ / "C").string()},
        {"DOS_DRIVE_D", (scratch_ / "D").string()},
        {"DOS_PATH", "C:\\DOS"},
        {"DOS_KEYS", keys},
    };
    if (frames) env["DOS_SCREEN_LOG_FRAMES"] = "1";
    return run_selmask({}, env, scratch_ / cwd, scratch_ / "log");
  }
  // The mask typed, then the keys that answer the box that ends the run.
  static std::string typing(const std::string& mask) {
    return "{Enter}{Ctrl-X}" + mask + "{Enter}{Until:Press any key}x";
  }
  std::string patched_with(const std::string& mask3) const {
    return patched(original_, mask_offsets, mask3);
  }

  ScratchDir scratch_;
  const std::string original_;
  const fs::path exe_ = scratch_ / "C/DOS/QBASIC.EXE";
  const fs::path bak_ = scratch_ / "C/DOS/QBASIC.BAK";
  const fs::path mod_ = scratch_ / "C/QBASIC.MOD";
};

// The box that ended the run: its lines and the caption on its border.
void expect_box(const RunResult& result, const std::vector<std::string>& lines,
                const std::string& caption) {
  Screen box = last_key_wait(result.log);
  EXPECT_EQ(box_lines(box, static_cast<int>(lines.size())), lines);
  int bottom = 13 + static_cast<int>(lines.size()) - 1;
  EXPECT_NE(box.row_text(bottom).find(caption), std::string::npos) << box.row_text(bottom);
}

const char continue_caption[] = " Press any key to continue ";
const char exit_caption[] = " Press any key to exit ";
const std::vector<std::string> write_error = {
    "An error occured while outputing updated 'QBASIC.EXE'"};
std::vector<std::string> rename_error(const std::string& path) {
  return {"Unable to rename the updated file.", "", "'" + path + "'"};
}

TEST_F(Files, FirstRunKeepsTheOriginalAsBak) {
  RunResult result = run(typing("DOC"));
  EXPECT_EQ(result.status, 0);
  expect_box(result, {"'QBASIC.EXE' successfully updated."}, continue_caption);
  EXPECT_TRUE(read_file(bak_) == original_);
  EXPECT_TRUE(read_file(exe_) == patched_with("DOC"));
  EXPECT_FALSE(fs::exists(mod_));
  // Every window closed before the exit: no desktop left on the screen.
  Screen last = last_dump(result.log);
  EXPECT_FALSE(last.contains("▌"));
  EXPECT_NE(last.header.find("cursor 23,1 shown"), std::string::npos);
}

// DOS sees QBASIC.EXE and qbasic.exe as one name: the file the run named
// becomes QBASIC.BAK and the patch a new QBASIC.EXE, while the other file
// is left exactly as it was.
TEST_F(Files, AnotherFileWhoseNameDiffersOnlyInCaseIsLeftAlone) {
  const fs::path other = scratch_ / "C/DOS/qbasic.exe";
  write_file(other, "another file");
  RunResult result = run(typing("DOC"));
  EXPECT_EQ(result.status, 0);
  expect_box(result, {"'QBASIC.EXE' successfully updated."}, continue_caption);
  EXPECT_TRUE(read_file(bak_) == original_);
  EXPECT_TRUE(read_file(exe_) == patched_with("DOC"));
  EXPECT_EQ(read_file(other), "another file");
  EXPECT_FALSE(fs::exists(mod_));
}

TEST_F(Files, LaterRunsPatchFromTheBak) {
  ASSERT_EQ(run(typing("DOC")).status, 0);
  RunResult second = run(typing("ab"));
  EXPECT_EQ(second.status, 0);
  expect_box(second, {"'QBASIC.EXE' successfully updated."}, continue_caption);
  EXPECT_TRUE(read_file(bak_) == original_);
  EXPECT_TRUE(read_file(exe_) == patched_with(std::string("ab\0", 3)));
  EXPECT_FALSE(fs::exists(mod_));
  // And once more, back to the editor's own mask.
  ASSERT_EQ(run(typing("TXT")).status, 0);
  EXPECT_TRUE(read_file(exe_) == original_);
  EXPECT_TRUE(read_file(bak_) == original_);
}

TEST_F(Files, EscDuringThePassChangesNothing) {
  for (bool second_run : {false, true}) {
    SCOPED_TRACE(second_run ? "second run" : "first run");
    if (second_run) {
      write_file(bak_, original_);
      write_file(exe_, patched_with("OLD"));
    }
    const std::string exe_before = read_file(exe_);
    RunResult result = run("{Enter}{Ctrl-X}DOC{Enter}{Until:Updating 'QBASIC.EXE'}{Esc}"
                           "{Until:Press any key}x",
                                   "C", true);
    EXPECT_EQ(result.status, 0);
    expect_box(result, {"'QBASIC.EXE' processing interrupted, not modified."},
               continue_caption);
    // The progress window said so, to its tune, before the box.
    EXPECT_NE(result.log.find(" Processing Interrupted "), std::string::npos);
    EXPECT_NE(result.log.find("--- tone 600 Hz 80 ms"), std::string::npos);
    EXPECT_TRUE(read_file(exe_) == exe_before);
    EXPECT_EQ(fs::exists(bak_), second_run);
    if (second_run) {
      EXPECT_TRUE(read_file(bak_) == original_);
    }
    EXPECT_FALSE(fs::exists(mod_));
    EXPECT_FALSE(last_dump(result.log).contains("▌"));
  }
}

// The percent the progress window shows, -1 without one.
int percent_shown(const Screen& screen) {
  for (int row = 7; row <= 11; ++row) {
    const std::string text = screen.row_text(row);
    size_t at = text.find('%');
    if (at == std::string::npos || at < 3) continue;
    return std::atoi(text.substr(at - 3, 3).c_str());
  }
  return -1;
}

TEST_F(Files, BreakDuringThePassEndsAtOnceAndLeavesThePartialWorkFile) {
  // A file large enough that the bar passes half way block by block.
  const std::string big = make_qbasic(1024 * 1024, {100, 600000});
  for (const char* key : {"{Ctrl-C}", "{Break}"}) {
    SCOPED_TRACE(key);
    write_file(exe_, big);
    fs::remove(mod_);
    RunResult result = run(std::string("{Enter}{Ctrl-X}DOC{Enter}{Until: 50%}") + key);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(read_file(exe_) == big);
    EXPECT_FALSE(fs::exists(bak_));
    // The part written so far stays, as written: every block that the
    // bar counted when the run ended, whole blocks only.
    ASSERT_TRUE(fs::exists(mod_));
    std::string partial = read_file(mod_);
    // The window shows the bar value plus 5 as the percent.
    const int shown = percent_shown(last_dump(result.log));
    ASSERT_GE(shown, 50);
    EXPECT_GE(partial.size(), big.size() * static_cast<size_t>(shown - 5) / 100) << shown << "% shown";
    EXPECT_EQ(partial.size() % 2048, 0u);
    EXPECT_LT(partial.size(), big.size());
    EXPECT_TRUE(partial == patched(big, {100, 600000}, "DOC").substr(0, partial.size()));
    EXPECT_FALSE(last_key_wait(result.log).contains("successfully"));
  }
}

TEST_F(Files, NoMaskInTheFileChangesNothing) {
  for (const std::string& content : {make_qbasic(10000, {}), std::string()}) {
    SCOPED_TRACE(content.size());
    write_file(exe_, content);
    RunResult result = run(typing("DOC"));
    EXPECT_EQ(result.status, 0);
    expect_box(result,
               {"Not origional version of 'QBASIC.EXE'", "", "You will have to reinstall 'QBASIC.EXE'",
                "from your Dos disks first."},
               exit_caption);
    EXPECT_TRUE(read_file(exe_) == content);
    EXPECT_FALSE(fs::exists(bak_));
    EXPECT_FALSE(fs::exists(mod_));
  }
}

// The current directory on a disk that fills up during the pass, or on
// one where the work file cannot even be created.
TEST_F(Files, WorkFileOnAFullOrReadOnlyDisk) {
  const struct {
    const char* directory;
    const char* mount_options;
  } disks[] = {{"C/WORK", "size=16k"}, {"C/RO", "size=16k,ro"}};
  for (const auto& disk : disks) {
    SCOPED_TRACE(disk.mount_options);
    if (!scratch_.mount_tmpfs(scratch_ / disk.directory, disk.mount_options))
      GTEST_SKIP() << "cannot mount a tmpfs here";
    RunResult result = run(typing("DOC"), disk.directory);
    EXPECT_EQ(result.status, 0);
    expect_box(result, write_error, exit_caption);
    EXPECT_TRUE(read_file(exe_) == original_);
    EXPECT_FALSE(fs::exists(bak_));
    EXPECT_FALSE(fs::exists(scratch_ / disk.directory / "QBASIC.MOD"));
  }
}

TEST_F(Files, ReadOnlyEditorDirectory) {
  // First run: QBASIC.EXE cannot become QBASIC.BAK.
  if (!scratch_.bind_read_only(scratch_ / "C/DOS")) GTEST_SKIP() << "cannot bind-mount here";
  RunResult result = run(typing("DOC"));
  EXPECT_EQ(result.status, 0);
  expect_box(result, rename_error(dos_exe), exit_caption);
  EXPECT_TRUE(read_file(exe_) == original_);
  EXPECT_FALSE(fs::exists(bak_));
  EXPECT_TRUE(read_file(mod_) == patched_with("DOC"));
}

TEST_F(Files, ReadOnlyEditorDirectoryOnALaterRun) {
  // QBASIC.BAK is there; the work file cannot take the old QBASIC.EXE's
  // name, which stays as it was; the work file goes.
  write_file(bak_, original_);
  write_file(exe_, patched_with("OLD"));
  if (!scratch_.bind_read_only(scratch_ / "C/DOS")) GTEST_SKIP() << "cannot bind-mount here";
  RunResult result = run(typing("DOC"));
  EXPECT_EQ(result.status, 0);
  expect_box(result, rename_error(dos_exe), exit_caption);
  EXPECT_TRUE(read_file(bak_) == original_);
  EXPECT_TRUE(read_file(exe_) == patched_with("OLD"));
  EXPECT_FALSE(fs::exists(mod_));
}

// The current directory outside the editor's drive (the host working
// directory on D:, or outside every drive, so on Z:): the work file cannot
// move to the editor's drive. The first run puts QBASIC.EXE back from
// QBASIC.BAK before it says so; a later run leaves the patched QBASIC.EXE.
// Neither leaves its work file.
TEST_F(Files, CurrentDirectoryOnAnotherDrive) {
  const fs::path outside = scratch_.dir("OUTSIDE");
  for (const char* cwd : {"D", "OUTSIDE"}) {
    for (bool later_run : {false, true}) {
      SCOPED_TRACE(std::string(cwd) + (later_run ? ", later run" : ", first run"));
      fs::remove(bak_);
      write_file(exe_, later_run ? patched_with("OLD") : original_);
      if (later_run) write_file(bak_, original_);
      RunResult result = run(typing("DOC"), cwd);
      EXPECT_EQ(result.status, 0);
      expect_box(result, rename_error(dos_exe), exit_caption);
      EXPECT_TRUE(read_file(exe_) == (later_run ? patched_with("OLD") : original_));
      EXPECT_EQ(fs::exists(bak_), later_run);
      EXPECT_FALSE(fs::exists(scratch_ / cwd / "QBASIC.MOD"));
    }
  }
}

// A QBASIC.BAK (or QBASIC.EXE) that is there and will not open as a file:
// a link that leads nowhere, a directory, a FIFO (whose open must not wait
// for a writer), a link to a device that never ends. Nothing is created.
TEST_F(Files, SourceThatCannotBeOpened) {
  const struct {
    const char* name;
    bool backup;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"directory", true, [](const fs::path& p) { fs::create_directories(p); }},
#ifndef _WIN32
      // (Windows has no FIFOs in folders; wine makes no links.)
      {"dangling link", true, [this](const fs::path& p) { fs::create_symlink(scratch_ / "nowhere", p); }},
      {"FIFO", true, [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"link to /dev/zero", false, [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bak_);
    fs::remove(exe_);
    const fs::path source = c.backup ? bak_ : exe_;
    if (c.backup) write_file(exe_, original_);
    c.make(source);
    test_support::ProgramRun timed = test_support::run_program(
        {SELMASK_EXE},
        {{"DOS_DRIVE_C", (scratch_ / "C").string()}, {"DOS_PATH", "C:\\DOS"},
         {"DOS_KEYS", typing("DOC")}, {"DOS_SCREEN", "headless"},
         {"DOS_SCREEN_LOG", (scratch_ / "log").string()}},
        scratch_ / "C", scratch_ / "log", std::chrono::seconds(20));
    ASSERT_FALSE(timed.timed_out) << "the open waited";
    RunResult result{timed.status, timed.out, timed.err, read_file(scratch_ / "log")};
    EXPECT_EQ(result.status, 0);
    const std::string shown = c.backup ? "C:\\DOS\\QBASIC.BAK" : dos_exe;
    expect_box(result, {"", "Unable to open '" + shown + "'", ""}, exit_caption);
    EXPECT_NE(result.log.find("--- bell"), std::string::npos);
    if (c.backup) {
      EXPECT_TRUE(read_file(exe_) == original_);
    }
    EXPECT_TRUE(fs::is_symlink(source) || fs::is_directory(source) || fs::is_fifo(source));
    EXPECT_FALSE(fs::exists(mod_));
  }
}

// The patch step in this process, for the read and write failures that
// only the DOS layer's test hooks can make: the run ends in its exit box (one key) and
// the exit comes back here as an exception.

// The pass polls the keyboard: the key for the box must wait for it.
const char box_key[] = "{Until:Press any key}x";

class PatchInProcess : public Files {
 protected:
  void SetUp() override {
    Files::SetUp();
    setenv("DOS_SCREEN", "headless", 1);
    setenv("DOS_KEYS", box_key, 1);
    setenv("DOS_SCREEN_LOG", (scratch_ / "log").c_str(), 1);
    setenv("DOS_DRIVE_C", (scratch_ / "C").c_str(), 1);
    fs::current_path(scratch_ / "C");
    test_support::exit_by_exception();
    machine::reset();
    dialogs_reset();
    use_selmask_dialogs();
    kit_video_init();
  }
  void TearDown() override {
    dos_test_fail_reads(nullptr, 0);
    dos_test_fail_writes(nullptr, 0);
    machine::set_exit_hook(nullptr);
    machine::reset();
    dialogs_reset();
    for (const char* name : {"DOS_SCREEN", "DOS_KEYS", "DOS_SCREEN_LOG", "DOS_DRIVE_C"})
      unsetenv(name);
    chdir("/");
  }
  int patch() {
    std::snprintf(qbasic_path, sizeof qbasic_path, "%s", dos_exe.c_str());
    std::memcpy(new_mask, "DOC", 4);
    return test_support::run_to_exit(patch_qbasic).value_or(-1);
  }

  // The editor as a first run (QBASIC.EXE the original) or a later run
  // (QBASIC.BAK the original) finds it; gives QBASIC.EXE's bytes.
  std::string lay_out_run(bool later_run) {
    write_file(exe_, later_run ? patched_with("OLD") : original_);
    fs::remove(bak_);
    if (later_run) write_file(bak_, original_);
    machine::reset();
    dialogs_reset();
    return read_file(exe_);
  }

  // The exit box shows the message, and nothing was put in place.
  void expect_nothing_in_place(const std::vector<std::string>& message, const std::string& exe_before,
                               bool later_run) {
    Screen box = last_key_wait(read_file(scratch_ / "log"));
    EXPECT_EQ(box_lines(box, 1), message);
    EXPECT_NE(box.row_text(13).find(exit_caption), std::string::npos);
    EXPECT_TRUE(read_file(exe_) == exe_before);
    EXPECT_EQ(fs::exists(bak_), later_run);
    if (later_run) {
      EXPECT_TRUE(read_file(bak_) == original_);
    }
    EXPECT_FALSE(fs::exists(mod_));
  }
};

TEST_F(PatchInProcess, ReadErrorPutsNothingInPlace) {
  struct Case {
    const char* name;
    bool second_run;
    int64_t fail_after;
  };
  const Case cases[] = {
      {"first run, at the very first read (no empty file)", false, 0},
      {"first run, in the middle of the file", false, 30000},
      {"first run, in the look-ahead at the first block's end", false, 2048},
      {"first run, just before the end", false, 64 * 1024 - 1},
      {"later run, reading QBASIC.BAK", true, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string exe_before = lay_out_run(c.second_run);
    dos_test_fail_reads(c.second_run ? "QBASIC.BAK" : "QBASIC.EXE", c.fail_after);
    EXPECT_EQ(patch(), 0);
    const std::string source = c.second_run ? "C:\\DOS\\QBASIC.BAK" : dos_exe;
    expect_nothing_in_place({"An error occured while reading '" + source + "'"}, exe_before, c.second_run);
  }
}

// QBASIC.MOD on a disk that fills up, on every host: at its first byte,
// across a block's end, and with only the last byte missing.
TEST_F(PatchInProcess, WriteErrorPutsNothingInPlace) {
  struct Case {
    const char* name;
    bool second_run;
    int64_t fail_after;
  };
  const Case cases[] = {
      {"first run, at the very first write", false, 0},
      {"first run, across a block's end", false, 2047},
      {"first run, the last byte missing", false, 64 * 1024 - 1},
      {"later run, patching from QBASIC.BAK", true, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string exe_before = lay_out_run(c.second_run);
    dos_test_fail_writes("QBASIC.MOD", c.fail_after);
    EXPECT_EQ(patch(), 0);
    expect_nothing_in_place(write_error, exe_before, c.second_run);
  }
}

TEST_F(PatchInProcess, WholeSourceIsPatchedInProcessToo) {
  // The same step without a failure, so the cases above fail for the
  // read or write error and not for the way the step is run here.
  setenv("DOS_KEYS", box_key, 1);
  machine::reset();
  EXPECT_EQ(patch(), 0);
  EXPECT_TRUE(read_file(exe_) == patched_with("DOC"));
  EXPECT_TRUE(read_file(bak_) == original_);
  EXPECT_FALSE(fs::exists(mod_));
}

}  // namespace
