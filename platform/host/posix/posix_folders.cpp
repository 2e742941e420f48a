// Folder entries on POSIX: kinds, listings, removal, renames, syncs of a
// folder, execute bits, free space and file identity.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host_files.h"

namespace host {

EntryKind entry_kind(const std::string& path, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::missing;
    if (why != nullptr) *why = std::strerror(errno);
    return EntryKind::unknown;
  }
  if (S_ISREG(st.st_mode)) return EntryKind::regular;
  if (S_ISDIR(st.st_mode)) return EntryKind::directory;
  return EntryKind::other;
}

bool is_symbolic_link(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool path_identity(const std::string& path, FileIdentity* identity) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

std::optional<std::string> entry_name(const std::string& dir, const std::string& name) {
  struct stat st;
  if (lstat(join_path(dir, {name}).c_str(), &st) != 0) return std::nullopt;
  return name;
}

bool list_directory(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return false;
  while (dirent* entry = readdir(listing)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  closedir(listing);
  return true;
}

bool remove_file(const std::string& path) { return unlink(path.c_str()) == 0; }

bool make_directory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

// RENAME_NOREPLACE closes the gap between the caller's check and the
// rename; where the file system lacks it, a hard link (which also refuses
// an existing name) followed by an unlink does the same for files, and a
// plain rename serves directories.
bool rename_no_replace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  struct stat st;
  if (lstat(from.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return std::rename(from.c_str(), to.c_str()) == 0;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  if (unlink(from.c_str()) != 0) {
    unlink(to.c_str());
    return false;
  }
  return true;
}

bool rename_replacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool sync_parent_directory(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // EINVAL: the file system keeps no folder to sync.
  bool synced = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return synced;
}

void make_executable(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0)
    chmod(path.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2));
}

bool disk_space(const std::string& path, uint64_t* total_bytes, uint64_t* free_bytes) {
  struct statvfs fs;
  if (statvfs(path.c_str(), &fs) != 0) return false;
  uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  *total_bytes = static_cast<uint64_t>(fs.f_blocks) * unit;
  *free_bytes = static_cast<uint64_t>(fs.f_bavail) * unit;
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace host
