// DOS command lines run by a real DOS: DOSBox, headless (SDL's dummy
// video and audio drivers), with a private HOME and a configuration of its
// own, on drives that are host folders (mount) or FAT images (imgmount),
// under a time limit. POSIX only.
//
//   if (!test_support::dosbox_installed()) GTEST_SKIP() << test_support::dosbox_missing;
//   test_support::ScratchDir scratch;
//   test_support::DosboxDrive c{'C', test_support::DosboxDrive::hard_disk, image};
//   auto run = test_support::run_in_dosbox({c}, {"C:", "CD \\DOS", "QBASIC.EXE MASK.OUT"},
//                                          scratch / "dosbox");
//   ASSERT_TRUE(run.ran()) << run.failure;
//   EXPECT_EQ(run.status, 0);
//   EXPECT_EQ(test_support::dosbox_file(c, "DOS\\MASK.OUT"), "*.BAS");
//
// The lines run one after the other from a batch file, as DOS's shell
// runs them; status is the exit status (ERRORLEVEL) of the last line.
// Drive Y: is the harness's own (a folder, output_drive on the host):
// a line may write there too ("SET > Y:\ENV.TXT"). DOSBox's own failures
// are failures of the run, never a pass: a drive it could not mount ("Can't
// create drive from file."), a batch that did not reach its end, a run
// killed at the time limit (a hang), DOSBox's own exit status.
//
// A hard-disk image needs an MBR partition table; its geometry is taken as
// 16 heads, 63 sectors a track and the whole cylinders the image holds.
// A floppy image is a plain FAT12 volume of a standard floppy size.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/floppy_image.h"
#include "support/run_program.h"

