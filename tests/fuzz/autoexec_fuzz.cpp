// The AUTOEXEC.BAT backup and rewrite over any old file and any
// destination. The input's first line is the destination (at most the 127
// characters the installer keeps), the rest is the old file. Both passes
// run on real streams of drive C, without a screen. Whatever the bytes:
//  - the backup is the old file, byte for byte;
//  - the new file holds the old file's lines in order, each with its bytes
//    (a line ends at LF, CR LF or a lone CR; the first Ctrl-Z ends the
//    text) and a CR LF, but for a last line without a line end, plus at
//    most one added PATH line ("PATH d", "PATH d;%PATH%" or
//    "@PATH d;%PATH%") that stands on a line of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "autoexec_update.h"
#include "dos.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t destination_limit = 127;

fs::path drive_c;

// The lines of an old file as the rewrite must see them, and whether the
// last one had a line end.
struct Lines {
  std::vector<std::string> lines;
  bool last_ended = true;
};

Lines split_lines(const std::string& old_file) {
  Lines out;
  std::string current;
  bool open = false;  // bytes of a line not yet ended
  for (size_t i = 0; i < old_file.size() && old_file[i] != '\x1a'; ++i) {
    char c = old_file[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < old_file.size() && old_file[i + 1] == '\n') ++i;
      out.lines.push_back(current);
      current.clear();
      open = false;
      continue;
    }
    current += c;
    open = true;
  }
  if (open) {
    out.lines.push_back(current);
    out.last_ended = false;
  }
  return out;
}

// The lines written out with CR LF, the last one without when it had none.
std::string joined(const std::vector<std::string>& lines, bool last_ended) {
  std::string bytes;
  for (size_t i = 0; i < lines.size(); ++i) {
    bytes += lines[i];
    if (i + 1 < lines.size() || last_ended) bytes += "\r\n";
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drive_c = fuzz::use_scratch_drive_c();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t line_end = input.find('\n');
  std::string first = input.substr(0, line_end);
  const std::string old_file = line_end == std::string::npos ? "" : input.substr(line_end + 1);

  // A destination is one line of text: bytes that end a C string, a line
  // or a DOS text file cannot be part of it.
  std::string destination;
  for (char c : first) {
    if (c == '\0' || c == '\r' || c == '\n' || c == '\x1a') continue;
    if (destination.size() < destination_limit) destination += c;
  }

  fuzz::write_file(drive_c / "OLD.BAT", old_file);
  DosFile* old_stream = dos_fopen("C:\\OLD.BAT", "rb");
  DosFile* backup = dos_fopen("C:\\BACKUP.TMP", "wb");
  if (!old_stream || !backup) fuzz::finding("the streams of drive C cannot be opened");
  int16_t copied = copy_autoexec_backup(old_stream, backup);
  dos_fclose(old_stream);
  if (copied != rewrite_done || dos_fclose(backup) != 0)
    fuzz::finding("the backup failed on a healthy drive: " + std::to_string(copied));
  const std::string backup_bytes = fuzz::read_file(drive_c / "BACKUP.TMP");
  if (backup_bytes != old_file)
    fuzz::finding("backup " + fuzz::quoted(backup_bytes) + " is not the old file " +
                  fuzz::quoted(old_file));

  old_stream = dos_fopen("C:\\OLD.BAT", "rb");
  DosFile* work = dos_fopen("C:\\WORK.TMP", "w");
  if (!old_stream || !work) fuzz::finding("the streams of drive C cannot be opened");
  int16_t result = rewrite_autoexec_lines(old_stream, work, destination.c_str(),
                                          static_cast<uint32_t>(old_file.size()), 0);
  dos_fclose(old_stream);
  if (result != rewrite_done || dos_fclose(work) != 0)
    fuzz::finding("the rewrite failed on a healthy drive: " + std::to_string(result));
  const std::string work_bytes = fuzz::read_file(drive_c / "WORK.TMP");

  const Lines old = split_lines(old_file);
  const std::string plain = joined(old.lines, old.last_ended);
  if (work_bytes == plain) return 0;
  // Otherwise one PATH line was added before line `at` (or after the
  // last), on a line of its own: every line before it has its CR LF.
  const std::string added[] = {"PATH " + destination, "PATH " + destination + ";%PATH%",
                               "@PATH " + destination + ";%PATH%"};
  const size_t count = old.lines.size();
  size_t prefix = 0;  // the bytes of the lines before `at` in plain
  for (size_t at = 0; at <= count; ++at) {
    const std::string before =
        at < count ? plain.substr(0, prefix) : old.last_ended ? plain : plain + "\r\n";
    const std::string after = at < count ? plain.substr(prefix) : "";
    for (const std::string& line : added)
      if (work_bytes == before + line + "\r\n" + after) return 0;
    if (at + 1 < count) {
      prefix += old.lines[at].size() + 2;
      if (work_bytes.compare(0, prefix, plain, 0, prefix) != 0) break;  // no later place fits
    }
  }
  fuzz::finding("the new file " + fuzz::quoted(work_bytes) + " is not the old file " +
                fuzz::quoted(old_file) + " in lines with at most one PATH line added");
}
