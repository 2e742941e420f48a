// The copy engine: the installation disk prompt, the copy of the manifest's
// files in 512-byte blocks with the file and total bars, a copy onto
// itself, Esc and Ctrl-Break, and every failure with what it leaves on
// the destination drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "install_engine_fixture.h"
#include "test_hooks.h"

using namespace install_engine;

// The manifest of these tests, in place of the build's (which counts the
// program just built, megabytes with debug information): a small fixed
// size keeps every case small and its bars' values known.
namespace {
const char* const test_manifest_files[] = {"SELMASK.EXE", "SELMASK.DOC"};
}  // namespace
const InstallManifestRecord InstallManifest = {"SELMASK", "C:\\KESTOR", 10240u, 2, test_manifest_files};

namespace {

// Row r of a screen dump.
std::string row_of(const std::string& dump, int r) {
  std::stringstream rows(dump);
  std::string line;
  for (int i = 0; i <= r && std::getline(rows, line); ++i) {
  }
  return line;
}

class CopyEngine : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(drive_c_ / "KESTOR");
    InstallSettings.source = 1;
    InstallSettings.floppy_drive = 0;
    snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
    program_ = pattern(InstallManifest.required_bytes - 1000, 1);
    document_ = pattern(1000, 2);
  }
  void put_sources(const fs::path& dir) {
    write_file(dir / "SELMASK.EXE", program_);
    write_file(dir / "SELMASK.DOC", document_);
  }
  // The copy from the current directory of drive D.
  int copy_from_d(const char* script) {
    return run(script, [] {
      dos_set_drive(3);
      copy_files();
    });
  }
  fs::path installed(const char* name) const { return drive_c_ / "KESTOR" / name; }
  // The window as the copy left it, shown during the finishing tune's
  // pauses (logged with DOS_SCREEN_LOG_FRAMES).
  std::string finished_window() const {
    std::string finished;
    for (const std::string& dump : dumps("delay"))
      if (dump.find("Installation completed") != std::string::npos) finished = dump;
    return finished;
  }

  std::string program_, document_;  // together exactly required_bytes
};

#define REQUIRE_MOUNT(call) \
  if (!(call)) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)"

TEST_F(CopyEngine, CopiesTheFilesWithBothBars) {
  setenv("DOS_SCREEN_LOG_FRAMES", "1", 1);
  put_sources(drive_d_);
  write_file(installed("SELMASK.EXE"), "an older program, replaced without a question");
  EXPECT_EQ(copy_from_d(nullptr), -1);
  unsetenv("DOS_SCREEN_LOG_FRAMES");
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_TRUE(has_bytes(installed("SELMASK.DOC"), document_));

  // The last file's bar and the total bar full.
  std::string finished = finished_window();
  ASSERT_FALSE(finished.empty());
  EXPECT_NE(row_of(finished, 7).find("Installing SELMASK"), std::string::npos);
  EXPECT_NE(row_of(finished, 9).find("SELMASK.DOC"), std::string::npos);
  EXPECT_NE(row_of(finished, 9).find("████████████████████ 100%"), std::string::npos);
  EXPECT_NE(row_of(finished, 11).find("Total completed"), std::string::npos);
  EXPECT_NE(row_of(finished, 11).find("████████████████████ 100%"), std::string::npos);
}

