// What the tests of the DOS services on an image drive share: C: on an
// image file with DOS_CWD naming the current directory, the image let go
// so that tools may look, and whole files written and read back.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "dos.h"
#include "platform_dos_fixture.h"

class ImageDriveFixture : public DosFixture {
 protected:
  static void use_image(const std::string& image, const char* cwd) {
    map_drive_to('C', image);
    setenv("DOS_CWD", cwd, 1);
    dos_reset();
  }
  // Everything written reaches the image and its lock goes.
  static void release() {
    unsetenv("DOS_DRIVE_C");
    unsetenv("DOS_CWD");
    dos_reset();
  }
  static bool write_all(const char* path, const char* mode, const std::string& bytes) {
    DosFile* file = dos_fopen(path, mode);
    if (file == nullptr) return false;
    bool put = dos_fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return dos_fclose(file) == 0 && put;
  }
  // Every kind of change on a write-protected C: fails: an append to the
  // file existing, a new file, a work file, a directory, a rename of
  // existing and the removal of removable.
  static void expect_every_change_refused(const char* existing, const char* removable) {
    EXPECT_EQ(dos_fopen(existing, "ab"), nullptr);
    EXPECT_EQ(dos_fopen("NEW.TXT", "wb"), nullptr);
    EXPECT_EQ(dos_create_work_file("WORK.$$$", "wb"), nullptr);
    EXPECT_EQ(dos_mkdir("C:\\NEW"), -1);
    EXPECT_EQ(dos_rename(existing, "OTHER.TXT"), -1);
    EXPECT_EQ(dos_remove(removable), -1);
  }
  // The file's bytes, or "<no file>" or "<read error>".
  static std::string read_all(const char* path, const char* mode) {
    DosFile* file = dos_fopen(path, mode);
    if (file == nullptr) return "<no file>";
    std::string bytes;
    char block[1000];
    size_t got;
    while ((got = dos_fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    if (dos_ferror(file)) bytes = "<read error>";
    dos_fclose(file);
    return bytes;
  }
};
