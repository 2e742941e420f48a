// A stop at any moment of a change leaves at worst lost clusters: every
// change is recorded write by write, then replayed onto the image one
// write at a time with fsck.fat -n after each, as if the process had been
// killed there. The record also shows a sync between the steps (data,
// then the FAT, then the directory entry), which a power loss needs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>

#include "memory_device.h"
#include "platform_fat_fixture.h"

namespace {

using namespace fat_test;

struct Step {
  bool sync = false;
  uint64_t offset = 0;
  std::string bytes;
};

// A device that keeps every write and sync in order, on top of the
// image's bytes in memory.
class RecordingDevice : public fat::BlockDevice {
 public:
  RecordingDevice(const std::string& bytes, std::vector<Step>* steps)
      : memory_(std::vector<uint8_t>(bytes.begin(), bytes.end())), steps_(steps) {}
  bool read(uint64_t offset, void* buffer, size_t size) override { return memory_.read(offset, buffer, size); }
  bool write(uint64_t offset, const void* buffer, size_t size) override {
    steps_->push_back({false, offset, std::string(static_cast<const char*>(buffer), size)});
    return memory_.write(offset, buffer, size);
  }
  bool sync() override {
    steps_->push_back({true, 0, ""});
    return true;
  }
  uint64_t size() const override { return memory_.size(); }
  bool read_only() const override { return false; }

 private:
  fat::MemoryDevice memory_;
  std::vector<Step>* steps_;
};

// What fsck.fat -n may say after a stop: lost clusters, the second FAT
// not yet written like the first, and a stale FAT32 free-cluster hint.
// A scenario may allow more (a regex of whole lines).
std::string unexpected_fsck_lines(const std::string& report, const std::string& also_allowed = "") {
  static const std::string lost_clusters =
      R"(fsck\.fat .*|Reclaimed \d+ unused clusters? \(\d+ bytes\)\.|FATs differ but appear to be intact\..*|)"
      R"(\s*Using first FAT\.|Free cluster summary wrong.*|  Auto-correcting\.|Leaving filesystem unchanged\.|)"
      R"(\S+: \d+ files, \d+/\d+ clusters|)";
  const std::regex allowed(also_allowed.empty() ? lost_clusters : lost_clusters + "|" + also_allowed);
  std::istringstream in(report);
  std::string line, bad;
  while (std::getline(in, line))
    if (!std::regex_match(line, allowed)) bad += line + "\n";
  return bad;
}

// Two entries that name one chain, as a move leaves them between writing
// the new entry and erasing the old: fsck.fat keeps the data under the
// first name and empties the second; a moved directory's ".." names one
// of its two parents, which fsck.fat points back at the other (each
// finding follows the paths it is about).
const char two_names_for_one_chain[] =
    R"(/\S.*|  share clusters\.|  Truncating second to 0 bytes\.|)"
    R"(  File size is \d+ bytes, cluster chain length is 0 bytes\.|  Truncating file to 0 bytes\.|)"
    R"(  Invalid '\.\.' entry in the second slot\. Fixing\.)";

struct Scenario {
  const char* label;
  std::function<void(FatImage&)> prepare;  // with mtools, before the recording
  std::function<fat::Status(fat::Volume&)> change;
  // What must hold after any stop (read with mtools); "" when it does.
  std::function<std::string(FatImage&)> invariant;
  // fsck.fat's lines allowed after a stop beyond lost clusters.
  std::string also_allowed = "";
};

const std::string old_content = pattern(6000, 11);
const std::string new_content = pattern(21000, 12);

std::string one_of(const std::string& got, const std::string& a, const std::string& b, const char* what) {
  return got == a || got == b ? "" : std::string(what) + " is neither before nor after (" +
                                         std::to_string(got.size()) + " bytes)";
}

const Scenario scenarios[] = {
    {"create_write_commit", [](FatImage&) {},
     [](fat::Volume& v) {
       std::unique_ptr<fat::File> file;
       fat::Status status = v.create("NEW.BIN", &file);
       for (size_t at = 0; status == fat::Status::ok && at < new_content.size(); at += 7000)
         file->write(new_content.data() + at, 7000);
       return status == fat::Status::ok ? file->commit() : status;
     },
     [](FatImage& image) {
       std::string got = image.mtype("NEW.BIN");
       return got.rfind("<mcopy failed", 0) == 0 ? "" : one_of(got, "", new_content, "NEW.BIN");
     }},
    {"replace",
     [](FatImage& image) {
       image.put("Old Long Name.exe", old_content);
       image.put("WORK.$$$", new_content);
     },
     [](fat::Volume& v) { return v.replace("WORK.$$$", "OLDLON~1.EXE"); },
     [](FatImage& image) { return one_of(image.mtype("OLDLON~1.EXE"), old_content, new_content, "the target"); }},
    {"remove", [](FatImage& image) { image.put("Old Long Name.exe", old_content); },
     [](fat::Volume& v) { return v.remove("OLDLON~1.EXE"); },
     [](FatImage&) { return std::string(); }},
    {"truncate", [](FatImage& image) { image.put("CUT.BIN", new_content); },
     [](fat::Volume& v) {
       std::unique_ptr<fat::File> file;
       fat::Status status = v.open_file("CUT.BIN", true, &file);
       return status == fat::Status::ok ? file->truncate(1500) : status;
     },
     // A stop in the middle may leave it empty, its clusters lost.
     [](FatImage& image) {
       std::string got = image.mtype("CUT.BIN");
       return got.empty() ? "" : one_of(got, new_content, new_content.substr(0, 1500), "CUT.BIN");
     }},
    {"make_directories_and_fill_one",
     [](FatImage&) {},
     [](fat::Volume& v) {
       fat::Status status = v.make_directory("DOS");
       if (status == fat::Status::ok) status = v.make_directory("DOS\\SUB");
       for (int i = 0; status == fat::Status::ok && i < 20; ++i)
         status = write_new(v, "DOS\\F" + std::to_string(i), std::to_string(i));
       return status;
     },
     [](FatImage&) { return std::string(); }},
    {"move_between_directories",
     [](FatImage& image) {
       image.sh("mmd -i " + image.mtools_image() + " ::A ::B");
       image.put("A/Moving File.txt", old_content);
       image.sh("mmd -i " + image.mtools_image() + " ::A/INNER");
     },
     [](fat::Volume& v) {
       fat::Status status = v.rename("A\\MOVING~1.TXT", "B\\MOVED.TXT");
       return status == fat::Status::ok ? v.rename("A\\INNER", "B\\INNER") : status;
     },
     // The file's data under its old name or its new one (or both), never
     // in no folder; the folder in A or in B.
     [](FatImage& image) {
       std::string problems;
       if (image.mtype("A/MOVING~1.TXT") != old_content && image.mtype("B/MOVED.TXT") != old_content)
         problems += "the file is under neither name; ";
       if (image.mdir("A/INNER").find("Directory for") == std::string::npos &&
           image.mdir("B/INNER").find("Directory for") == std::string::npos)
         problems += "INNER is in neither folder";
       return problems;
     },
     two_names_for_one_chain},
};

struct OrderCase {
  ImageKind kind;
  Scenario scenario;
};
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.kind.label << " " << c.scenario.label; }

