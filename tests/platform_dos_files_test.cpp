// DOS files: text and binary bytes on disk, the end-of-file and error
// indicators, file length, new names and program files, and the real
// failures of a full disk and a read-only one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "machine_state.h"
#include "platform_dos_fixture.h"
#include "test_hooks.h"

namespace {

class DosFiles : public DosOnDriveC {
 protected:
  // Everything a text or binary stream gives through dos_fread.
  static std::string read_all(DosFile* file) {
    std::string out;
    char block[7];  // odd size: reads that end inside a CR LF pair
    for (;;) {
      size_t n = dos_fread(block, 1, sizeof block, file);
      out.append(block, n);
      if (n == 0) break;
    }
    return out;
  }
};

TEST_F(DosFiles, TextReadsDropCarriageReturnsAndStopAtCtrlZ) {
  const struct {
    const char* name;
    std::string on_disk;
    std::string text;
  } cases[] = {
      {"CR LF line ends", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"a lone CR", "a\rb\r", "ab"},
      {"LF alone", "a\nb", "a\nb"},
      {"Ctrl-Z ends the input", std::string("ab\x1a" "cd\r\n", 7), "ab"},
      {"Ctrl-Z first", "\x1a" "abc", ""},
      {"empty file", "", ""},
      {"NUL bytes pass", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make_file("c/IN.TXT", c.on_disk);
    OpenDosFile in("IN.TXT", "r");
    ASSERT_NE(in.file, nullptr);
    EXPECT_EQ(read_all(in.file), c.text);
    EXPECT_EQ(dos_feof(in.file), 1);
    EXPECT_EQ(dos_ferror(in.file), 0);
    EXPECT_EQ(dos_fgetc(in.file), -1);  // the end stays the end
  }
}

TEST_F(DosFiles, TextLinesThroughFgetsAndFgetc) {
  make_file("c/AUTOEXEC.BAT", std::string("@ECHO OFF\r\nPATH C:\\DOS\r\nlast\x1a" "junk", 31));
  OpenDosFile in("AUTOEXEC.BAT", "r");
  ASSERT_NE(in.file, nullptr);
  char line[128];
  ASSERT_NE(dos_fgets(line, sizeof line, in.file), nullptr);
  EXPECT_STREQ(line, "@ECHO OFF\n");
  // A short buffer takes size - 1 characters and leaves the rest.
  ASSERT_NE(dos_fgets(line, 5, in.file), nullptr);
  EXPECT_STREQ(line, "PATH");
  ASSERT_NE(dos_fgets(line, sizeof line, in.file), nullptr);
  EXPECT_STREQ(line, " C:\\DOS\n");
  EXPECT_EQ(dos_fgetc(in.file), 'l');
  ASSERT_NE(dos_fgets(line, sizeof line, in.file), nullptr);
  EXPECT_STREQ(line, "ast");  // the last line has no line end
  EXPECT_EQ(dos_fgets(line, sizeof line, in.file), nullptr);
  EXPECT_EQ(dos_feof(in.file), 1);
  EXPECT_EQ(dos_ferror(in.file), 0);
}

TEST_F(DosFiles, WrittenBytesOnDisk) {
  const struct {
    const char* mode;
    std::string existing;  // file content before; "-" for no file
    std::string written;
    std::string on_disk;
  } cases[] = {
      {"w", "-", "PATH C:\\KESTOR\n", "PATH C:\\KESTOR\r\n"},
      {"w", "-", "a\n\nb", "a\r\n\r\nb"},
      {"w", "old contents", "new", "new"},
      {"wb", "-", "a\nb\r\n\x1a", "a\nb\r\n\x1a"},
      {"a", "one\r\n", "two\n", "one\r\ntwo\r\n"},
      {"ab", "one", "\ntwo", "one\ntwo"},
      // Longer than the text writer's chunk, with line ends at its edges.
      {"w", "-", std::string(3000, '\n'), [] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += "\r\n";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.written.substr(0, 20));
    std::filesystem::remove(host("c/OUT.TXT"));
    if (c.existing != "-") make_file("c/OUT.TXT", c.existing);
    OpenDosFile out("out.txt", c.mode);
    ASSERT_NE(out.file, nullptr);
    EXPECT_EQ(dos_fwrite(c.written.data(), 1, c.written.size(), out.file), c.written.size());
    EXPECT_EQ(dos_ferror(out.file), 0);
    EXPECT_EQ(out.close(), 0);
    EXPECT_EQ(read_file("c/OUT.TXT"), c.on_disk);
  }
}

TEST_F(DosFiles, BinaryRoundTripKeepsEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  {
    OpenDosFile out("BYTES.BIN", "wb");
    ASSERT_NE(out.file, nullptr);
    ASSERT_EQ(dos_fwrite(all.data(), 1, all.size(), out.file), all.size());
    EXPECT_EQ(dos_fputs("\n", out.file), 0);
    EXPECT_EQ(out.close(), 0);
  }
  EXPECT_EQ(read_file("c/BYTES.BIN"), all + "\n");
  OpenDosFile in("bytes.bin", "rb");
  ASSERT_NE(in.file, nullptr);
  EXPECT_EQ(dos_filelength(in.file), 257);
  EXPECT_EQ(read_all(in.file), all + "\n");
  EXPECT_EQ(dos_feof(in.file), 1);
}

// Blocks as large as the stream's buffer skip it; small ones around them
// must still land in their order, in both binary write modes.
TEST_F(DosFiles, LargeBlocksKeepTheirPlaceAmongSmallOnes) {
  std::string large(200000, 'L');
  for (size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>(i % 251);
  for (const char* mode : {"wb", "ab"}) {
    SCOPED_TRACE(mode);
    make_file("c/MIX.BIN", "start:");
    {
      OpenDosFile out("MIX.BIN", mode);
      ASSERT_NE(out.file, nullptr);
      EXPECT_EQ(dos_fwrite("ab", 1, 2, out.file), 2u);
      EXPECT_EQ(dos_fwrite(large.data(), 1, large.size(), out.file), large.size());
      EXPECT_EQ(dos_fwrite("cd", 1, 2, out.file), 2u);
      EXPECT_EQ(dos_fwrite(large.data(), 1, 65536, out.file), 65536u);
      EXPECT_EQ(dos_filelength(out.file), static_cast<int64_t>((mode[0] == 'a' ? 6 : 0) + 4 + 200000 + 65536));
      EXPECT_EQ(out.close(), 0);
    }
    std::string expected = std::string(mode[0] == 'a' ? "start:" : "") + "ab" + large + "cd" + large.substr(0, 65536);
    EXPECT_TRUE(read_file("c/MIX.BIN") == expected);
  }
}

// Reads as large as the stream's buffer skip it too: small and large
// reads in any order give the file's bytes in order, and text mode's line
// ends are the same where a CR LF pair spans two fills of the buffer.
TEST_F(DosFiles, ReadsOfEverySizeGiveTheBytesInOrder) {
  std::string bytes(300000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  make_file("c/MIX.BIN", bytes);
  const std::vector<std::vector<size_t>> orders = {
      {1, 65535, 65536, 7, 100000, 65536, 512},
      {65536, 1, 65536, 65535, 2, 200000},
      {300001},
      {512, 512, 131072, 3, 65537},
  };
  for (const auto& sizes : orders) {
    SCOPED_TRACE(testing::PrintToString(sizes));
    OpenDosFile in("MIX.BIN", "rb");
    ASSERT_NE(in.file, nullptr);
    std::string got;
    for (size_t size = 0, i = 0; dos_feof(in.file) == 0 && got.size() < bytes.size() + 1; ++i) {
      size = sizes[i % sizes.size()];
      std::string block(size, '?');
      block.resize(dos_fread(block.data(), 1, size, in.file));
      got += block;
    }
    EXPECT_TRUE(got == bytes) << "read " << got.size() << " bytes";
    EXPECT_EQ(dos_ferror(in.file), 0);
  }

  // Text with a CR LF at every place around the buffer's edges.
  for (size_t at : {65534u, 65535u, 65536u, 131071u}) {
    SCOPED_TRACE(at);
    std::string on_disk(at, 'x');
    on_disk += "\r\nend\r\n";
    make_file("c/EDGE.TXT", on_disk);
    OpenDosFile in("EDGE.TXT", "r");
    ASSERT_NE(in.file, nullptr);
    EXPECT_TRUE(read_all(in.file) == std::string(at, 'x') + "\nend\n");
    std::filesystem::remove(host("c/OUT.TXT"));
    OpenDosFile out("OUT.TXT", "w");
    ASSERT_NE(out.file, nullptr);
    std::string text = std::string(at, 'x') + "\nend\n";
    EXPECT_EQ(dos_fwrite(text.data(), 1, text.size(), out.file), text.size());
    EXPECT_EQ(out.close(), 0);
    EXPECT_TRUE(read_file("c/OUT.TXT") == on_disk);
  }
}

TEST_F(DosFiles, StreamsRefuseTheWrongDirection) {
  make_file("c/IN.TXT", "data");
  OpenDosFile in("IN.TXT", "rb");
  ASSERT_NE(in.file, nullptr);
  EXPECT_EQ(dos_fwrite("x", 1, 1, in.file), 0u);
  EXPECT_EQ(dos_ferror(in.file), 1);
  OpenDosFile out("OUT.TXT", "wb");
  ASSERT_NE(out.file, nullptr);
  char c;
  EXPECT_EQ(dos_fread(&c, 1, 1, out.file), 0u);
  EXPECT_EQ(dos_ferror(out.file), 1);
  EXPECT_EQ(read_file("c/IN.TXT"), "data");
}

TEST_F(DosFiles, OpenFailures) {
  make_file("c/IN.TXT", "data");
  for (auto [path, mode] : std::vector<std::pair<const char*, const char*>>{
           {"MISSING.TXT", "rb"},
           {"C:\\NODIR\\NEW.TXT", "wb"},
           {"Q:\\X.TXT", "wb"},
           {"", "rb"},
           {"IN.TXT", "r+"},
           {"IN.TXT", "x"},
       }) {
    SCOPED_TRACE(std::string(path) + " " + mode);
    OpenDosFile f(path, mode);
    EXPECT_EQ(f.file, nullptr);
  }
  EXPECT_EQ(read_file("c/IN.TXT"), "data");
}

TEST_F(DosFiles, NewFilesAreUpperCaseAndExistingNamesReused) {
  make_file("c/Notes.txt", "old");
  {
    OpenDosFile out("c:\\notes.TXT", "w");
    ASSERT_NE(out.file, nullptr);
    ASSERT_EQ(dos_fputs("new\n", out.file), 0);
  }
  {
    OpenDosFile out("qbasic.mod", "wb");
    ASSERT_NE(out.file, nullptr);
  }
  EXPECT_EQ(listing("c"), (std::vector<std::string>{"Notes.txt", "QBASIC.MOD"}));
  EXPECT_EQ(read_file("c/Notes.txt"), "new\r\n");
}

// Whether a name still holds the file that was opened: the same file,
// not the same name, whatever happened to the name since.
TEST_F(DosFiles, NameStillHoldsTheOpenFile) {
  enum Change { none, moved_away, replaced, linked };
  const struct {
    const char* name;
    Change change;
    const char* path;  // asked about
    int holds;
  } cases[] = {
      {"nothing changed", none, "DOS\\QBASIC.EXE", 1},
      {"another spelling, another drive on the folder", none, "d:\\dos\\qbasic.exe", 1},
      {"another file put under the name", replaced, "DOS\\QBASIC.EXE", 0},
      {"the name removed", moved_away, "DOS\\QBASIC.EXE", 0},
      {"another name of the file (a hard link)", linked, "DOS\\LINK.EXE", 1},
      {"another name", none, "DOS\\OTHER.EXE", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(host("c/DOS"));
    make_file("c/DOS/QBASIC.EXE", "editor");
    make_file("c/DOS/OTHER.EXE", "editor");
    map_drive_to('D', host("c"));
    dos_reset();
    OpenDosFile source("DOS\\QBASIC.EXE", "rb");
    ASSERT_NE(source.file, nullptr);
    if (c.change == linked) std::filesystem::create_hard_link(host("c/DOS/QBASIC.EXE"), host("c/DOS/LINK.EXE"));
    if (c.change == moved_away || c.change == replaced)
      std::filesystem::rename(host("c/DOS/QBASIC.EXE"), host("c/DOS/OLD.EXE"));
    if (c.change == replaced) make_file("c/DOS/QBASIC.EXE", "editor");
    EXPECT_EQ(dos_names_open_file(c.path, source.file), c.holds);
  }
  EXPECT_EQ(dos_names_open_file("DOS\\QBASIC.EXE", nullptr), 0);
}

TEST_F(DosFiles, ProgramFilesAreCreatedExecutable) {
  make_file("c/OLD.EXE", "");
  chmod(host("c/OLD.EXE").c_str(), 0644);
  const struct {
    const char* name;
    const char* host_name;
    bool executable;
  } cases[] = {
      {"SELMASK.EXE", "SELMASK.EXE", true}, {"tool.com", "TOOL.COM", true},
      {"Run.Bat", "RUN.BAT", true},         {"SELMASK.DOC", "SELMASK.DOC", false},
      {"EXE", "EXE", false},                {"A.EXE.TXT", "A.EXE.TXT", false},
      {"OLD.EXE", "OLD.EXE", false},  // an existing file keeps its mode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      OpenDosFile out(c.name, "wb");
      ASSERT_NE(out.file, nullptr);
    }
    struct stat st;
    ASSERT_EQ(stat(host(std::string("c/") + c.host_name).c_str(), &st), 0);
    EXPECT_EQ((st.st_mode & 0111) != 0, c.executable) << std::oct << st.st_mode;
  }
}

TEST_F(DosFiles, FileLengthIsSixtyFourBitAndCountsBufferedBytes) {
  make_file("c/BIG.DAT", "");
  std::filesystem::resize_file(host("c/BIG.DAT"), std::uintmax_t{5} << 30);  // sparse
  OpenDosFile big("BIG.DAT", "rb");
  ASSERT_NE(big.file, nullptr);
  EXPECT_EQ(dos_filelength(big.file), int64_t{5} << 30);

  OpenDosFile out("OUT.TXT", "w");
  ASSERT_NE(out.file, nullptr);
  ASSERT_EQ(dos_fputs("ab\n", out.file), 0);
  EXPECT_EQ(dos_filelength(out.file), 4);  // as on disk: CR LF
  EXPECT_EQ(dos_filelength(nullptr), -1);
}

TEST_F(DosFiles, ReadErrorIsNotEndOfFile) {
  make_file("c/BROKEN.DAT", "data");
  dos_test_fail_reads("BROKEN.DAT", 0);
  OpenDosFile dir("BROKEN.DAT", "rb");
  ASSERT_NE(dir.file, nullptr);
  char block[16];
  EXPECT_EQ(dos_fread(block, 1, sizeof block, dir.file), 0u);
  EXPECT_EQ(dos_ferror(dir.file), 1);
  EXPECT_EQ(dos_feof(dir.file), 0);
  EXPECT_EQ(dos_fgetc(dir.file), -1);
  char line[8];
  EXPECT_EQ(dos_fgets(line, sizeof line, dir.file), nullptr);
  EXPECT_EQ(dos_feof(dir.file), 0);
}

TEST_F(DosFiles, ReadFailureHook) {
  std::string data(3000, 'x');
  make_file("c/SUB/QBASIC.BAK", data);
  make_file("c/SUB/OTHER.BAK", data);
  const struct {
    const char* name;
    const char* suffix;
    const char* opened;
    const char* mode;
    int64_t after_bytes;
    size_t delivered;
    bool error;
  } cases[] = {
      {"binary, DOS name", "QBASIC.BAK", "SUB\\QBASIC.BAK", "rb", 1000, 1000, true},
      {"text, host name", "/SUB/QBASIC.BAK", "sub\\qbasic.bak", "r", 1000, 1000, true},
      {"case ignored", "qbasic.bak", "SUB\\QBASIC.BAK", "rb", 1000, 1000, true},
      {"at once", "QBASIC.BAK", "SUB\\QBASIC.BAK", "rb", 0, 0, true},
      {"other names untouched", "QBASIC.BAK", "SUB\\OTHER.BAK", "rb", 1000, 3000, false},
      {"limit past the end", "QBASIC.BAK", "SUB\\QBASIC.BAK", "rb", 5000, 3000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dos_test_fail_reads(c.suffix, c.after_bytes);
    OpenDosFile in(c.opened, c.mode);
    ASSERT_NE(in.file, nullptr);
    size_t total = 0;
    char block[512];
    for (;;) {
      size_t n = dos_fread(block, 1, sizeof block, in.file);
      total += n;
      if (n < sizeof block) break;
    }
    EXPECT_EQ(total, c.delivered);
    EXPECT_EQ(dos_ferror(in.file), c.error ? 1 : 0);
    EXPECT_EQ(dos_feof(in.file), c.error ? 0 : 1);
  }

  // Byte reads fail at the same place, and the hook goes with nullptr.
  dos_test_fail_reads("QBASIC.BAK", 2);
  {
    OpenDosFile in("SUB\\QBASIC.BAK", "rb");
    EXPECT_EQ(dos_fgetc(in.file), 'x');
    EXPECT_EQ(dos_fgetc(in.file), 'x');
    EXPECT_EQ(dos_fgetc(in.file), -1);
    EXPECT_EQ(dos_ferror(in.file), 1);
  }
  dos_test_fail_reads(nullptr, 0);
  {
    OpenDosFile in("SUB\\QBASIC.BAK", "rb");
    EXPECT_EQ(read_all(in.file).size(), 3000u);
  }
  // A reset clears it too.
  dos_test_fail_reads("QBASIC.BAK", 0);
  dos_reset();
  {
    OpenDosFile in("SUB\\QBASIC.BAK", "rb");
    EXPECT_EQ(read_all(in.file).size(), 3000u);
    EXPECT_EQ(dos_ferror(in.file), 0);
  }
}

TEST_F(DosFiles, FullDiskSetsTheErrorIndicator) {
  if (!mount_tmpfs("small", "64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  map_drive('D', "small");
  dos_reset();
  OpenDosFile out("D:\\BIG.DAT", "wb");
  ASSERT_NE(out.file, nullptr);
  char block[512] = {};
  bool error_seen = false;
  for (int i = 0; i < 400 && !error_seen; ++i) {  // 200 KiB onto 64 KiB
    dos_fwrite(block, 1, sizeof block, out.file);
    error_seen = dos_ferror(out.file) != 0;
  }
  EXPECT_TRUE(error_seen);
  // The data lost stays lost: flush, commit and close all report it, though
  // the host stream would report success once its buffer was dropped.
  EXPECT_EQ(dos_fflush(out.file), -1);
  EXPECT_EQ(dos_fcommit(out.file), -1);
  EXPECT_EQ(out.close(), -1);
}

TEST_F(DosFiles, FullDiskFoundByALargeBlock) {
  if (!mount_tmpfs("small", "64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  map_drive('D', "small");
  dos_reset();
  OpenDosFile out("D:\\BIG.DAT", "wb");
  ASSERT_NE(out.file, nullptr);
  std::string block(256 * 1024, 'b');  // 256 KiB onto 64 KiB
  EXPECT_LT(dos_fwrite(block.data(), 1, block.size(), out.file), block.size());
  EXPECT_EQ(dos_ferror(out.file), 1);
  EXPECT_EQ(dos_fflush(out.file), -1);
  EXPECT_EQ(dos_fcommit(out.file), -1);
  EXPECT_EQ(out.close(), -1);
}

TEST_F(DosFiles, FullDiskFoundAtCommitAndClose) {
  if (!mount_tmpfs("small", "64k")) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  make_file("small/FILLER", std::string(64 * 1024, 'f'));  // fills it
  map_drive('D', "small");
  dos_reset();
  // Small enough to stay in the stream's buffer until the commit.
  std::string text(2000, 'x');
  {
    OpenDosFile out("D:\\A.TXT", "wb");
    ASSERT_NE(out.file, nullptr);
    ASSERT_EQ(dos_fwrite(text.data(), 1, text.size(), out.file), text.size());
    EXPECT_EQ(dos_ferror(out.file), 0);
    EXPECT_EQ(dos_fcommit(out.file), -1);
    EXPECT_EQ(dos_ferror(out.file), 1);
  }
  {
    OpenDosFile out("D:\\B.TXT", "wb");
    ASSERT_NE(out.file, nullptr);
    ASSERT_EQ(dos_fwrite(text.data(), 1, text.size(), out.file), text.size());
    EXPECT_EQ(out.close(), -1);
  }
}

TEST_F(DosFiles, CommitWritesThrough) {
  OpenDosFile out("WORK.TMP", "w");
  ASSERT_NE(out.file, nullptr);
  ASSERT_EQ(dos_fputs("line\n", out.file), 0);
  EXPECT_EQ(dos_fcommit(out.file), 0);
  EXPECT_EQ(read_file("c/WORK.TMP"), "line\r\n");  // while still open
  EXPECT_EQ(dos_ferror(out.file), 0);
}

TEST_F(DosFiles, ReadOnlyDiskRefusesCreation) {
  make_file("ro/OLD.TXT", "kept");
  if (!make_read_only("ro")) GTEST_SKIP() << "a read-only bind mount is not permitted here";
  map_drive('D', "ro");
  dos_reset();
  OpenDosFile created("D:\\NEW.TXT", "wb");
  EXPECT_EQ(created.file, nullptr);
  OpenDosFile truncated("D:\\OLD.TXT", "w");
  EXPECT_EQ(truncated.file, nullptr);
  OpenDosFile read("D:\\OLD.TXT", "r");
  ASSERT_NE(read.file, nullptr);
  char line[8];
  ASSERT_NE(dos_fgets(line, sizeof line, read.file), nullptr);
  EXPECT_STREQ(line, "kept");
}

}  // namespace
