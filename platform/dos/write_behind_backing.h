// Write-behind for a large file being written, as a disk cache does it:
// once a file has had its first megabyte written, its bytes are taken into
// a few buffers and a helper thread writes them to the file in order while
// the program goes on with its next reads and its screen. On a fast disk
// the program's work and the host's copy of the bytes then overlap, so a
// large copy costs about what the host's copy alone does.
//
// Nothing is reported as done that is not: once a write has failed in the
// helper, the program's next write to the file fails, and the flush,
// length, commit and close wait for the bytes handed over and report the
// failure. Smaller files are written as they come, so the write that meets
// a full disk is the one that fails; so are all files of a process that
// may run on one processor only.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

#include "file_backing.h"

class WriteBehindBacking final : public FileBacking {
 public:
  explicit WriteBehindBacking(std::unique_ptr<FileBacking> inner);
  ~WriteBehindBacking() override;

  long long read(void* buffer, size_t count) override;
  bool write(const void* bytes, size_t count) override;
  bool length(int64_t* size) override;
  bool commit() override;
  bool close() override;
  bool drain() override;

 private:
  static constexpr int slot_count = 3;
  struct Slot {
    char* bytes = nullptr;
    size_t used = 0;
  };

  bool write_failed() const { return failed_.load(std::memory_order_relaxed); }
  bool take(const char* bytes, size_t count);
  bool hand_off(long long waiting);
  bool start_helper();
  void stop_helper();
  void run();
  bool write_through(const void* bytes, size_t count);

  std::unique_ptr<FileBacking> inner_;
  int64_t written_through_ = 0;  // bytes written before write-behind began
  bool behind_ = false;          // write-behind has begun
  bool helper_tried_ = false;    // start_helper() was called (it is tried once)
  std::unique_ptr<char[]> storage_;  // the slots, page-aligned
  Slot slots_[slot_count];
  // Slots are handed to the helper in turn: those from done_ to handed_
  // (counting every hand-off) wait for it or are being written; the slot
  // of handed_ is the one being filled.
  std::mutex mutex_;
  std::condition_variable work_ready_;  // the helper waits on it
  std::condition_variable slot_free_;   // the program waits on it
  long long handed_ = 0;
  long long done_ = 0;
  bool helper_idle_ = false;            // the helper waits for slots
  long long program_waits_for_ = -1;    // the program waits until this many are left; -1: it does not wait
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
  std::thread helper_;
};
