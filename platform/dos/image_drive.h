// DOS drives on FAT disk images: DOS_DRIVE_X naming an image file
// ("disk.img", "disk.img:2" for a partition) instead of a folder. The
// image is opened and locked when the drive map is read, and every DOS
// service on the drive goes to its fat::Volume. A path on such a drive
// resolves to the path inside the volume; no host path lies inside it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fat {
class OpenImages;
class Volume;
}
struct DosDiskFree;

namespace dos {

struct ResolvedPath;

// Whether a drive setting names an image file rather than a folder: the
// value, or the value without its ":N" suffix, is a regular file.
bool names_image(const char* value);

// Opens and locks the image a drive setting names, or takes it from the
// images the drive map has open already (another partition of it). Empty
// on success, else why it cannot serve, in words that name the variable.
std::string open_image_drive(const char* variable, const char* value, fat::OpenImages& images,
                             std::shared_ptr<fat::Volume>* volume);

// Fills out for names below the root of an image drive: the names upper
// case, as FAT stores them, the path inside the volume, and whether it
// exists.
void resolve_on_image(fat::Volume& volume, const std::vector<std::string>& names,
                      ResolvedPath& out);
bool image_is_directory(const ResolvedPath& path);

int image_remove(const ResolvedPath& path);
int image_rename(const ResolvedPath& from, const ResolvedPath& to);
int image_mkdir(const ResolvedPath& path);
void image_disk_free(fat::Volume& volume, DosDiskFree* result);

}  // namespace dos