// One key is read at the Esc poll before every block, so the log holds
// the screen after each block of the program: both bars must show the
// bytes copied so far, and the cursor stand where drawing both bars
// leaves it: after the total's number, or after the file's while the
// total is past a full bar and no longer drawn (a program larger than the
// manifest says). The manifest of these tests counts 10240 bytes.
TEST_F(CopyEngine, BothBarsAfterEveryBlock) {
  struct Block {
    const char* file_bar;   // screen row 9
    const char* total_bar;  // screen row 11
    const char* cursor;
  };
  struct Case {
    size_t program_bytes;
    std::vector<Block> blocks;
  };
  const Case cases[] = {
      // 2665 bytes: the file's last two blocks are past 95, not drawn,
      // while the total still moves with the last one.
      {2665,
       {
          {"████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  24%", "██▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  10%", "11,64"},  // block 1
          {"████████▒▒▒▒▒▒▒▒▒▒▒▒  43%", "███▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  15%", "11,64"},  // block 2
          {"████████████▒▒▒▒▒▒▒▒  62%", "████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  20%", "11,64"},  // block 3
          {"████████████████▒▒▒▒  81%", "█████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  25%", "11,64"},  // block 4
          {"████████████████▒▒▒▒  81%", "██████▒▒▒▒▒▒▒▒▒▒▒▒▒▒  30%", "11,64"},  // block 5
          {"████████████████▒▒▒▒  81%", "██████▒▒▒▒▒▒▒▒▒▒▒▒▒▒  31%", "11,64"},  // block 6
       }},
      // 10700 bytes, more than the manifest: the total passes a full bar
      // at the twentieth block and is drawn no more.
      {10700,
       {
          {"█▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒   9%", "██▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  10%", "11,64"},  // block 1
          {"██▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  14%", "███▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  15%", "11,64"},  // block 2
          {"███▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  19%", "████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  20%", "11,64"},  // block 3
          {"████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  24%", "█████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  25%", "11,64"},  // block 4
          {"█████▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒  28%", "██████▒▒▒▒▒▒▒▒▒▒▒▒▒▒  30%", "11,64"},  // block 5
          {"██████▒▒▒▒▒▒▒▒▒▒▒▒▒▒  33%", "███████▒▒▒▒▒▒▒▒▒▒▒▒▒  35%", "11,64"},  // block 6
          {"███████▒▒▒▒▒▒▒▒▒▒▒▒▒  38%", "████████▒▒▒▒▒▒▒▒▒▒▒▒  40%", "11,64"},  // block 7
          {"████████▒▒▒▒▒▒▒▒▒▒▒▒  43%", "█████████▒▒▒▒▒▒▒▒▒▒▒  45%", "11,64"},  // block 8
          {"█████████▒▒▒▒▒▒▒▒▒▒▒  48%", "██████████▒▒▒▒▒▒▒▒▒▒  50%", "11,64"},  // block 9
          {"██████████▒▒▒▒▒▒▒▒▒▒  52%", "███████████▒▒▒▒▒▒▒▒▒  55%", "11,64"},  // block 10
          {"███████████▒▒▒▒▒▒▒▒▒  57%", "████████████▒▒▒▒▒▒▒▒  60%", "11,64"},  // block 11
          {"████████████▒▒▒▒▒▒▒▒  62%", "█████████████▒▒▒▒▒▒▒  65%", "11,64"},  // block 12
          {"█████████████▒▒▒▒▒▒▒  67%", "██████████████▒▒▒▒▒▒  70%", "11,64"},  // block 13
          {"██████████████▒▒▒▒▒▒  71%", "███████████████▒▒▒▒▒  75%", "11,64"},  // block 14
          {"███████████████▒▒▒▒▒  76%", "████████████████▒▒▒▒  80%", "11,64"},  // block 15
          {"████████████████▒▒▒▒  81%", "█████████████████▒▒▒  85%", "11,64"},  // block 16
          {"█████████████████▒▒▒  86%", "██████████████████▒▒  90%", "11,64"},  // block 17
          {"██████████████████▒▒  91%", "███████████████████▒  95%", "11,64"},  // block 18
          {"███████████████████▒  95%", "████████████████████ 100%", "11,64"},  // block 19
          {"████████████████████ 100%", "████████████████████ 100%", "9,64"},  // block 20
          {"████████████████████ 100%", "████████████████████ 100%", "9,64"},  // block 21
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "program of " << c.program_bytes << " bytes");
    const std::string program = pattern(c.program_bytes, 4);
    write_file(drive_d_ / "SELMASK.EXE", program);
    write_file(drive_d_ / "SELMASK.DOC", document_);
    const std::string keys(c.blocks.size() + 1, 'z');  // the polls of every block and of the end
    EXPECT_EQ(copy_from_d(("{Until:SELMASK.EXE}" + keys).c_str()), -1);
    EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program));

    std::vector<std::string> cursors;
    std::stringstream log(read_file(log_path_));
    for (std::string line; std::getline(log, line);)
      if (line.rfind("=== key ", 0) == 0) cursors.push_back(line.substr(line.find("cursor ") + 7));
    const std::vector<std::string> screens = dumps("key");
    ASSERT_GE(screens.size(), c.blocks.size() + 1);
    ASSERT_EQ(cursors.size(), screens.size());

    // Before the first block the file bar was started at 0, the cursor
    // after its number.
    EXPECT_NE(row_of(screens[0], 9).find("SELMASK.EXE"), std::string::npos);
    EXPECT_NE(row_of(screens[0], 9).find("█▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒   5%"), std::string::npos) << row_of(screens[0], 9);
    EXPECT_EQ(cursors[0].substr(0, 5), "9,64 ");
    for (size_t i = 1; i <= c.blocks.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "after block " << i);
      const Block& expected = c.blocks[i - 1];
      EXPECT_NE(row_of(screens[i], 9).find(expected.file_bar), std::string::npos) << row_of(screens[i], 9);
      EXPECT_NE(row_of(screens[i], 11).find(expected.total_bar), std::string::npos) << row_of(screens[i], 11);
      EXPECT_EQ(cursors[i].substr(0, cursors[i].find(' ')), expected.cursor);
    }
  }
}

