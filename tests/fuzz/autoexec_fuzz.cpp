// The AUTOEXEC.BAT rewrite over any old file and any destination. The
// input's first line is the destination (at most the 127 characters the
// installer keeps), the rest is the old file. The rewrite runs on real
// streams of drive C, without a screen. Whatever the bytes:
//  - the backup is the old file as DOS reads a text file (carriage returns
//    dropped, the input ends at Ctrl-Z), each line end written as CR LF;
//  - the new file holds the old lines, in order and whole, plus at most one
//    added PATH line ("PATH d", "PATH d;%PATH%" or "@PATH d;%PATH%"), and
//    when nothing was added it is byte for byte the backup.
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

// The lines of a text without carriage returns, split at '\n'; a last line
// without a line end counts as a line.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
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

  // What DOS reads from the old file, as the backup must hold it.
  std::string text;
  for (char c : old_file) {
    if (c == '\x1a') break;
    if (c != '\r') text += c;
  }
  std::string expected_backup;
  for (char c : text) {
    if (c == '\n') expected_backup += '\r';
    expected_backup += c;
  }

  fuzz::write_file(drive_c / "OLD.BAT", old_file);
  DosFile* old_stream = dos_fopen("C:\\OLD.BAT", "r");
  DosFile* work = dos_fopen("C:\\WORK.TMP", "w");
  DosFile* backup = dos_fopen("C:\\BACKUP.TMP", "w");
  if (!old_stream || !work || !backup) fuzz::finding("the streams of drive C cannot be opened");
  int16_t result = rewrite_autoexec_lines(old_stream, work, backup, destination.c_str(),
                                          static_cast<uint32_t>(old_file.size()), 0);
  dos_fclose(old_stream);
  int work_closed = dos_fclose(work);
  int backup_closed = dos_fclose(backup);
  if (result != rewrite_done || work_closed != 0 || backup_closed != 0)
    fuzz::finding("the rewrite failed on a healthy drive: " + std::to_string(result));

  const std::string backup_bytes = fuzz::read_file(drive_c / "BACKUP.TMP");
  if (backup_bytes != expected_backup)
    fuzz::finding("backup " + fuzz::quoted(backup_bytes) + " is not the text-mode copy " +
                  fuzz::quoted(expected_backup));

  const std::string work_bytes = fuzz::read_file(drive_c / "WORK.TMP");
  // Every line end of the new file is CR LF, and nothing else holds a CR.
  std::string work_text;
  for (size_t i = 0; i < work_bytes.size(); ++i) {
    if (work_bytes[i] == '\r') {
      if (i + 1 >= work_bytes.size() || work_bytes[i + 1] != '\n')
        fuzz::finding("a CR without LF in the new file " + fuzz::quoted(work_bytes));
      continue;
    }
    work_text += work_bytes[i];
  }

  const std::vector<std::string> old_lines = split_lines(text);
  const std::vector<std::string> new_lines = split_lines(work_text);
  if (new_lines == old_lines) {
    if (work_bytes != backup_bytes)
      fuzz::finding("nothing added, yet the new file " + fuzz::quoted(work_bytes) +
                    " differs from the old one " + fuzz::quoted(backup_bytes));
    return 0;
  }
  if (new_lines.size() != old_lines.size() + 1)
    fuzz::finding("the new file " + fuzz::quoted(work_bytes) + " is not the old one " +
                  fuzz::quoted(backup_bytes) + " plus one line");
  const std::string added[] = {"PATH " + destination, "PATH " + destination + ";%PATH%",
                               "@PATH " + destination + ";%PATH%"};
  // The first line where the two differ is the added one (or an equal
  // line next to it, which gives the same list once removed).
  size_t at = 0;
  while (at < old_lines.size() && new_lines[at] == old_lines[at]) ++at;
  std::vector<std::string> without = new_lines;
  without.erase(without.begin() + static_cast<std::ptrdiff_t>(at));
  bool known = false;
  for (const std::string& line : added) known = known || new_lines[at] == line;
  if (without != old_lines || !known)
    fuzz::finding("the new file " + fuzz::quoted(work_bytes) + " is not the old one " +
                  fuzz::quoted(backup_bytes) + " plus one PATH line");
  // An added last line ends with its own line end.
  if (at + 1 == new_lines.size() && work_text.back() != '\n')
    fuzz::finding("the new file " + fuzz::quoted(work_bytes) + " does not end with a line end");
  return 0;
}
