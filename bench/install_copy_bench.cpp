// Speed of the installer's two jobs against `cp`: the copy engine on a
// 64 MiB SELMASK.EXE (in this process on the headless screen, and as the
// whole installer in a headless run), and the AUTOEXEC.BAT rewrite of a
// 1 MiB file of short lines (alone, and with its progress bar and Esc
// poll). Each prints its MiB/s.
//
// The installer is found beside this benchmark's build directory
// (../install/install) unless INSTALL_EXE names it; the files go to a
// fresh directory under $TMPDIR (default /tmp). INSTALL_BENCH_MIB sets
// another size for the copied file.
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "autoexec_update.h"
#include "dialogs.h"
#include "dos.h"
#include "install.h"
#include "kit.h"
#include "machine.h"
#include "testing.h"

namespace {

namespace fs = std::filesystem;

struct BenchFiles {
  fs::path root;    // drive C: (the destination C:\KESTOR and AUTOEXEC.BAT)
  fs::path source;  // drive D: (the installation files)
  uint64_t program_size = 0;
  uint64_t autoexec_size = 0;
};

fs::path installer_program() {
  if (const char* given = std::getenv("INSTALL_EXE")) return given;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "install" / "install";
}

void report(benchmark::State& state, uint64_t size) {
  state.counters["MiB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(size) / (1024.0 * 1024.0),
      benchmark::Counter::kIsRate);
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
    fs::path base = name.data();
    f.root = base / "c";
    f.source = base / "d";
    fs::create_directories(f.root / "KESTOR");
    fs::create_directories(f.source);

    f.program_size = 64ull << 20;
    if (const char* mib = std::getenv("INSTALL_BENCH_MIB"))
      f.program_size = std::strtoull(mib, nullptr, 10) << 20;
    std::ofstream program(f.source / "SELMASK.EXE", std::ios::binary);
    std::string chunk(65536, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    for (uint64_t written = 0; written < f.program_size; written += chunk.size())
      program.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    std::ofstream(f.source / "SELMASK.DOC") << "The document.\r\n";

    // 1 MiB of batch lines with a run of PATH lines near the top.
    std::ofstream autoexec(f.root / "BENCH.BAT", std::ios::binary);
    autoexec << "@ECHO OFF\r\nPATH C:\\DOS;C:\\WINDOWS\r\n";
    std::string text;
    for (int i = 0; text.size() < (1u << 20); ++i)
      text += "SET VARIABLE" + std::to_string(i) + "=C:\\SOME\\DIRECTORY\\NAME\r\n";
    autoexec << text;
    autoexec.close();
    f.autoexec_size = fs::file_size(f.root / "BENCH.BAT");
    return f;
  }();
  return made;
}

int run_command(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const fs::path& cwd) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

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
  dialog_settings.installer = true;
  dialog_settings.normal_exit = exit_installer;
  dialog_settings.quit = abort_installation;
  kit_video_init();
}

void BM_CopyEngineInProcess(benchmark::State& state) {
  BenchFiles& f = files();
  start_machine();
  InstallSettings.source = 1;
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "C:\\KESTOR");
  for (auto _ : state) {
    dos_set_drive(3);
    try {
      copy_files();
    } catch (const ProgramExit&) {
      state.SkipWithError("the copy ended the program");
      break;
    }
  }
  report(state, f.program_size);
}
BENCHMARK(BM_CopyEngineInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InstallerHeadlessRun(benchmark::State& state) {
  BenchFiles& f = files();
  const std::vector<std::string> env = {
      "DOS_SCREEN=headless",
      "DOS_KEYS={Enter}{Enter}{Enter}{Until:AUTOEXEC.BAT' file?}n{Until:Press any key to exit}x",
      "DOS_DRIVE_C=" + f.root.string(),
      "DOS_DRIVE_D=" + f.source.string(),
      "DOS_PATH=C:\\DOS",
  };
  for (auto _ : state) {
    if (run_command({installer_program().string()}, env, f.source) != 0) {
      state.SkipWithError("the installer did not end with status 0");
      break;
    }
  }
  report(state, f.program_size);
}
BENCHMARK(BM_InstallerHeadlessRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpProgram(benchmark::State& state) {
  BenchFiles& f = files();
  for (auto _ : state)
    run_command({"cp", (f.source / "SELMASK.EXE").string(), (f.root / "KESTOR" / "CP.OUT").string()},
                {"PATH=/usr/bin:/bin"}, f.root);
  fs::remove(f.root / "KESTOR" / "CP.OUT");
  report(state, f.program_size);
}
BENCHMARK(BM_CpProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rewrite over the three streams; show_progress 1 adds the bar and
// the Esc poll of every line.
void rewrite(benchmark::State& state, int16_t show_progress) {
  BenchFiles& f = files();
  start_machine();
  if (show_progress) progress_open(" Updating 'AUTOEXEC.BAT' file ", 1);
  for (auto _ : state) {
    DosFile* old_file = dos_fopen("C:\\BENCH.BAT", "r");
    DosFile* work = dos_fopen("C:\\BENCH.TMP", "w");
    DosFile* backup = dos_fopen("C:\\BENCH.001", "w");
    int16_t result = rewrite_autoexec_lines(old_file, work, backup, "C:\\KESTOR",
                                            static_cast<uint32_t>(f.autoexec_size), show_progress);
    dos_fclose(old_file);
    dos_fclose(work);
    dos_fclose(backup);
    if (result != rewrite_done) {
      state.SkipWithError("the rewrite failed");
      break;
    }
  }
  report(state, f.autoexec_size);
}

void BM_AutoexecRewrite(benchmark::State& state) { rewrite(state, 0); }
BENCHMARK(BM_AutoexecRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoexecRewriteWithProgress(benchmark::State& state) { rewrite(state, 1); }
BENCHMARK(BM_AutoexecRewriteWithProgress)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CpAutoexec(benchmark::State& state) {
  BenchFiles& f = files();
  for (auto _ : state)
    run_command({"cp", (f.root / "BENCH.BAT").string(), (f.root / "CP.BAT").string()},
                {"PATH=/usr/bin:/bin"}, f.root);
  report(state, f.autoexec_size);
}
BENCHMARK(BM_CpAutoexec)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(files().root.parent_path(), ignored);
  machine::set_exit_hook(nullptr);
  return 0;
}