TEST_F(CopyEngine, EmptyFileIsCopiedAndItsBarFilled) {
  setenv("DOS_SCREEN_LOG_FRAMES", "1", 1);
  write_file(drive_d_ / "SELMASK.EXE", program_);
  write_file(drive_d_ / "SELMASK.DOC", "");
  write_file(installed("SELMASK.DOC"), "old document");
  EXPECT_EQ(copy_from_d(nullptr), -1);
  unsetenv("DOS_SCREEN_LOG_FRAMES");
  EXPECT_EQ(read_file(installed("SELMASK.DOC")), "");
  std::string finished = finished_window();
  EXPECT_NE(row_of(finished, 9).find("SELMASK.DOC"), std::string::npos);
  EXPECT_NE(row_of(finished, 9).find("████████████████████ 100%"), std::string::npos);
}

// Installing from the destination itself: the files are already there and
// must not be emptied by opening them for writing.
TEST_F(CopyEngine, SourceThatIsTheDestinationIsLeftAlone) {
  // Started in C:\KESTOR: the current directory is the destination.
  put_sources(drive_c_ / "KESTOR");
  fs::path started_in = fs::current_path();
  fs::current_path(drive_c_ / "KESTOR");
  int status = run(nullptr, [] { copy_files(); });
  fs::current_path(started_in);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_TRUE(has_bytes(installed("SELMASK.DOC"), document_));

  // Drive D is the destination folder under another name.
  setenv("DOS_DRIVE_D", (drive_c_ / "KESTOR").c_str(), 1);
  EXPECT_EQ(copy_from_d(nullptr), -1);
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_TRUE(has_bytes(installed("SELMASK.DOC"), document_));

  // The destination is a link to the source folder.
  fs::remove_all(drive_c_ / "KESTOR");
  fs::create_directory_symlink(drive_d_, drive_c_ / "KESTOR");
  setenv("DOS_DRIVE_D", drive_d_.c_str(), 1);
  put_sources(drive_d_);
  EXPECT_EQ(copy_from_d(nullptr), -1);
  EXPECT_TRUE(has_bytes(drive_d_ / "SELMASK.EXE", program_));
  EXPECT_TRUE(has_bytes(drive_d_ / "SELMASK.DOC", document_));
}

TEST_F(CopyEngine, EscDuringTheSecondFile) {
  write_file(drive_d_ / "SELMASK.EXE", program_);
  write_file(drive_d_ / "SELMASK.DOC", pattern(5000, 3));
  EXPECT_EQ(copy_from_d("{Until:SELMASK.DOC}{Esc}"), 124);
  EXPECT_TRUE(screen_has("Installation aborted."));
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_FALSE(fs::exists(installed("SELMASK.DOC")));
}

TEST_F(CopyEngine, BreakDuringTheCopy) {
  put_sources(drive_d_);
  EXPECT_EQ(copy_from_d("{Until:SELMASK.EXE}{Break}"), 124);
  EXPECT_TRUE(screen_has("Installation aborted."));
  EXPECT_FALSE(fs::exists(installed("SELMASK.EXE")));
}

TEST_F(CopyEngine, OtherKeysDuringTheCopyAreConsumed) {
  put_sources(drive_d_);
  EXPECT_EQ(copy_from_d("{Until:SELMASK.EXE}ab{F1}{Enter}"), -1);
  EXPECT_TRUE(machine::keyboard().empty());
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_TRUE(has_bytes(installed("SELMASK.DOC"), document_));
}

TEST_F(CopyEngine, MissingSourceStopsAtThatFile) {
  write_file(drive_d_ / "SELMASK.EXE", program_);
  EXPECT_EQ(copy_from_d(nullptr), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nOne of the required programs was not found\n\n"
                           "Installation aborted."));
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_FALSE(fs::exists(installed("SELMASK.DOC")));
}

