#include "file_backing.h"
#include "host_files.h"

HostFileBacking::~HostFileBacking() { close(); }

long long HostFileBacking::read(void* buffer, size_t count) { return host::read_file(fd_, buffer, count); }

bool HostFileBacking::write(const void* bytes, size_t count) { return host::write_file(fd_, bytes, count); }

bool HostFileBacking::length(int64_t* size) { return host::file_size(fd_, size); }

bool HostFileBacking::commit() { return host::sync_file(fd_); }

bool HostFileBacking::close() {
  bool closed = fd_ < 0 || host::close_file(fd_);
  fd_ = -1;
  return closed;
}
