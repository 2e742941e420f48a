// The DOS services on an image drive, through the FAT volume library, on
// every host. Its files' streams are those of every other DOS file, over
// an ImageFileBacking (image_file_backing.h).
#include "image_drive.h"

#include "disk_layout.h"
#include "dos.h"
#include "dos_drives.h"
#include "host_files.h"
#include "open_image.h"
#include "volume.h"

namespace dos {

namespace {

bool is_regular_file(const std::string& path) { return host::entry_kind(path) == host::EntryKind::regular; }

std::shared_ptr<fat::Volume> volume_of(int drive) { return state().drives[drive].image; }

std::string inside_path(const std::vector<std::string>& parts) {
  std::string out = "\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += parts[i];
  }
  return out;
}

}  // namespace

// A suffix of digits after the file's name counts even when it is no
// partition number, so that open_image can say what is wrong with it.
bool names_image(const char* value) {
  if (is_regular_file(value)) return true;
  std::string text = value;
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return false;
  if (text.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
  return is_regular_file(text.substr(0, colon));
}

std::string open_image_drive(const char* variable, const char* value, fat::OpenImages& images,
                             std::shared_ptr<fat::Volume>* volume) {
  std::string reason;
  std::unique_ptr<fat::Volume> opened = images.open(value, &reason);
  if (!opened)
    return std::string(variable) + " names " + value +
           ", which is not a directory, nor a disk image that can be used: " + reason;
  *volume = std::move(opened);
  return "";
}

void resolve_on_image(fat::Volume& volume, const std::vector<std::string>& names,
                      ResolvedPath& out) {
  out.parts.clear();
  for (const auto& name : names) out.parts.push_back(upper(name));
  out.inside = inside_path(out.parts);
  fat::EntryInfo info;
  out.found = volume.stat(out.inside, &info) == fat::Status::ok;
  out.host.clear();
}

bool image_is_directory(const ResolvedPath& path) {
  fat::EntryInfo info;
  return volume_of(path.drive)->stat(path.inside, &info) == fat::Status::ok && info.is_directory();
}

int image_remove(const ResolvedPath& path) {
  return volume_of(path.drive)->remove(path.inside) == fat::Status::ok ? 0 : -1;
}

int image_rename(const ResolvedPath& from, const ResolvedPath& to) {
  return volume_of(from.drive)->rename(from.inside, to.inside) == fat::Status::ok ? 0 : -1;
}

int image_mkdir(const ResolvedPath& path) {
  return volume_of(path.drive)->make_directory(path.inside) == fat::Status::ok ? 0 : -1;
}

// The FAT's own units where DOS can count them: sectors of 512 bytes and
// at most 65535 clusters; a larger volume (FAT32) is counted in clusters
// of up to 64 sectors and at most 65535 of them, as DOS reports it.
void image_disk_free(fat::Volume& volume, DosDiskFree* result) {
  constexpr uint64_t sector = 512;
  constexpr uint64_t max_clusters = 65535;
  fat::SpaceInfo space = volume.free_space();
  uint64_t cluster_bytes = static_cast<uint64_t>(space.bytes_per_sector) * space.sectors_per_cluster;
  uint64_t total = space.total_clusters * cluster_bytes;
  uint64_t free = space.free_clusters * cluster_bytes;
  uint64_t sectors = cluster_bytes / sector;
  if (sectors == 0) sectors = 1;
  while (sectors < 64 && total / (sector * sectors) > max_clusters) sectors *= 2;
  auto clusters = [&](uint64_t bytes) {
    uint64_t count = bytes / (sector * sectors);
    return static_cast<unsigned>(count > max_clusters ? max_clusters : count);
  };
  result->bytes_per_sector = static_cast<unsigned>(sector);
  result->sectors_per_cluster = static_cast<unsigned>(sectors);
  result->available_clusters = clusters(free);
  result->total_clusters = clusters(total);
}

}  // namespace dos
