// Speed of the mask patch on a large file (1 GiB unless the disk is short
// of room): the whole selmask program in a headless run, the pass alone in
// this process, and for comparison `cp` of the same file and
// `sed 's/TXT/DOC/g'`. Each prints its MiB/s.
//
// The program is found beside this benchmark's build directory
// (../selmask/selmask) unless SELMASK_EXE names it; the files go to a
// fresh directory under $TMPDIR (default /tmp). SELMASK_BENCH_MIB sets
// another size in MiB.
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos.h"
#include "selmask.h"
#include "bench_command.h"
#include "test_hooks.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t wanted_size = 1ull << 30;

struct BenchFiles {
  fs::path root;    // drive C:
  fs::path source;  // C:\DOS\QBASIC.EXE, later the QBASIC.BAK of the runs
  uint64_t size = 0;
};

fs::path selmask_program() {
  if (const char* given = std::getenv("SELMASK_EXE")) return given;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "selmask" / "selmask";
}

bool files_made = false;

// MiB per second of real time over every iteration.
void report(benchmark::State& state, uint64_t size) {
  state.counters["MiB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(size) / (1024.0 * 1024.0),
      benchmark::Counter::kIsRate);
}

// The file: text-like filler with an editor-like "*.TXT" every 64 KiB, made once.
BenchFiles& files() {
  static BenchFiles made = [] {
    BenchFiles f;
    files_made = true;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/selmask-bench-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    f.root = name.data();
    // Room for the source, the work file and one copy at a time.
    struct statvfs disk {};
    statvfs(f.root.c_str(), &disk);
    uint64_t free_bytes = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    uint64_t room = free_bytes > (256ull << 20) ? (free_bytes - (256ull << 20)) / 3 : 0;
    uint64_t wanted = wanted_size;
    if (const char* mib = std::getenv("SELMASK_BENCH_MIB")) wanted = std::strtoull(mib, nullptr, 10) << 20;
    f.size = std::min(wanted, room) / 65536 * 65536;
    if (f.size < wanted)
      std::printf("note: only %llu MiB free under %s; the file is %llu MiB instead of %llu MiB\n",
                  static_cast<unsigned long long>(free_bytes >> 20), f.root.c_str(),
                  static_cast<unsigned long long>(f.size >> 20),
                  static_cast<unsigned long long>(wanted >> 20));
    if (f.size == 0) std::exit(1);
    fs::create_directories(f.root / "DOS");
    f.source = f.root / "DOS" / "QBASIC.EXE";
    std::ofstream out(f.source, std::ios::binary);
    std::string chunk(65536, 'a');
    // Line ends now and then, so sed works on lines as it is made to.
    for (size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = i % 80 == 79 ? '\n' : static_cast<char>('a' + i % 23);
    chunk.replace(1000, 5, "*.TXT");
    for (uint64_t written = 0; written < f.size; written += chunk.size())
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    return f;
  }();
  return made;
}

// The file the runs read: QBASIC.BAK once the first run has made it.
fs::path unpatched() {
  fs::path bak = files().root / "DOS" / "QBASIC.BAK";
  return fs::exists(bak) ? bak : files().source;
}

void BM_SelmaskHeadlessRun(benchmark::State& state) {
  BenchFiles& f = files();
  const std::vector<std::string> env = {
      "DOS_SCREEN=headless",
      "DOS_KEYS={Enter}{Ctrl-X}DOC{Enter}{Until:Press any key}x",
      "DOS_DRIVE_C=" + f.root.string(),
      "DOS_PATH=C:\\DOS",
  };
  for (auto _ : state) {
    if (run_command({selmask_program().string()}, env, f.root) != 0) {
      state.SkipWithError("selmask did not end with status 0");
      break;
    }
  }
  report(state, f.size);
}

void BM_PatchPassInProcess(benchmark::State& state) {
  BenchFiles& f = files();
  setenv("DOS_DRIVE_C", f.root.c_str(), 1);
  if (chdir(f.root.c_str()) != 0) state.SkipWithError("chdir");
  dos_reset();
  const std::string source = unpatched() == f.source ? "C:\\DOS\\QBASIC.EXE" : "C:\\DOS\\QBASIC.BAK";
  for (auto _ : state) {
    DosFile* in = dos_fopen(source.c_str(), "rb");
    DosFile* out = dos_fopen("PASS.OUT", "wb");
    PassCounts counts{};
    PassResult result = patch_pass(in, out, "DOC", nullptr, nullptr, &counts);
    dos_fclose(in);
    dos_fclose(out);
    if (result != pass_done || !counts.replaced) state.SkipWithError("pass failed");
  }
  fs::remove(f.root / "PASS.OUT");
  report(state, f.size);
}

void BM_Cp(benchmark::State& state) {
  BenchFiles& f = files();
  for (auto _ : state)
    run_command({"cp", unpatched().string(), (f.root / "COPY.OUT").string()}, {"PATH=/usr/bin:/bin"},
                f.root);
  fs::remove(f.root / "COPY.OUT");
  report(state, f.size);
}

void BM_Sed(benchmark::State& state) {
  BenchFiles& f = files();
  const std::string out = (f.root / "SED.OUT").string();
  for (auto _ : state)
    run_command({"sed", "s/TXT/DOC/g", unpatched().string()}, {"PATH=/usr/bin:/bin", "LC_ALL=C"},
                f.root, out.c_str());
  fs::remove(out);
  report(state, f.size);
}

BENCHMARK(BM_SelmaskHeadlessRun)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PatchPassInProcess)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cp)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sed)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  if (files_made) fs::remove_all(files().root, ignored);
  return 0;
}
