// The order in which a program syncs and renames, as strace sees it: a
// run under strace (file descriptors shown with their paths), and the
// promise that a file which takes another's name is synced before its
// rename and the directory it lands in after; and, from every thread of
// the program, that the file's writes are all done before its sync.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace test_support {

struct SyncCall {
  std::string name;                // "fsync", "rename", "renameat2", ...
  std::vector<std::string> paths;  // fsync: the file's; renames: from, to
};

inline bool strace_installed() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// Parses strace's lines of fsync, fdatasync and the renames; failed calls
// are left out.
inline std::vector<SyncCall> parse_sync_calls(const std::string& log) {
  std::vector<SyncCall> calls;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    // name(args)<blanks that align short lines> = result
    size_t paren = line.find('(');
    size_t equals = line.rfind(" = ");
    if (paren == std::string::npos || equals == std::string::npos) continue;
    if (line.compare(equals + 3, 1, "0") != 0) continue;
    size_t args_end = line.rfind(')', equals);
    if (args_end == std::string::npos || args_end < paren) continue;
    SyncCall call;
    call.name = line.substr(0, paren);
    const std::string args = line.substr(paren + 1, args_end - paren - 1);
    if (call.name == "fsync" || call.name == "fdatasync") {
      size_t open = args.find('<');
      size_t close = args.rfind('>');
      if (open == std::string::npos || close == std::string::npos) continue;
      call.paths.push_back(args.substr(open + 1, close - open - 1));
    } else {
      // The quoted paths; the directory descriptors (AT_FDCWD<...>) are not.
      for (size_t q = args.find('"'); q != std::string::npos; q = args.find('"', q)) {
        size_t close = args.find('"', q + 1);
        if (close == std::string::npos) break;
        call.paths.push_back(args.substr(q + 1, close - q - 1));
        q = close + 1;
      }
      if (call.paths.size() != 2) continue;
    }
    calls.push_back(call);
  }
  return calls;
}

// Runs argv under strace with exactly env, in cwd; the calls it made.
inline std::vector<SyncCall> trace_syncs(const std::vector<std::string>& argv,
                                         const std::map<std::string, std::string>& env,
                                         const fs::path& cwd, const fs::path& output_stem,
                                         int* status) {
  const std::string log = output_stem.string() + ".strace";
  std::vector<std::string> traced = {"/usr/bin/strace", "-qq", "-y", "-o", log, "-e",
                                     "trace=fsync,fdatasync,rename,renameat,renameat2"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  // A sanitizer build's leak check cannot run under a tracer.
  std::map<std::string, std::string> traced_env = env;
  traced_env.emplace("ASAN_OPTIONS", "detect_leaks=0");
  ProgramRun run = run_program(traced, traced_env, cwd, output_stem, std::chrono::seconds(60));
  *status = run.status;
  return parse_sync_calls(read_file(log));
}

inline std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The file renamed to target: synced under the name it had before that
// rename, and target's directory synced after it. "" when it holds, else
// what is missing.
inline std::string synced_around_rename(const std::vector<SyncCall>& calls, const std::string& target) {
  size_t rename_at = calls.size();
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].paths.size() == 2 && calls[i].paths[1] == target) rename_at = i;
  if (rename_at == calls.size()) return "no rename to " + target;
  const std::string& renamed = calls[rename_at].paths[0];
  bool file_synced = false;
  for (size_t i = 0; i < rename_at; ++i)
    if (calls[i].paths.size() == 1 && calls[i].paths[0] == renamed) file_synced = true;
  bool directory_synced = false;
  for (size_t i = rename_at + 1; i < calls.size(); ++i)
    if (calls[i].paths.size() == 1 && calls[i].paths[0] == parent_of(target)) directory_synced = true;
  if (!file_synced) return renamed + " is not synced before its rename to " + target;
  if (!directory_synced) return parent_of(target) + " is not synced after the rename";
  return "";
}

// A call of any thread, timed: strace -ttt -T gives when it began and how
// long it took, so calls of two threads can be put in order.
struct TimedCall {
  double start = 0, end = 0;
  SyncCall call;  // writes too: their path is the file's
};

