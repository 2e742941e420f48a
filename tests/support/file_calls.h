// The byte counts of the successful reads of one file and the writes of
// another, in order, from a log of strace -y (each descriptor shown with
// its path): what the disk sees of a copy or a pass.
#pragma once
#include <cstdlib>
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

}  // namespace test_support
