// Directory entries: existence, delete, rename and make directory, with
// the rules of DOS rather than those of the host.
#include "dos.h"
#include "dos_drives.h"
#include "dos_work_files.h"
#include "host_files.h"
#include "image_drive.h"


bool dos_exists(const char* path) {
  if (path == nullptr) return false;
  dos::ResolvedPath resolved;
  return dos::resolve_path(path, dos::NameUse::lookup, resolved) && resolved.found;
}

int dos_remove(const char* path) {
  if (path == nullptr) return -1;
  dos::ResolvedPath resolved;
  if (!dos::resolve_path(path, dos::NameUse::lookup, resolved) || !resolved.found) return -1;
  if (!resolved.inside.empty()) return dos::image_remove(resolved);
  // Files only; a link is removed itself, whatever it names.
  if (!host::is_symbolic_link(resolved.host) && host::entry_kind(resolved.host) == host::EntryKind::directory)
    return -1;
  if (!host::remove_file(resolved.host)) return -1;
  dos::note_vacated(resolved);
  dos::sync_parent_directory(resolved.host);
  return 0;
}

int dos_rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return -1;
  dos::ResolvedPath source, target;
  if (!dos::resolve_path(from, dos::NameUse::lookup, source) || !source.found) return -1;
  if (!dos::resolve_path(to, dos::NameUse::create, target)) return -1;
  // The host would move between drives and replace the target; DOS does
  // neither.
  if (source.drive != target.drive) return -1;
  dos::keep_vacated_name(target);
  if (target.found) return -1;
  if (source.parts.empty()) return -1;  // the root itself
  if (!source.inside.empty()) return dos::image_rename(source, target);
  if (!host::move_file(source.host, target.host, false, &dos_work_files::copy_watch)) return -1;
  dos::note_vacated(source);
  // A work file renamed to QBASIC.EXE runs as one created under that name.
  dos::make_program_executable(target.dos, target.host);
  dos::sync_parent_directory(target.host);
  dos::sync_parent_directory(source.host);
  return 0;
}

int dos_mkdir(const char* path) {
  if (path == nullptr) return -1;
  dos::ResolvedPath resolved;
  if (!dos::resolve_path(path, dos::NameUse::create, resolved) || resolved.found) return -1;
  // A drive's root is never made: one that is missing is a floppy drive
  // with no disk in it, where nothing is written.
  if (resolved.parts.empty()) return -1;
  if (!resolved.inside.empty()) return dos::image_mkdir(resolved);
  if (!host::make_directory(resolved.host)) return -1;
  dos::sync_parent_directory(resolved.host);
  return 0;
}
