#include "write_behind_backing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>

#include "host_threads.h"

namespace {
// A file begins write-behind once this much has been written to it: the
// small files a program writes (a batch file, a settings file) meet the
// disk write by write, and a full disk fails the write that meets it.
constexpr int64_t written_through_at_start = 1 << 20;
// The helper writes a slot at a time; three of them let the program fill
// one while the helper writes another and a third waits, within a
// megabyte of memory.
constexpr size_t slot_size = 256 * 1024;
constexpr size_t page_size = 4096;
// An idle helper is woken once this many slots wait for it.
constexpr long long wake_at = 2;
}  // namespace

WriteBehindBacking::WriteBehindBacking(std::unique_ptr<FileBacking> inner) : inner_(std::move(inner)) {}

WriteBehindBacking::~WriteBehindBacking() { stop_helper(); }

long long WriteBehindBacking::read(void* buffer, size_t count) {
  drain();
  return inner_->read(buffer, count);
}

bool WriteBehindBacking::write(const void* bytes, size_t count) {
  if (write_failed()) return false;
  if (!behind_ && (written_through_ < written_through_at_start || !start_helper())) return write_through(bytes, count);
  return take(static_cast<const char*>(bytes), count);
}

bool WriteBehindBacking::write_through(const void* bytes, size_t count) {
  if (!inner_->write(bytes, count)) {
    failed_ = true;
    return false;
  }
  written_through_ += static_cast<int64_t>(count);
  return true;
}

// The slots are had and the helper started; false when either cannot be
// had, or when the process may run on one processor only: the helper
// would then only take turns with the program, and the file goes on
// being written as it comes. Tried once per file.
bool WriteBehindBacking::start_helper() {
  if (helper_tried_) return false;
  helper_tried_ = true;
  if (host::usable_processors() < 2) return false;
  // The program's buffers are page-aligned: slots aligned as they are
  // take their bytes at the copy's full speed.
  storage_.reset(new (std::nothrow) char[slot_count * slot_size + page_size]);
  if (!storage_) return false;
  uintptr_t at = reinterpret_cast<uintptr_t>(storage_.get());
  char* first = storage_.get() + (page_size - at % page_size) % page_size;
  for (int i = 0; i < slot_count; ++i) slots_[i].bytes = first + i * slot_size;
  try {
    helper_ = host::start_helper_thread([this] { run(); });
  } catch (const std::system_error&) {
    storage_.reset();
    return false;
  }
  behind_ = true;
  return true;
}

bool WriteBehindBacking::take(const char* bytes, size_t count) {
  while (count > 0) {
    Slot& slot = slots_[handed_ % slot_count];
    size_t n = std::min(count, slot_size - slot.used);
    std::memcpy(slot.bytes + slot.used, bytes, n);
    slot.used += n;
    bytes += n;
    count -= n;
    if (slot.used == slot_size && !hand_off(slot_count - 1)) return false;
  }
  return !write_failed();
}

// The slot being filled, unless empty, goes to the helper, which is then
// waited for until at most `waiting` slots are left for it to write; the
// next slot (one the helper is done with) is filled from its start.
//
// Each side wakes the other only when it must: an idle helper once two
// slots wait for it (it then writes all it has while the program fills
// the third) or when the program waits, and the program only when it
// waits and its wait is over. A wake-up costs both threads a switch, and
// one for every slot made the two take turns.
bool WriteBehindBacking::hand_off(long long waiting) {
  std::unique_lock lock(mutex_);
  if (slots_[handed_ % slot_count].used > 0) ++handed_;
  if (handed_ - done_ > waiting) {
    program_waits_for_ = waiting;
    if (helper_idle_) work_ready_.notify_one();
    slot_free_.wait(lock, [this, waiting] { return handed_ - done_ <= waiting; });
    program_waits_for_ = -1;
  } else if (helper_idle_ && handed_ - done_ >= wake_at) {
    work_ready_.notify_one();
  }
  slots_[handed_ % slot_count].used = 0;
  return !write_failed();
}

bool WriteBehindBacking::drain() { return behind_ ? hand_off(0) : !write_failed(); }

// Once a write has failed, the slots after it are not written: the file
// already lacks bytes, and what follows them would only hide the gap.
void WriteBehindBacking::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (done_ == handed_) {
      if (stopping_) return;
      helper_idle_ = true;
      work_ready_.wait(lock, [this] { return done_ < handed_ || stopping_; });
      helper_idle_ = false;
      continue;
    }
    Slot& slot = slots_[done_ % slot_count];
    lock.unlock();
    if (!write_failed() && !inner_->write(slot.bytes, slot.used)) failed_ = true;
    lock.lock();
    ++done_;
    if (program_waits_for_ >= 0 && handed_ - done_ <= program_waits_for_) slot_free_.notify_one();
  }
}

// The slots handed off are written first; a slot still being filled is
// dropped, as a stream's buffer is when the stream goes without a close.
void WriteBehindBacking::stop_helper() {
  if (!helper_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    work_ready_.notify_one();
  }
  helper_.join();
}

bool WriteBehindBacking::length(int64_t* size) { return drain() && inner_->length(size); }

bool WriteBehindBacking::commit() { return drain() && inner_->commit(); }

bool WriteBehindBacking::close() {
  bool written = drain();
  stop_helper();
  bool closed = inner_->close();
  return written && closed;
}