class StopAtAnyWrite : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StopAtAnyWrite, LeavesAtWorstLostClusters) {
  const Scenario& scenario = GetParam().scenario;
  FatImage image(GetParam().kind);
  scenario.prepare(image);
  const std::string before = image.bytes();
  std::vector<Step> steps;
  {
    std::string reason;
    auto volume = fat::Volume::open(std::make_unique<RecordingDevice>(before, &steps), image.kind().partition, &reason);
    ASSERT_NE(volume, nullptr) << reason;
    ASSERT_EQ(scenario.change(*volume), fat::Status::ok);
  }
  size_t writes = 0;
  for (const Step& step : steps) {
    if (step.sync) continue;
    ++writes;
    int fd = open(image.path().c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(pwrite(fd, step.bytes.data(), step.bytes.size(), static_cast<off_t>(step.offset)),
              static_cast<ssize_t>(step.bytes.size()));
    close(fd);
    test_support::ProgramRun check = image.fsck();
    EXPECT_EQ(unexpected_fsck_lines(check.out + check.err, scenario.also_allowed), "")
        << "stopped after write " << writes;
    EXPECT_EQ(scenario.invariant(image), "") << "stopped after write " << writes;
    if (HasFailure()) break;
  }
  EXPECT_GT(writes, 0u);
  EXPECT_FSCK_CLEAN(image);
}

// Where each write lands: FAT sectors, 32-byte directory slots, or data
// (file clusters, whole new directory clusters).
enum class Region { data, fat, slot };

TEST_P(StopAtAnyWrite, SyncsBetweenDataFatAndEntries) {
  const Scenario& scenario = GetParam().scenario;
  FatImage image(GetParam().kind);
  scenario.prepare(image);
  std::vector<Step> steps;
  std::string reason;
  auto volume = fat::Volume::open(std::make_unique<RecordingDevice>(image.bytes(), &steps), image.kind().partition, &reason);
  ASSERT_NE(volume, nullptr) << reason;
  ASSERT_EQ(scenario.change(*volume), fat::Status::ok);
  const fat::Geometry& g = volume->geometry();
  auto region = [&](const Step& step) {
    if (step.offset >= g.fat_offset(0) && step.offset < g.root_offset()) return Region::fat;
    return step.bytes.size() == fat::slot_size ? Region::slot : Region::data;
  };
  // A FAT write after data, or an entry after a FAT write, must follow a
  // sync that came after the earlier kind's last write.
  bool data_unsynced = false, fat_unsynced = false;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].sync) {
      data_unsynced = fat_unsynced = false;
      continue;
    }
    Region r = region(steps[i]);
    if (r == Region::fat) {
      EXPECT_FALSE(data_unsynced) << "FAT written at step " << i << " before the data was synced";
    }
    if (r == Region::slot) {
      EXPECT_FALSE(fat_unsynced) << "entry written at step " << i << " before the FAT was synced";
    }
    data_unsynced = data_unsynced || r == Region::data;
    fat_unsynced = fat_unsynced || r == Region::fat;
  }
}

