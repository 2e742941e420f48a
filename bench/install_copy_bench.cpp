// Speed of the installer's two jobs against the host's own tools, all in
// one run so that every figure sees the same machine load:
//
// - the copy engine on a 100 MiB SELMASK.EXE, in this process on the
//   headless screen and as the whole installer in a headless run, against
//   `cp` of the same file;
// - the AUTOEXEC.BAT rewrite of a 10 MiB batch file of typical lines
//   (ECHO, SET, PATH, REM, LH, program lines, labels, blank lines), alone
//   and with its progress bar and Esc poll, against `cp` and `awk 1`.
//
// Each benchmark prints its MiB/s (of the file read); at the end the time
// ratios to `cp` and `awk 1` are printed. Run as root, the files go to a
// tmpfs that the benchmark mounts for itself, so the disk is not what is
// measured; otherwise to a fresh directory under $TMPDIR (default /tmp),
// which is said on stderr.
//
// The installer is found beside this benchmark's build directory
// (../install/program/install) unless INSTALL_EXE names it. INSTALL_BENCH_MIB and
// INSTALL_BENCH_BAT_MIB set other sizes for the copied and the batch file.
// On a shared machine run it with --benchmark_repetitions=15
// --benchmark_enable_random_interleaving=true: the ratios are then of
// medians taken over the same stretch of time.
#include <sys/mount.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "autoexec_update.h"
#include "dialogs.h"
#include "dos.h"
#include "install.h"
#include "kit.h"
#include "machine.h"
#include "test_hooks.h"
#include "testing.h"
#include "bench_command.h"

