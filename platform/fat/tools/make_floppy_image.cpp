// make_floppy_image IMAGE FILE...: writes a 1.44 MB FAT12 floppy image
// holding the files, each in the root under its own name in upper case
// (which must be an 8.3 name). The image is written beside IMAGE and
// renamed onto it when complete, so IMAGE is never half made.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "floppy_format.h"
#include "posix_image_file.h"
#include "volume.h"

namespace {

bool read_whole(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  bytes->clear();
  uint8_t buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes->insert(bytes->end(), buffer, buffer + got);
  bool ok = !std::ferror(in);
  std::fclose(in);
  return ok;
}

std::string partial;  // the image being made, removed when that fails

int fail(const std::string& what) {
  std::fprintf(stderr, "make_floppy_image: %s\n", what.c_str());
  if (!partial.empty()) std::remove(partial.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("usage: make_floppy_image IMAGE FILE...");
  std::string image = argv[1];
  partial = image + ".partial";
  int fd = open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(fat::floppy_1440_bytes)) != 0) return fail("cannot create " + partial);
  close(fd);
  std::string reason;
  {
    auto device = fat::PosixImageFile::open(partial, &reason);
    if (!device) return fail(reason);
    if (!fat::format_floppy_1440(*device, static_cast<uint32_t>(std::time(nullptr))))
      return fail("cannot format " + partial);
    auto volume = fat::Volume::open(std::move(device), 0, &reason);
    if (!volume) return fail(partial + ": " + reason);
    for (int i = 2; i < argc; ++i) {
      std::vector<uint8_t> bytes;
      if (!read_whole(argv[i], &bytes)) return fail(std::string("cannot read ") + argv[i]);
      std::string name = std::filesystem::path(argv[i]).filename().string();
      std::unique_ptr<fat::File> file;
      fat::Status status = volume->create(name, &file);
      if (status == fat::Status::ok && file->write(bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size()))
        status = fat::Status::disk_full;
      if (status == fat::Status::ok) status = file->commit();
      if (status != fat::Status::ok) return fail(name + ": " + fat::describe(status));
    }
    fat::Status status = volume->sync();
    if (status != fat::Status::ok) return fail(partial + ": " + fat::describe(status));
  }
  if (std::rename(partial.c_str(), image.c_str()) != 0) return fail("cannot rename " + partial + " to " + image);
  return 0;
}