// The successful writes, syncs and renames of every thread of a run under
// strace -ff (one log per thread, prefix.<thread id>), by their start.
inline std::vector<TimedCall> trace_all_threads(const std::vector<std::string>& argv,
                                                const std::map<std::string, std::string>& env,
                                                const fs::path& cwd, const fs::path& output_stem,
                                                int* status) {
  const fs::path logs = output_stem.string() + ".threads";
  fs::create_directories(logs);
  std::vector<std::string> traced = {"/usr/bin/strace", "-qq", "-ff", "-ttt", "-T", "-y", "-s", "0",
                                     "-o", (logs / "t").string(), "-e",
                                     "trace=write,fsync,fdatasync,rename,renameat,renameat2"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  std::map<std::string, std::string> traced_env = env;
  traced_env.emplace("ASAN_OPTIONS", "detect_leaks=0");
  ProgramRun run = run_program(traced, traced_env, cwd, output_stem, std::chrono::seconds(120));
  *status = run.status;
  std::vector<TimedCall> calls;
  for (const auto& entry : fs::directory_iterator(logs)) {
    const std::string log = read_file(entry.path());
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      std::string line = log.substr(start, end - start);
      start = end + 1;
      // <seconds.micros> call(args) = result <duration>
      size_t blank = line.find(' ');
      size_t took = line.rfind(" <");
      if (blank == std::string::npos || took == std::string::npos || took < blank) continue;
      TimedCall timed;
      timed.start = std::atof(line.c_str());
      timed.end = timed.start + std::atof(line.c_str() + took + 2);
      line = line.substr(blank + 1, took - blank - 1);
      if (line.starts_with("write(")) {
        // A write's result is its count, which the sync parser takes for
        // a failure: its path is read here.
        size_t open = line.find('<'), close = line.find(">,");
        size_t equals = line.rfind(" = ");
        if (open == std::string::npos || close == std::string::npos || equals == std::string::npos ||
            std::atoll(line.c_str() + equals + 3) <= 0)
          continue;
        timed.call = {"write", {line.substr(open + 1, close - open - 1)}};
      } else {
        std::vector<SyncCall> parsed = parse_sync_calls(line);
        if (parsed.empty()) continue;
        timed.call = parsed[0];
      }
      calls.push_back(timed);
    }
  }
  std::sort(calls.begin(), calls.end(), [](const TimedCall& a, const TimedCall& b) { return a.start < b.start; });
  return calls;
}

// The work file renamed to target: every write to it (under either name,
// by any thread) was over before its last sync began, and that sync came
// before the rename. "" when it holds, else what broke it.
inline std::string written_before_sync_and_rename(const std::vector<TimedCall>& calls, const std::string& work,
                                                  const std::string& target) {
  const TimedCall* sync = nullptr;
  const TimedCall* rename = nullptr;
  for (const TimedCall& c : calls) {
    if (c.call.name == "write") continue;
    if (c.call.paths.size() == 1 && c.call.paths[0] == work && rename == nullptr) sync = &c;
    if (c.call.paths.size() == 2 && c.call.paths[0] == work && c.call.paths[1] == target) rename = &c;
  }
  if (rename == nullptr) return "no rename of " + work + " to " + target;
  if (sync == nullptr) return work + " is not synced before its rename";
  int writes = 0, late = 0;
  for (const TimedCall& c : calls) {
    if (c.call.name != "write" || (c.call.paths[0] != work && c.call.paths[0] != target)) continue;
    ++writes;
    if (c.end > sync->start) ++late;
  }
  if (writes == 0) return "no write to " + work;
  if (late > 0) return std::to_string(late) + " of " + std::to_string(writes) + " writes to " + work +
                       " were not over when its sync began";
  return "";
}

// Runs argv under strace with every call of the kind given on path (a
// descriptor of it, or the path itself) failing with EIO; the run's exit
// status.
inline int run_with_failing_call(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                                 const fs::path& cwd, const fs::path& output_stem, const std::string& call,
                                 const fs::path& path) {
  std::vector<std::string> traced = {"/usr/bin/strace", "-qq", "-f", "-o", output_stem.string() + ".strace",
                                     "-P", path.string(), "-e", "trace=" + call, "-e",
                                     "inject=" + call + ":error=EIO"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  std::map<std::string, std::string> traced_env = env;
  traced_env.emplace("ASAN_OPTIONS", "detect_leaks=0");
  return run_program(traced, traced_env, cwd, output_stem, std::chrono::seconds(60)).status;
}

}  // namespace test_support
