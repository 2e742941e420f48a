// DOS names the run vacated keep their host names (dos_drives.h).
#include "dos_drives.h"
#include "host_files.h"

namespace dos {

void note_vacated(const ResolvedPath& source) {
  if (source.inside.empty()) state().vacated[source.dos] = source.host;
}

void keep_vacated_name(ResolvedPath& target) {
  if (!target.found || !target.inside.empty() || target.parts.empty()) return;
  const auto& vacated = state().vacated;
  auto it = vacated.find(target.dos);
  if (it == vacated.end() || it->second == target.host) return;
  target.host = it->second;
  target.parts.back() = host::split_path(target.host).names.back();
  host::FileIdentity ignored;
  target.found = host::path_identity(target.host, &ignored);
}

}  // namespace dos