namespace {

namespace fs = std::filesystem;

struct BenchFiles {
  fs::path base;    // the benchmark's directory (a tmpfs when mounted)
  bool mounted = false;
  fs::path root;    // drive C: (the destination C:\KESTOR and the batch file)
  fs::path source;  // drive D: (the installation files)
  uint64_t program_size = 0;
  uint64_t autoexec_size = 0;
};

uint64_t mib_from_env(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  uint64_t mib = std::strtoull(text, nullptr, 10);
  return mib > 0 ? mib : fallback;
}

fs::path installer_program() {
  if (const char* given = std::getenv("INSTALL_EXE")) return given;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "install" / "program" / "install";
}

// Every copy is made into a new file, outside the timed part: emptying
// the last copy (some 10 ms for 100 MiB on a tmpfs) is not the copy's
// cost, and cp and the installer would otherwise pay it unequally.
void remove_untimed(benchmark::State& state, const fs::path& file) {
  state.PauseTiming();
  fs::remove(file);
  state.ResumeTiming();
}

void report(benchmark::State& state, uint64_t size) {
  state.counters["MiB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(size) / (1024.0 * 1024.0),
      benchmark::Counter::kIsRate);
}

// A small fixed-seed generator, so that every run and every machine gets
// the same batch file.
struct Lcg {
  uint64_t state = 0x2545F4914F6CDD1Dull;
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  const char* pick(const std::vector<const char*>& from) { return from[next() % from.size()]; }
};

// Appends a line as AUTOEXEC.BAT files hold them, of its usual length
// (from a blank line to a long LH line of some 70 characters), ended CR LF.
void add_typical_batch_line(std::string& text, Lcg& random) {
  static const std::vector<const char*> echoes = {
      "ECHO OFF", "ECHO.", "ECHO Loading the network drivers...", "ECHO Starting Windows",
      "ECHO Sound Blaster 16 set to A220 I5 D1", "@ECHO Please wait while the system starts",
      "ECHO Press Ctrl-C to skip the virus scan"};
  static const std::vector<const char*> sets = {
      "SET TEMP=C:\\TEMP", "SET TMP=C:\\TEMP", "SET BLASTER=A220 I5 D1 H5 P330 T6",
      "SET SOUND=C:\\SB16", "SET MOUSE=C:\\MOUSE", "SET DIRCMD=/O:GN /P", "SET COPYCMD=/Y",
      "SET WINPMT=[Windows] $P$G", "SET NU=C:\\NORTON", "SET MIDI=SYNTH:1 MAP:E MODE:0"};
  static const std::vector<const char*> remarks = {
      "REM", "REM Mouse driver", "REM The CD-ROM drive, see CONFIG.SYS for its device line",
      "rem - - - - - - - - - - - - - - - - - - - - - - - - - - - - -",
      "REM LH C:\\DOS\\SHARE.EXE /L:500 /F:5100", "REM Old PATH kept for reference"};
  static const std::vector<const char*> loads = {
      "LH C:\\DOS\\MOUSE.COM /Y", "LH /L:0;1,45456 /S C:\\DOS\\SMARTDRV.EXE 2048 1024",
      "LH C:\\DOS\\DOSKEY.COM /INSERT", "LOADHIGH C:\\DOS\\KEYB.COM UK,,C:\\DOS\\KEYBOARD.SYS",
      "LH /L:1,23264 C:\\DOS\\MSCDEX.EXE /D:MSCD001 /M:10 /E /V /L:E",
      "LH C:\\SB16\\DIAGNOSE /S", "LH C:\\NWCLIENT\\LSL.COM"};
  static const std::vector<const char*> commands = {
      "C:\\DOS\\MSAV.EXE /P /N", "C:\\SB16\\SB16SET /P /Q", "PROMPT $P$G",
      "MODE CON CODEPAGE PREPARE=((850) C:\\DOS\\EGA.CPI)", "MODE CON CODEPAGE SELECT=850",
      "IF EXIST C:\\NC\\NC.EXE C:\\NC\\NC.EXE", "IF \"%CONFIG%\"==\"GAMES\" GOTO GAMES",
      "CALL C:\\BATCH\\NETSTART.BAT", "GOTO END", ":GAMES", ":END", "CD \\", "CLS",
      "C:\\WINDOWS\\WIN.COM", "VERIFY OFF", "BREAK ON"};
  static const std::vector<const char*> paths = {
      "SET PATH=%PATH%;C:\\TOOLS", "PATH %PATH%;C:\\BORLANDC\\BIN"};

  uint32_t kind = random.next() % 100;
  if (kind < 18) text += random.pick(echoes);
  else if (kind < 40) text += random.pick(sets);
  else if (kind < 55) text += random.pick(remarks);
  else if (kind < 70) text += random.pick(loads);
  else if (kind < 92) text += random.pick(commands);
  else if (kind < 94) text += random.pick(paths);
  // else a blank line
  text += "\r\n";
}

// A batch file of size bytes: the usual head with its run of PATH lines,
// then typical lines to the size.
void write_batch_file(const fs::path& path, uint64_t size) {
  std::string text =
      "@ECHO OFF\r\n"
      "PROMPT $P$G\r\n"
      "PATH C:\\DOS;C:\\WINDOWS;C:\\UTIL\r\n"
      "PATH %PATH%;C:\\NC\r\n"
      "SET TEMP=C:\\TEMP\r\n";
  text.reserve(size + 128);
  Lcg random;
  while (text.size() < size) add_typical_batch_line(text, random);
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

BenchFiles& files() {
  static BenchFiles made = [] {
    BenchFiles f;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/install-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    f.base = name.data();
    f.program_size = mib_from_env("INSTALL_BENCH_MIB", 100) << 20;
    f.autoexec_size = mib_from_env("INSTALL_BENCH_BAT_MIB", 10) << 20;

    // Room for the program, its installed copy and cp's copy, and for the
    // batch file, its work file, its backup, cp's and awk's copies.
    uint64_t room_mib = (3 * f.program_size + 6 * f.autoexec_size) / (1 << 20) + 64;
    std::string options = "size=" + std::to_string(room_mib) + "m";
    f.mounted = mount("install-bench", f.base.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!f.mounted)
      std::fprintf(stderr, "install_copy_bench: no tmpfs mounted (not root?): the files are on "
                           "the file system of %s\n", f.base.c_str());

    f.root = f.base / "c";
    f.source = f.base / "d";
    fs::create_directories(f.root / "KESTOR");
    fs::create_directories(f.source);

    std::ofstream program(f.source / "SELMASK.EXE", std::ios::binary);
    std::string chunk(65536, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    for (uint64_t written = 0; written < f.program_size; written += chunk.size())
      program.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    program.close();
    std::ofstream(f.source / "SELMASK.DOC") << "The document.\r\n";

    write_batch_file(f.root / "BENCH.BAT", f.autoexec_size);
    f.autoexec_size = fs::file_size(f.root / "BENCH.BAT");
    return f;
  }();
  return made;
}

const std::vector<std::string> tool_env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

struct ProgramExit {
  int status;
};

// The headless machine with the installer's dialogs, C: and D: mapped.
void start_machine() {
  BenchFiles& f = files();
  setenv("DOS_SCREEN", "headless", 1);
  unsetenv("DOS_KEYS");
  unsetenv("DOS_SCREEN_LOG");
  setenv("DOS_DRIVE_C", f.root.c_str(), 1);
  setenv("DOS_DRIVE_D", f.source.c_str(), 1);
  machine::reset();
  machine::set_exit_hook([](int status) { throw ProgramExit{status}; });
  dialogs_reset();
  use_installer_dialogs();
  kit_video_init();
}

// The copy engine with both bars on the headless screen. The manifest's
// total is the size of the program built, so the total bar is full after
// its first part, as it would be in the installer with this file.
void BM_CopyEngineInProcess(benchmark::State& state) {
  BenchFiles& f = files();
  start_machine();
  InstallSettings.source = 1;
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  for (auto _ : state) {
    remove_untimed(state, f.root / "KESTOR" / "SELMASK.EXE");
    dos_set_drive(3);  // D:, where the installation files are
    try {
      copy_files();
    } catch (const ProgramExit&) {
      state.SkipWithError("the copy ended the program");
      break;
    }
  }
  if (fs::file_size(f.root / "KESTOR" / "SELMASK.EXE") != f.program_size)
    state.SkipWithError("the installed file has the wrong size");
  report(state, f.program_size);
}
BENCHMARK(BM_CopyEngineInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole installer, process start to end, the PATH update declined.
void BM_InstallerHeadlessRun(benchmark::State& state) {
  BenchFiles& f = files();
  const std::vector<std::string> env = {
      "DOS_SCREEN=headless",
      "DOS_KEYS={Enter}{Enter}{Enter}{Until:AUTOEXEC.BAT' file?}n{Until:Press any key to exit}x",
      "DOS_DRIVE_C=" + f.root.string(),
      "DOS_DRIVE_D=" + f.source.string(),
      "DOS_PATH=C:\\DOS",
  };
  const fs::path program = installer_program();
  for (auto _ : state) {
    remove_untimed(state, f.root / "KESTOR" / "SELMASK.EXE");
    if (int status = run_command({program.string()}, env, f.source); status != 0) {
      static std::string error;
      error = "the installer " + program.string() + " ended with status " + std::to_string(status);
      state.SkipWithError(error.c_str());
      break;
    }
  }
  report(state, f.program_size);
}
BENCHMARK(BM_InstallerHeadlessRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpProgram(benchmark::State& state) {
  BenchFiles& f = files();
  for (auto _ : state) {
    remove_untimed(state, f.root / "KESTOR" / "CP.OUT");
    run_command({"cp", (f.source / "SELMASK.EXE").string(), (f.root / "KESTOR" / "CP.OUT").string()},
                tool_env, f.root);
  }
  fs::remove(f.root / "KESTOR" / "CP.OUT");
  report(state, f.program_size);
}
BENCHMARK(BM_CpProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// The backup copy and the line rewrite over their streams; show_progress
// 1 adds the bar and the Esc poll of every line.
void rewrite(benchmark::State& state, int16_t show_progress) {
  BenchFiles& f = files();
  start_machine();
  if (show_progress) progress_open(" Updating 'AUTOEXEC.BAT' file ", 1);
  for (auto _ : state) {
    DosFile* old_file = dos_fopen("C:\\BENCH.BAT", "rb");
    DosFile* backup = dos_fopen("C:\\BENCH.001", "wb");
    int16_t result = copy_autoexec_backup(old_file, backup);
    dos_fclose(old_file);
    dos_fclose(backup);
    old_file = dos_fopen("C:\\BENCH.BAT", "rb");
    DosFile* work = dos_fopen("C:\\BENCH.TMP", "w");
    if (result == rewrite_done)
      result = rewrite_autoexec_lines(old_file, work, "C:\\KESTOR",
                                      static_cast<uint32_t>(f.autoexec_size), show_progress);
    dos_fclose(old_file);
    dos_fclose(work);
    if (result != rewrite_done) {
      state.SkipWithError("the rewrite failed");
      break;
    }
  }
  // The backup is the old file; the work file has the added PATH line
  // ("PATH C:\KESTOR;%PATH%" and CR LF) besides.
  if (fs::file_size(f.root / "BENCH.001") != f.autoexec_size ||
      fs::file_size(f.root / "BENCH.TMP") != f.autoexec_size + 23)
    state.SkipWithError("the rewritten files have the wrong sizes");
  report(state, f.autoexec_size);
}

void BM_AutoexecRewrite(benchmark::State& state) { rewrite(state, 0); }
BENCHMARK(BM_AutoexecRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoexecRewriteWithProgress(benchmark::State& state) { rewrite(state, 1); }
BENCHMARK(BM_AutoexecRewriteWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpAutoexec(benchmark::State& state) {
  BenchFiles& f = files();
  for (auto _ : state)
    run_command({"cp", (f.root / "BENCH.BAT").string(), (f.root / "CP.BAT").string()}, tool_env,
                f.root);
  report(state, f.autoexec_size);
}
BENCHMARK(BM_CpAutoexec)->Unit(benchmark::kMillisecond)->UseRealTime();

// awk reads the lines and writes each one out again: the rewrite's work
// for one output file.
void BM_AwkAutoexec(benchmark::State& state) {
  BenchFiles& f = files();
  for (auto _ : state) {
    if (run_command({"awk", "1", (f.root / "BENCH.BAT").string()}, tool_env, f.root,
                    f.root / "AWK.BAT") != 0) {
      state.SkipWithError("awk failed");
      break;
    }
  }
  report(state, f.autoexec_size);
}
BENCHMARK(BM_AwkAutoexec)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, keeping each benchmark's real time per iteration
// (the median when repetitions are asked for) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration && !medians_.count(name))
        times_[name] = run.GetAdjustedRealTime();
      if (median) {
        times_[name] = run.GetAdjustedRealTime();
        medians_[name] = true;
      }
    }
  }

  void print_ratios() const {
    const BenchFiles& f = files();
    std::printf("\nFiles on %s. Time ratios (1.00 = as fast as the tool):\n",
                f.mounted ? "a tmpfs of the benchmark's own" : "the file system of TMPDIR");
    std::printf("  copy of %llu MiB:\n", static_cast<unsigned long long>(f.program_size >> 20));
    ratio("copy engine (in process)", "BM_CopyEngineInProcess", "cp", "BM_CpProgram");
    ratio("whole installer (headless)", "BM_InstallerHeadlessRun", "cp", "BM_CpProgram");
    std::printf("  rewrite of a %.1f MiB AUTOEXEC.BAT (into the work file and the backup):\n",
                static_cast<double>(f.autoexec_size) / (1 << 20));
    ratio("rewrite", "BM_AutoexecRewrite", "cp", "BM_CpAutoexec");
    ratio("rewrite", "BM_AutoexecRewrite", "awk 1", "BM_AwkAutoexec");
    ratio("rewrite with progress", "BM_AutoexecRewriteWithProgress", "cp", "BM_CpAutoexec");
    ratio("rewrite with progress", "BM_AutoexecRewriteWithProgress", "awk 1", "BM_AwkAutoexec");
  }

 private:
  void ratio(const char* what, const char* name, const char* tool, const char* tool_name) const {
    auto ours = times_.find(name), theirs = times_.find(tool_name);
    if (ours == times_.end() || theirs == times_.end() || theirs->second <= 0) return;
    std::printf("    %-28s / %-6s %6.2f\n", what, tool, ours->second / theirs->second);
  }

  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratios();
  benchmark::Shutdown();
  machine::set_exit_hook(nullptr);
  BenchFiles& f = files();
  std::error_code ignored;
  if (f.mounted) umount2(f.base.c_str(), MNT_DETACH);
  fs::remove_all(f.base, ignored);
  return 0;
}
