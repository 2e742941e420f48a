// The host seam on each host: paths split into roots and names, regular
// files only and without blocking, work files never through a link,
// renames that refuse or replace, the lock between two opens, and the
// facts the DOS layer reads (space, identity, stored spelling).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host_files.h"
#include "support/files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using test_support::ScratchDir;

// A path with neither a leading slash nor a drive has an empty root. Empty names and "." drop out,
// and ".." takes away the name before it but stops at the root: in "/a/../../b" the first ".."
// removes "a", the second finds nothing left to remove, and "b" remains.
TEST(HostPaths, SplitIntoRootAndNames) {
  const struct {
    const char* path;
    const char* root;
    std::vector<std::string> names;
  } cases[] = {
      {"/", "/", {}},
      {"/home/a/c", "/", {"home", "a", "c"}},
      {"/a//b/./c/", "/", {"a", "b", "c"}},
      {"/a/../../b", "/", {"b"}},
      {"rel/x", "", {"rel", "x"}},
#ifdef _WIN32
      {"C:\\DOSBox\\c", "C:/", {"DOSBox", "c"}},
      {"c:/x\\y", "C:/", {"x", "y"}},
      {"D:", "D:/", {}},
      {"\\\\server\\share\\dir", "//server/share/", {"dir"}},
      {"\\a\\b", "/", {"a", "b"}},
#else
      {"a\\b", "", {"a\\b"}},  // a backslash is part of a POSIX name
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    host::SplitPath split = host::split_path(c.path);
    EXPECT_EQ(split.root, c.root);
    EXPECT_EQ(split.names, c.names);
  }
  // A root that already ends in a slash gets no second one, and with no names the root comes back
  // unchanged, so "/srv" gains no slash.
  EXPECT_EQ(host::join_path("/", {"a", "b"}), "/a/b");
  EXPECT_EQ(host::join_path("C:/", {"x"}), "C:/x");
  EXPECT_EQ(host::join_path("/srv", {}), "/srv");
}

class HostFiles : public ::testing::Test {
 protected:
  // Builds the full path as UTF-8 bytes with forward slashes; generic_u8string yields char8_t,
  // hence the copy into a std::string. An empty name gives the scratch folder itself, with a slash
  // at its end.
  std::string path(const std::string& name) const {
    std::u8string root = scratch_.root().generic_u8string();
    return std::string(root.begin(), root.end()) + "/" + name;
  }
  // A failed ASSERT returns only from this helper, so the test counts as failed but still runs on
  // after the call.
  void make(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(test_support::write_file(test_support::utf8_path(path(name)), bytes));
  }
  std::string contents(const std::string& name) const {
    return test_support::read_file(test_support::utf8_path(path(name)));
  }
  ScratchDir scratch_{"host_files_"};
};

// Opens on another thread, so that an open which blocks fails the test
// instead of hanging it.
int open_within_seconds(const std::string& path, host::OpenMode mode, host::OpenFailure* why) {
  // The lambda copies this shared pointer, so the promise is still there for the thread to fulfil
  // after the wait below has given up.
  auto opening = std::make_shared<std::promise<int>>();
  std::future<int> opened = opening->get_future();
  std::thread([=] { opening->set_value(host::open_file(path, mode, why)); }).detach();
  // -2 means the open was still blocked after five seconds, as distinct from the -1 of a refused
  // open. The thread is detached because joining it would block here for as long as the open does.
  if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return -2;
  return opened.get();
}

TEST_F(HostFiles, OnlyRegularFilesOpenAndNothingWaits) {
  std::vector<std::string> others = {path("")};  // a folder
#ifdef _WIN32
  others.push_back(path("NUL"));  // a device in every folder
#else
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0666), 0);  // no writer: an open would wait
  others.push_back(path("fifo"));
#endif
  // Appending and work opens must refuse these paths just as reading does, and for the same
  // reason, not_regular.
  for (const std::string& other : others) {
    for (host::OpenMode mode :
         {host::OpenMode::read, host::OpenMode::write, host::OpenMode::append, host::OpenMode::work}) {
      SCOPED_TRACE(other + " mode " + std::to_string(static_cast<int>(mode)));
      // The failure stays unknown (-1) unless the open reports one.
      auto why = std::make_shared<host::OpenFailure>(static_cast<host::OpenFailure>(-1));
      int fd = open_within_seconds(other, mode, why.get());
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(*why, host::OpenFailure::not_regular);
    }
  }
  make("file", "abc");
  // Starts as a failure, so finding none afterwards proves that a successful open writes the
  // reason too.
  host::OpenFailure why = host::OpenFailure::other;
  int fd = host::open_file(path("file"), host::OpenMode::read, &why);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(why, host::OpenFailure::none);
  char buffer[8];
  EXPECT_EQ(host::read_file(fd, buffer, sizeof buffer), 3);
  int64_t size = 0;
  EXPECT_TRUE(host::file_size(fd, &size));
  EXPECT_EQ(size, 3);
  host::close_file(fd);
}

