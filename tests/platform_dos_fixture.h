// A scratch host tree for the DOS services: temporary directories to map
// as drives, files with given bytes, the host working directory, and small
// mounts (tmpfs, read-only binds) that are undone after each test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "dos.h"
#include "support/files.h"
#include "test_hooks.h"

extern char** environ;

class DosFixture : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // Host paths as the layer writes them: '/' between names.
    scratch_.emplace("dos_test_");
    base_ = std::filesystem::canonical(scratch_->root()).generic_string();
#else
    char pattern[] = "/tmp/dos_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = std::filesystem::canonical(pattern).string();
#endif
    saved_cwd_ = std::filesystem::current_path().string();
    if (const char* path = std::getenv("PATH")) saved_host_path_ = path;
    clear_dos_environment();
    dos_reset();
  }

  void TearDown() override {
    std::error_code cd_error;
    std::filesystem::current_path(saved_cwd_, cd_error);
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) test_support::unmount(*it);
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
    clear_dos_environment();
    if (saved_host_path_) {
      setenv("PATH", saved_host_path_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
    dos_reset();
  }

  static void clear_dos_environment() {
    std::vector<std::string> names;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      if (text.rfind("DOS_", 0) == 0) names.push_back(text.substr(0, text.find('=')));
    }
    for (const auto& name : names) unsetenv(name.c_str());
  }

  // Host path of a name below the scratch tree.
  std::string host(const std::string& relative) const {
    return relative.empty() ? base_ : base_ + "/" + relative;
  }

  std::string make_dir(const std::string& relative) {
    std::filesystem::create_directories(test_support::utf8_path(host(relative)));
    return host(relative);
  }

  void make_file(const std::string& relative, const std::string& bytes = "") {
    test_support::write_file(test_support::utf8_path(host(relative)), bytes);
  }

  std::string read_file(const std::string& relative) const {
    return test_support::read_file(test_support::utf8_path(host(relative)));
  }

  bool host_exists(const std::string& relative) const {
    std::error_code error;
    return std::filesystem::symlink_status(test_support::utf8_path(host(relative)), error).type() !=
           std::filesystem::file_type::not_found;
  }

  // The names in a host directory, sorted.
  std::vector<std::string> listing(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(test_support::utf8_path(host(relative)))) {
      std::u8string name = entry.path().filename().u8string();
      names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Maps a drive letter onto a directory of the scratch tree (created).
  void map_drive(char letter, const std::string& relative) {
    make_dir(relative);
    map_drive_to(letter, host(relative));
  }
  static void map_drive_to(char letter, const std::string& host_dir) {
    std::string name = std::string("DOS_DRIVE_") + letter;
    setenv(name.c_str(), host_dir.c_str(), 1);
  }

  void host_cd(const std::string& relative) {
    std::error_code error;
    std::filesystem::current_path(test_support::utf8_path(host(relative)), error);
    ASSERT_FALSE(error) << relative;
  }

  // A tmpfs of the given size on a directory of the scratch tree; false
  // when mounting is not permitted here.
  bool mount_tmpfs(const std::string& relative, const char* size) {
    if (!test_support::mount_tmpfs(host(relative), std::string("size=") + size)) return false;
    mounts_.push_back(host(relative));
    return true;
  }

  // The directory bound onto itself read-only; false when not permitted.
  bool make_read_only(const std::string& relative) {
    std::string path = host(relative);
    if (!test_support::bind(path, path)) return false;
    mounts_.push_back(path);
    return test_support::remount_bind_read_only(path);
  }

  // A host path in DOS spelling on Z: (the host root).
  static std::string on_z(const std::string& host_path) {
    std::string out = "Z:";
    std::string_view below_root = host_path;
#ifdef _WIN32
    // Z: is the root of the host drive: "C:/a" is Z:\A.
    if (below_root.size() >= 2 && below_root[1] == ':') below_root.remove_prefix(2);
#endif
    for (char c : below_root) {
      if (c == '/') {
        out += '\\';
      } else {
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      }
    }
    return out;
  }

#ifdef _WIN32
  std::optional<test_support::ScratchDir> scratch_;
#endif
  std::string base_;
  std::string saved_cwd_;
  std::optional<std::string> saved_host_path_;
  std::vector<std::string> mounts_;
};

// The fixture with drive C: on the scratch tree's "c", the host's working
// directory there (so C:\ is the current directory).
class DosOnDriveC : public DosFixture {
 protected:
  void SetUp() override {
    DosFixture::SetUp();
    map_drive('C', "c");
    host_cd("c");
    dos_reset();
  }
};

// RAII for a DosFile in tests.
struct OpenDosFile {
  DosFile* file;
  OpenDosFile(const char* path, const char* mode) : file(dos_fopen(path, mode)) {}
  ~OpenDosFile() {
    if (file != nullptr) dos_fclose(file);
  }
  int close() {
    int result = dos_fclose(file);
    file = nullptr;
    return result;
  }
  OpenDosFile(const OpenDosFile&) = delete;
  OpenDosFile& operator=(const OpenDosFile&) = delete;
};
