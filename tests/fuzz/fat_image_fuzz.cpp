// The FAT image reader on any image. Never a crash, a hang or undefined
// behaviour; an image that is refused says why and was not written to;
// on an image that opens, every file and directory of the root can be
// listed and read (or fails as damage), and a file written, committed and
// read back gives its bytes.
//
// An input describes a sparse image, so that FAT16 and FAT32 volumes of
// any size up to 2 TiB fit in a few kilobytes: a 32-bit size in sectors, a
// partition number, then pieces (32-bit offset, 16-bit length, bytes) laid
// over zeros. A boot sector may claim a volume of hundreds of millions of
// clusters: the open stays bounded in memory and time (the fuzzer's
// limits on both are findings).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "block_device.h"
#include "byte_order.h"
#include "volume.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "\n*** FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

constexpr uint64_t page_size = 4096;

class SparseDevice : public fat::BlockDevice {
 public:
  explicit SparseDevice(uint64_t size) : size_(size) {}
  void lay(uint64_t offset, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length && offset + i < size_; ++i) page(offset + i)[(offset + i) % page_size] = bytes[i];
  }
  bool read(uint64_t offset, void* buffer, size_t size) override {
    if (offset > size_ || size > size_ - offset) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
      size_t part = std::min<uint64_t>(size, page_size - offset % page_size);
      auto found = pages_.find(offset / page_size);
      if (found == pages_.end())
        std::memset(out, 0, part);
      else
        std::memcpy(out, found->second.data() + offset % page_size, part);
      out += part;
      offset += part;
      size -= part;
    }
    return true;
  }
  bool write(uint64_t offset, const void* buffer, size_t size) override {
    if (offset > size_ || size > size_ - offset) return false;
    ++writes_;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
      size_t part = std::min<uint64_t>(size, page_size - offset % page_size);
      std::memcpy(page(offset) + offset % page_size, in, part);
      in += part;
      offset += part;
      size -= part;
    }
    return true;
  }
  bool sync() override { return true; }
  uint64_t size() const override { return size_; }
  bool read_only() const override { return false; }
  unsigned writes() const { return writes_; }

 private:
  uint8_t* page(uint64_t offset) {
    auto& bytes = pages_[offset / page_size];
    if (bytes.empty()) bytes.assign(page_size, 0);
    return bytes.data();
  }
  uint64_t size_;
  std::unordered_map<uint64_t, std::vector<uint8_t>> pages_;
  unsigned writes_ = 0;
};

// The volume's view of the image, so that the image outlives a refused
// open.
class Borrowed : public fat::BlockDevice {
 public:
  explicit Borrowed(SparseDevice& image) : image_(image) {}
  bool read(uint64_t offset, void* buffer, size_t size) override { return image_.read(offset, buffer, size); }
  bool write(uint64_t offset, const void* buffer, size_t size) override { return image_.write(offset, buffer, size); }
  bool sync() override { return true; }
  uint64_t size() const override { return image_.size(); }
  bool read_only() const override { return false; }

 private:
  SparseDevice& image_;
};

std::string read_whole(fat::Volume& volume, const std::string& path, bool* failed) {
  std::unique_ptr<fat::File> file;
  *failed = true;
  if (volume.open_file(path, false, &file) != fat::Status::ok) return "";
  std::string bytes;
  char buffer[65536];
  for (int64_t got; bytes.size() < (1u << 20) && (got = file->read(buffer, sizeof buffer)) != 0;) {
    if (got < 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  *failed = false;
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint64_t sectors = fat::le32(data);
  unsigned partition = data[4] % 5;
  SparseDevice image(sectors * 512);
  for (size_t at = 5; at + 6 <= size;) {
    uint32_t offset = fat::le32(data + at);
    size_t length = std::min<size_t>(fat::le16(data + at + 4), size - at - 6);
    image.lay(offset, data + at + 6, length);
    at += 6 + length;
  }
  std::string reason;
  auto volume = fat::Volume::open(std::make_unique<Borrowed>(image), partition, &reason);
  if (!volume) {
    if (reason.empty()) finding("an image refused without a reason");
    if (image.writes() != 0) finding("a refused image was written to");
    return 0;
  }
  fat::SpaceInfo space = volume->free_space();
  if (space.free_clusters > space.total_clusters) finding("more free clusters than clusters");

  std::vector<fat::EntryInfo> root;
  if (volume->list("", &root) != fat::Status::ok) return 0;
  for (size_t i = 0; i < root.size() && i < 64; ++i) {
    const fat::EntryInfo& entry = root[i];
    if (entry.is_directory()) {
      std::vector<fat::EntryInfo> inside;
      volume->list(entry.name, &inside);
    } else {
      bool failed;
      read_whole(*volume, entry.name, &failed);
    }
  }

  const std::string bytes(5000, 'F');
  std::unique_ptr<fat::File> file;
  if (volume->create("FUZZ.TXT", &file) == fat::Status::ok &&
      file->write(bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size()) &&
      file->commit() == fat::Status::ok) {
    file.reset();
    bool failed;
    std::string back = read_whole(*volume, "FUZZ.TXT", &failed);
    if (failed || back != bytes) finding("a file written and committed read back as " + std::to_string(back.size()) + " other bytes");
    volume->rename("FUZZ.TXT", "FUZZ2.TXT");
    volume->make_directory("FUZZDIR");
    volume->replace("FUZZ2.TXT", root.empty() ? "X" : root[0].name);
    volume->remove(root.size() > 1 ? root[1].name : "FUZZ2.TXT");
  }
  return 0;
}