// A name that is there but leads nowhere: it exists, and will not open.
TEST_F(CopyEngine, SourceThatCannotBeOpened) {
  write_file(drive_d_ / "SELMASK.EXE", program_);
  fs::create_symlink(root_ / "nowhere", drive_d_ / "SELMASK.DOC");
  EXPECT_EQ(copy_from_d(nullptr), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nUnable to open one of the required programs."));
  EXPECT_FALSE(fs::exists(installed("SELMASK.DOC")));
}

TEST_F(CopyEngine, ReadErrorLeavesThePartialCopy) {
  // Reads that fail at once.
  put_sources(drive_d_);
  EXPECT_EQ(run(nullptr,
                [] {
                  dos_set_drive(3);
                  dos_test_fail_reads("SELMASK.DOC", 0);
                  copy_files();
                }),
            124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nAn error occured while reading.\n\n"
                           "Installation aborted."));
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_EQ(read_file(installed("SELMASK.DOC")), "");

  // Reads that fail after 1300 bytes: two whole 512-byte blocks were
  // written before the failing read.
  EXPECT_EQ(run(nullptr,
                [] {
                  dos_set_drive(3);
                  dos_test_fail_reads("SELMASK.EXE", 1300);
                  copy_files();
                }),
            124);
  EXPECT_TRUE(screen_has("An error occured while reading."));
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_.substr(0, 1024)));
}

TEST_F(CopyEngine, ReadOnlyDestination) {
  put_sources(drive_d_);
  REQUIRE_MOUNT(mount_tmpfs(drive_c_, "size=64k"));
  fs::create_directory(drive_c_ / "KESTOR");
  ASSERT_TRUE(remount_read_only(drive_c_));
  EXPECT_EQ(copy_from_d(nullptr), 124);
  EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nUnable to open output file.\n\n"
                           "Installation aborted."));
  EXPECT_TRUE(fs::is_empty(drive_c_ / "KESTOR"));
}

// The destination drive fills up: while a later block goes out, and when
// the last blocks, still buffered, are written as the file is closed.
TEST_F(CopyEngine, DestinationFillsUp) {
  struct Case {
    const char* name;
    size_t program_bytes, document_bytes;
  };
  const Case cases[] = {
      {"during the blocks", 16384, 200000},
      {"at the close", 57344, 10000},  // 8 KiB stay free for a 10000-byte file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    REQUIRE_MOUNT(mount_tmpfs(drive_c_, "size=64k"));
    fs::create_directory(drive_c_ / "KESTOR");
    std::string program = pattern(c.program_bytes, 4);
    write_file(drive_d_ / "SELMASK.EXE", program);
    write_file(drive_d_ / "SELMASK.DOC", pattern(c.document_bytes, 5));
    EXPECT_EQ(copy_from_d(nullptr), 124);
    EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nAn error occured while outputing\n\n"
                             "Installation aborted."));
    EXPECT_FALSE(screen_has("Installation completed"));
    EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program));  // earlier files stay
    EXPECT_TRUE(fs::exists(installed("SELMASK.DOC")));        // the partial copy too
    EXPECT_LT(fs::file_size(installed("SELMASK.DOC")), c.document_bytes);
    machine::reset();
    test_support::unmount(drive_c_);
    mounts_.pop_back();
  }
}

// A destination file whose writes fail as on a full disk, on every host:
// within the first file, and at the second one's first byte.
TEST_F(CopyEngine, WriteErrorLeavesThePartialCopy) {
  struct Case {
    const char* file;
    int64_t fail_after;
  };
  const Case cases[] = {{"SELMASK.EXE", 1300}, {"SELMASK.DOC", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    put_sources(drive_d_);
    for (const char* name : {"SELMASK.EXE", "SELMASK.DOC"}) fs::remove(installed(name));
    EXPECT_EQ(run(nullptr,
                  [&c] {
                    dos_set_drive(3);
                    dos_test_fail_writes(c.file, c.fail_after);
                    copy_files();
                  }),
              124);
    EXPECT_TRUE(screen_shows("!! Fatal Error !!\n\nAn error occured while outputing\n\n"
                             "Installation aborted."));
    EXPECT_FALSE(screen_has("Installation completed"));
    const std::string& source = std::string(c.file) == "SELMASK.EXE" ? program_ : document_;
    ASSERT_TRUE(fs::exists(installed(c.file)));  // the partial copy stays
    EXPECT_EQ(read_file(installed(c.file)), source.substr(0, static_cast<size_t>(c.fail_after)));
    if (std::string(c.file) == "SELMASK.DOC") {
      EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));  // earlier files stay
    }
  }
}

