// Moving a host file to another name of the same DOS drive. A drive's
// folders may lie on two host file systems (a mount inside the drive's
// folder), where the host cannot rename; DOS always renames within a
// drive, so the file is then copied, synced, renamed into place and its
// source removed.
#pragma once
#include <string>

namespace dos {

enum class MoveKind {
  keep_target,     // fails when the target name exists (DOS rename)
  replace_target,  // takes the place of an existing file in one step
};

// 0 on success, -1 on failure with errno set; on failure the target is as
// it was. The directories are not synced here.
int move_host_file(const std::string& from, const std::string& to, MoveKind kind);

}  // namespace dos