namespace test_support {

inline const char dosbox_missing[] = "dosbox is not installed (Debian package dosbox)";

// The dosbox program along the host's PATH; "" when there is none.
inline std::string dosbox_program() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/dosbox";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

inline bool dosbox_installed() { return !dosbox_program().empty(); }

struct DosboxDrive {
  enum Kind { folder, hard_disk, floppy };
  char letter;
  Kind kind;
  fs::path host;  // the folder or the image file
};

// "folder", "hard_disk" or "floppy", for the names of test cases.
inline const char* kind_name(DosboxDrive::Kind kind) {
  const char* const names[] = {"folder", "hard_disk", "floppy"};
  return names[kind];
}

struct DosboxRun {
  std::string failure;  // why DOSBox did not run the lines to their end; "" when it did
  int status = -1;      // the exit status of the last line
  fs::path output_drive;
  std::string log;  // what DOSBox printed on the host
  bool ran() const { return failure.empty(); }
};

namespace dosbox_detail {

constexpr char output_letter = 'Y';

inline std::string dos_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The mount command of a drive, its message written to a file of the
// output drive, where the harness reads whether it worked.
inline std::string mount_line(const DosboxDrive& drive, std::string* refusal) {
  const std::string letter(1, drive.letter);
  const std::string log = std::string(" > ") + output_letter + ":\\MOUNT_" + letter + ".LOG";
  if (drive.letter == output_letter) *refusal = letter + ": is the harness's own drive";
  switch (drive.kind) {
    case DosboxDrive::folder:
      return "mount " + letter + " \"" + drive.host.string() + "\"" + log;
    case DosboxDrive::floppy:
      return "imgmount " + letter + " \"" + drive.host.string() + "\" -t floppy" + log;
    case DosboxDrive::hard_disk: {
      std::error_code error;
      const uintmax_t size = fs::file_size(drive.host, error);
      const uintmax_t cylinders = error ? 0 : size / (512 * 63 * 16);
      if (cylinders == 0) *refusal = drive.host.string() + " is no hard-disk image of a cylinder or more";
      return "imgmount " + letter + " \"" + drive.host.string() + "\" -t hdd -size 512,63,16," +
             std::to_string(cylinders) + log;
    }
  }
  return "";
}

// The configuration: no sound, no serial ports, the machine as fast as
// it goes; the mounts, then the batch of lines, then the end of DOSBox.
inline std::string configuration(const std::vector<DosboxDrive>& drives, const fs::path& output,
                                 std::string* refusal) {
  std::string conf =
      "[sdl]\nfullscreen=false\noutput=surface\n"
      "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
      "[cpu]\ncore=auto\ncycles=max\n"
      "[mixer]\nnosound=true\n"
      "[midi]\nmpu401=none\nmididevice=none\n"
      "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
      "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
      "[serial]\nserial1=disabled\nserial2=disabled\n"
      "[autoexec]\n";
  conf += std::string("mount ") + output_letter + " \"" + output.string() + "\"\n";
  for (const DosboxDrive& drive : drives) conf += mount_line(drive, refusal) + "\n";
  conf += std::string("call ") + output_letter + ":\\RUN.BAT\n";
  conf += "exit\n";
  return conf;
}

// The batch: the lines, then their status kept and the end marked. DOS's
// "IF ERRORLEVEL n" holds for every n up to the status, so the last one
// that holds sets it. (DOSBox opens a redirection of an IF line even when
// the IF fails, so the status goes through a variable.)
inline std::string batch(const std::vector<std::string>& lines) {
  std::vector<std::string> all = {"@ECHO OFF"};
  all.insert(all.end(), lines.begin(), lines.end());
  for (int n = 0; n <= 255; ++n) all.push_back("IF ERRORLEVEL " + std::to_string(n) + " SET RUN_STATUS=" + std::to_string(n));
  all.push_back(std::string("ECHO %RUN_STATUS%> ") + output_letter + ":\\STATUS.LOG");
  all.push_back(std::string("ECHO END> ") + output_letter + ":\\END.LOG");
  return dos_lines(all);
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace dosbox_detail

// Runs the lines in DOSBox on the drives; work is the run's directory
// (made if missing): its HOME, its configuration and drive Y:, which
// starts empty.
inline DosboxRun run_in_dosbox(const std::vector<DosboxDrive>& drives, const std::vector<std::string>& lines,
                               const fs::path& work,
                               std::chrono::seconds limit = std::chrono::seconds(60)) {
  using namespace dosbox_detail;
  DosboxRun run;
  run.output_drive = work / "Y";
  const std::string program = dosbox_program();
  if (program.empty()) {
    run.failure = dosbox_missing;
    return run;
  }
  // Nothing of an earlier run in the same place may pass for this one's.
  std::error_code ignored;
  fs::remove_all(run.output_drive, ignored);
  fs::create_directories(work / "home");
  fs::create_directories(run.output_drive);
  std::string refusal;
  const std::string conf = configuration(drives, run.output_drive, &refusal);
  if (!refusal.empty()) {
    run.failure = refusal;
    return run;
  }
  write_file(work / "dosbox.conf", conf);
  write_file(run.output_drive / "RUN.BAT", batch(lines));

  ProgramRun dosbox = run_program({program, "-conf", (work / "dosbox.conf").string()},
                                  {{"HOME", (work / "home").string()},
                                   {"SDL_VIDEODRIVER", "dummy"},
                                   {"SDL_AUDIODRIVER", "dummy"},
                                   {"PATH", "/usr/bin:/bin"}},
                                  work, work / "dosbox", limit);
  run.log = dosbox.out + dosbox.err;

  std::string failures;
  if (dosbox.timed_out)
    failures += "DOSBox did not end within " + std::to_string(limit.count()) + " s and was killed\n";
  else if (dosbox.status != 0)
    failures += "DOSBox ended with status " + std::to_string(dosbox.status) + "\n";
  for (const DosboxDrive& drive : drives) {
    const std::string said =
        trimmed(read_file(run.output_drive / (std::string("MOUNT_") + drive.letter + ".LOG")));
    if (said.find(std::string("Drive ") + drive.letter + " is mounted as") == std::string::npos)
      failures += std::string("DOSBox did not mount drive ") + drive.letter + ": of " + drive.host.string() +
                  ": \"" + said + "\"\n";
  }
  if (!dosbox.timed_out && !fs::exists(run.output_drive / "END.LOG"))
    failures += "DOSBox did not run the lines to their end\n";
  const std::string status = trimmed(read_file(run.output_drive / "STATUS.LOG"));
  if (!status.empty()) run.status = std::atoi(status.c_str());
  run.failure = failures.empty() ? "" : failures + "DOSBox's output:\n" + run.log;
  return run;
}

// A whole file of a drive ("DIR\\NAME.EXT"), read back after the run from
// the folder or the image; "<...>" saying why when it cannot be read.
inline std::string dosbox_file(const DosboxDrive& drive, const std::string& dos_path) {
  if (drive.kind != DosboxDrive::folder) return file_on(drive.host, dos_path);
  std::string relative = dos_path;
  for (char& c : relative)
    if (c == '\\') c = '/';
  const fs::path path = drive.host / relative;
  if (!fs::exists(path)) return "<no file " + dos_path + ">";
  return read_file(path);
}

}  // namespace test_support