class FloppyCopy : public CopyEngine {
 protected:
  void SetUp() override {
    CopyEngine::SetUp();
    InstallSettings.source = 0;
  }
  int copy() { return run(script_, [] { copy_files(); }); }
  const char* script_ = nullptr;
};

// The prompt comes once even with the disk already in the drive; the files
// are read from the floppy's root.
TEST_F(FloppyCopy, DiskPresentInEitherDrive) {
  for (int16_t drive : {0, 1}) {
    const char* letter = drive == 0 ? "A" : "B";
    SCOPED_TRACE(letter);
    fs::path floppy = root_ / letter;
    fs::create_directories(floppy);
    put_sources(floppy);
    setenv(drive == 0 ? "DOS_DRIVE_A" : "DOS_DRIVE_B", floppy.c_str(), 1);
    InstallSettings.floppy_drive = drive;
    fs::remove(installed("SELMASK.EXE"));
    script_ = "x";
    EXPECT_EQ(copy(), -1);
    std::vector<std::string> waits = dumps("key");
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_NE(waits[0].find(std::string("Insert installation disk in drive ") + letter),
              std::string::npos);
    EXPECT_EQ(waits[0].find("No disk"), std::string::npos);
    EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  }
}

// A floppy drive whose folder does not exist holds no disk: after the first
// failure the prompt carries the warning, and it stays so until the user
// gives up in the box.
TEST_F(FloppyCopy, NoDiskUntilTheUserGivesUp) {
  setenv("DOS_DRIVE_A", (root_ / "no-medium").c_str(), 1);
  script_ = "xx{Esc}";
  EXPECT_EQ(copy(), 124);
  std::vector<std::string> waits = dumps("key");
  ASSERT_GE(waits.size(), 3u);
  EXPECT_EQ(waits[0].find("No disk"), std::string::npos);
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    const std::string& box = waits[i];
    size_t warning = box.find("!! No disk detected in specified floppy drive !!");
    ASSERT_NE(warning, std::string::npos);
    EXPECT_EQ(box.find("!! No disk detected", warning + 1), std::string::npos);
    // A blank line between the warning and the prompt.
    size_t prompt = box.find("Insert installation disk in drive A");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(std::count(box.begin() + warning, box.begin() + prompt, '\n'), 2);
  }
  EXPECT_TRUE(screen_has("Installation aborted."));
  EXPECT_TRUE(fs::is_empty(drive_c_ / "KESTOR"));
}

// The test inserts the disk from the break handler: a {Break} typed while
// the box with the warning waits makes the floppy's folder appear.
fs::path disk_to_insert;
std::string program_on_disk, document_on_disk;
void insert_disk() {
  fs::create_directories(disk_to_insert);
  write_file(disk_to_insert / "SELMASK.EXE", program_on_disk);
  write_file(disk_to_insert / "SELMASK.DOC", document_on_disk);
}

TEST_F(FloppyCopy, DiskInsertedAfterTheWarning) {
  disk_to_insert = root_ / "A";
  program_on_disk = program_;
  document_on_disk = document_;
  setenv("DOS_DRIVE_A", disk_to_insert.c_str(), 1);
  EXPECT_EQ(run("x{Break}x",
                [] {
                  dos_set_break_handler(insert_disk);
                  copy_files();
                }),
            -1);
  std::vector<std::string> waits = dumps("key");
  ASSERT_GE(waits.size(), 2u);
  EXPECT_EQ(waits[0].find("No disk"), std::string::npos);
  EXPECT_NE(waits[1].find("!! No disk detected in specified floppy drive !!"), std::string::npos);
  EXPECT_TRUE(has_bytes(installed("SELMASK.EXE"), program_));
  EXPECT_TRUE(has_bytes(installed("SELMASK.DOC"), document_));
}

TEST_F(FloppyCopy, BreakAtThePrompt) {
  fs::create_directories(root_ / "A");
  put_sources(root_ / "A");
  setenv("DOS_DRIVE_A", (root_ / "A").c_str(), 1);
  script_ = "{Break}x";
  EXPECT_EQ(copy(), 124);
  EXPECT_TRUE(screen_has("Installation aborted."));
  EXPECT_TRUE(fs::is_empty(drive_c_ / "KESTOR"));
}

}  // namespace