std::vector<OrderCase> order_cases() {
  std::vector<OrderCase> cases;
  for (const ImageKind& kind : {floppy_fat12, whole_disk_fat16, whole_disk_fat32})
    for (const Scenario& scenario : scenarios) cases.push_back({kind, scenario});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fat, StopAtAnyWrite, ::testing::ValuesIn(order_cases()), [](const auto& info) {
  return std::string(info.param.kind.label) + "_" + info.param.scenario.label;
});

}  // namespace

namespace {

using namespace fat_test;

// The real thing: a process that keeps replacing a file by a fresh work
// file, killed at random moments. After each kill fsck.fat finds at worst
// lost clusters and the file is one of its versions, whole.
TEST(FatKilled, AReplacingProcessKilledAnywhereLeavesAWholeVersion) {
  FatImage image(whole_disk_fat16);
  const size_t size = 300000;
  image.put("QBASIC.EXE", pattern(size, 0));
  std::srand(12345);
  int seen_new = 0;
  for (int kill_number = 0; kill_number < 20; ++kill_number) {
    pid_t child = fork();
    if (child == 0) {
      std::string reason;
      auto volume = image.open(&reason);
      if (!volume) _exit(2);
      for (unsigned version = 1;; ++version) {
        std::string bytes = pattern(size, version % 8);
        std::unique_ptr<fat::File> work;
        if (volume->create("QBASIC.$$$", &work) != fat::Status::ok) _exit(3);
        for (size_t at = 0; at < size; at += 65536) work->write(bytes.data() + at, std::min<size_t>(65536, size - at));
        if (work->commit() != fat::Status::ok) _exit(4);
        work.reset();
        if (volume->replace("QBASIC.$$$", "QBASIC.EXE") != fat::Status::ok) _exit(5);
      }
    }
    ASSERT_GT(child, 0);
    usleep(static_cast<useconds_t>(20000 + std::rand() % 200000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
    test_support::ProgramRun check = image.fsck();
    EXPECT_EQ(unexpected_fsck_lines(check.out + check.err), "") << "kill " << kill_number;
    std::string got = image.mtype("QBASIC.EXE");
    bool whole = false;
    for (unsigned version = 0; version < 8 && !whole; ++version) whole = got == pattern(size, version);
    EXPECT_TRUE(whole) << "kill " << kill_number << ": " << got.size() << " bytes of no version";
    seen_new += got != pattern(size, 0);
    // The next writer starts from what the kill left; a work file left
    // over goes first, as a program would delete it.
    auto volume = image.open();
    ASSERT_NE(volume, nullptr);
    volume->remove("QBASIC.$$$");
    if (HasFailure()) break;
  }
  EXPECT_GT(seen_new, 0) << "no replacement finished before a kill";
}

}  // namespace
