// The byte counts of the successful reads of one file and the writes of
// another, in order, from a log of strace -y (each descriptor shown with
// its path): what the disk sees of a copy or a pass.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

struct FileCalls {
  std::vector<long long> reads, writes;
  long long bytes_read() const { return std::accumulate(reads.begin(), reads.end(), 0LL); }
  long long bytes_written() const { return std::accumulate(writes.begin(), writes.end(), 0LL); }
};

inline FileCalls file_calls(const std::string& log, const std::string& source, const std::string& destination) {
  FileCalls calls;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    size_t equals = line.rfind(" = ");
    if (equals == std::string::npos) continue;
    long long result = std::atoll(line.c_str() + equals + 3);
    if (result <= 0) continue;
    if (line.starts_with("read(") && line.find("<" + source + ">") != std::string::npos)
      calls.reads.push_back(result);
    if (line.starts_with("write(") && line.find("<" + destination + ">") != std::string::npos)
      calls.writes.push_back(result);
  }
  return calls;
}

// The logs of strace -ff -o prefix, one per thread (prefix.<thread id>),
// one after another: a large file's writes come from the thread that
// writes behind the program, each thread's calls in their order.
inline std::string per_thread_logs(const std::filesystem::path& prefix) {
  std::string all;
  const std::string stem = prefix.filename().string() + ".";
  for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path())) {
    if (!entry.path().filename().string().starts_with(stem)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    all += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return all;
}

}  // namespace test_support