TEST_F(HostFiles, WritesKeepTheFileUntilItIsEmptied) {
  make("old", "kept");
  int fd = host::open_file(path("old"), host::OpenMode::write);
  ASSERT_GE(fd, 0);
  int64_t size = 0;
  EXPECT_TRUE(host::file_size(fd, &size));
  EXPECT_EQ(size, 4);  // the caller decides when it is emptied
  EXPECT_TRUE(host::truncate_file(fd));
  EXPECT_TRUE(host::write_file(fd, "fresh", 5));
  EXPECT_TRUE(host::sync_file(fd));
  // One identity comes from the open descriptor and the other from the name. They are equal as
  // long as the name still leads to the file that was opened.
  host::FileIdentity open_one, named;
  EXPECT_TRUE(host::identity_of(fd, &open_one));
  EXPECT_TRUE(host::path_identity(path("old"), &named));
  EXPECT_EQ(open_one, named);
  host::close_file(fd);
  EXPECT_EQ(contents("old"), "fresh");
}

#ifndef _WIN32
// (wine cannot make symbolic links.)
TEST_F(HostFiles, AWorkFileNeverGoesThroughALink) {
  make("target", "precious");
  // The link leads to a regular file, so a refusal can only come from the link itself. The
  // target's bytes are read back to show that the refused open did not empty it.
  ASSERT_EQ(symlink(path("target").c_str(), path("work").c_str()), 0);
  EXPECT_TRUE(host::is_symbolic_link(path("work")));
  host::OpenFailure why = host::OpenFailure::none;
  EXPECT_EQ(host::open_file(path("work"), host::OpenMode::work, &why), -1);
  EXPECT_EQ(why, host::OpenFailure::link);
  EXPECT_EQ(contents("target"), "precious");
  // An ordinary open follows it.
  int fd = host::open_file(path("work"), host::OpenMode::read, &why);
  EXPECT_GE(fd, 0);
  host::close_file(fd);
}
#endif

TEST_F(HostFiles, RenamesRefuseOrReplaceAsAsked) {
  make("a", "A");
  make("b", "B");
  // A refused rename must leave both files as they were. The steps after it build on each other:
  // "A" travels from a to c and then over b, whose "B" is lost.
  EXPECT_FALSE(host::rename_no_replace(path("a"), path("b")));
  EXPECT_EQ(contents("a"), "A");
  EXPECT_EQ(contents("b"), "B");
  EXPECT_TRUE(host::rename_no_replace(path("a"), path("c")));
  EXPECT_EQ(host::entry_kind(path("a")), host::EntryKind::missing);
  EXPECT_TRUE(host::rename_replacing(path("c"), path("b")));
  EXPECT_EQ(contents("b"), "A");
  EXPECT_EQ(host::entry_kind(path("c")), host::EntryKind::missing);
  make("d", "D");
  // The last argument says whether an existing target may be replaced. The refused move leaves d
  // in place for the second one.
  EXPECT_FALSE(host::move_file(path("d"), path("b"), false));
  EXPECT_TRUE(host::move_file(path("d"), path("b"), true));
  EXPECT_EQ(contents("b"), "D");
}

// Both descriptors belong to this one process, so the lock must be tied to the open and not to the
// process. POSIX record locks taken with fcntl would let the second lock succeed.
TEST_F(HostFiles, ALockHeldByOneOpenRefusesAnother) {
  make("work", "");
  int first = host::open_file(path("work"), host::OpenMode::append);
  int second = host::open_file(path("work"), host::OpenMode::append);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(host::lock_file(first));
  EXPECT_FALSE(host::lock_file(second));
  // Closing the descriptor is what gives up the lock; there is no separate unlock call.
  host::close_file(first);
  EXPECT_TRUE(host::lock_file(second));
  host::close_file(second);
}

TEST_F(HostFiles, WhatTheDosLayerReads) {
  make("Mixed.Txt", "x");
  EXPECT_EQ(host::entry_kind(path("Mixed.Txt")), host::EntryKind::regular);
  EXPECT_EQ(host::entry_kind(path("")), host::EntryKind::directory);
  EXPECT_EQ(host::entry_name(path(""), "Mixed.Txt"), "Mixed.Txt");
#ifdef _WIN32
  // A case-insensitive folder gives the name as it stores it.
  EXPECT_EQ(host::entry_name(path(""), "MIXED.TXT"), "Mixed.Txt");
  EXPECT_TRUE(host::same_file(path("Mixed.Txt"), path("MIXED.TXT")));
#else
  EXPECT_EQ(host::entry_name(path(""), "MIXED.TXT"), std::nullopt);
#endif
  std::vector<std::string> names;
  EXPECT_TRUE(host::list_directory(path(""), names));
  // The listing holds neither "." nor "..". The file "other" is made only further down, so exactly
  // one name is expected here.
  EXPECT_EQ(names, std::vector<std::string>{"Mixed.Txt"});
  EXPECT_FALSE(host::list_directory(path("none"), names));
  make("other", "y");
  EXPECT_FALSE(host::same_file(path("Mixed.Txt"), path("other")));
  uint64_t total = 0, free = 0;
  ASSERT_TRUE(host::disk_space(path(""), &total, &free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
}

}  // namespace
