// The mask patch: streams the unpatched editor file (QBASIC.BAK once it
// exists, QBASIC.EXE before) block by block into the work file QBASIC.MOD
// in the current directory, with every "TXT" overwritten by the mask, then
// keeps the unpatched file as QBASIC.BAK and puts the work file in place
// as QBASIC.EXE. Every outcome ends the program.
#include <cstdio>
#include <cstring>

#include "block_scan.h"
#include "dialogs.h"
#include "dos.h"
#include "kit.h"
#include "pklite.h"
#include "selmask.h"

namespace {

constexpr int16_t block_size = 2048;
const char work_name[] = "QBASIC.MOD";

const char write_error_text[] = "An error occured while outputing updated 'QBASIC.EXE'";
const char not_original_text[] =
    "Not origional version of 'QBASIC.EXE'\n\nYou will have to reinstall 'QBASIC.EXE'\n"
    "from your Dos disks first.";

// Overwrites the run that starts at run_start with the three mask bytes.
void put_mask(uint8_t* block, int run_start, const char* mask, bool* replaced) {
  std::memcpy(block + run_start, mask, 3);
  *replaced = true;
}

// The source is read in pieces of many blocks into one buffer, where the
// blocks are patched as they lie, and the patched bytes go to the work
// file in pieces of about the same size: the disk sees a few large reads
// and writes per megabyte and no block is copied on the way. When a piece
// runs out, what was patched goes out up to the last whole write unit
// (64 KiB) of the file; the rest, and the bytes of a block not yet whole,
// move to just before the piece's place, and the next piece is read
// behind them. So every read is of a whole piece at a whole piece's place
// in the file, every write but the last of whole units at whole units'
// places, and neither goes through a stream's own buffer. The keyboard is
// polled once per block.
// A large work file is written behind the pass (the DOS layer's helper
// thread takes a quarter megabyte at a time), so reading and patching one
// piece goes on while the one before is written: with pieces the size of
// the helper's, neither waits long for the other and the pass costs about
// what the kernel's own copy of the file does; a slow disk still shows the
// bar move piece by piece.
constexpr int32_t piece_size = 128 * block_size;
constexpr int32_t write_unit = 32 * block_size;
constexpr int32_t kept_room = write_unit;  // before the piece: the bytes kept
static_assert(piece_size % write_unit == 0, "a piece is whole write units");
alignas(4096) uint8_t stream[kept_room + piece_size];

// Hands the patched bytes from..to of the buffer to the work file.
// The bytes kept from the piece before come out with the next piece, so
// what is due can pass a piece's size: it goes in writes of at most one
// piece, as a slow disk then still shows the bar move.
bool put_out(DosFile* work, int32_t from, int32_t to) {
  while (from < to) {
    size_t count = static_cast<size_t>(to - from < piece_size ? to - from : piece_size);
    size_t put = dos_fwrite(stream + from, 1, count, work);
    if (put != count || dos_ferror(work)) return false;
    from += static_cast<int32_t>(count);
  }
  return true;
}

// Where the pass reads: an open file, or bytes in memory (an editor file
// unpacked). The first bytes read are kept, to tell a packed program.
struct PassSource {
  DosFile* file;
  const uint8_t* bytes;
  size_t length;
  size_t pos;
};

constexpr size_t head_room = 32;
uint8_t source_head[head_room];
size_t source_head_length = 0;

size_t read_source(PassSource* source, uint8_t* to, size_t count) {
  if (source->file != nullptr) return dos_fread(to, 1, count, source->file);
  size_t got = source->length - source->pos < count ? source->length - source->pos : count;
  std::memcpy(to, source->bytes + source->pos, got);
  source->pos += got;
  return got;
}

bool source_failed(PassSource* source) {
  return source->file != nullptr && dos_ferror(source->file) != 0;
}

// The pass ends with result once the patched bytes are out.
PassResult finish(DosFile* work, int32_t from, int32_t to, PassResult result) {
  return put_out(work, from, to) ? result : pass_write_error;
}

// The hooks of the interactive pass.
int64_t progress_total = 0;

bool poll_for_escape() { return poll_escape(); }

// The value last drawn: drawing the same value again would change no
// cell, and the pass moves a percent only every hundredth of the file.
int16_t progress_shown = -1;

void show_progress(int64_t written) {
  int16_t value = percent_done(static_cast<uint64_t>(written),
                               static_cast<uint64_t>(progress_total));
  if (value == progress_shown) return;
  progress_shown = value;
  progress_update(0, value, nullptr);
}

// The mode-2 box on top of whatever is open; it ends the program.
[[noreturn]] void exit_with(const char* text) {
  message_box(2, text, 1);
  exit_program();
}

[[noreturn]] void exit_with_path(const char* format_lead, const char* path) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s'%s'", format_lead, path);
  exit_with(text);
}

// A work file that does not hold the whole source is never kept. Its
// name goes while the file is still open, and so still locked: once
// closed, the name could already be another run's work file.
void discard_work(DosFile* work) {
  dos_remove(work_name);
  dos_fclose(work);
}

[[noreturn]] void fail_pass(DosFile* source, DosFile* work, const char* text) {
  if (source != nullptr) dos_fclose(source);
  discard_work(work);
  exit_with(text);
}

// Ctrl-Break during the pass ends the program at once and keeps the
// partial work file: the blocks done, which wait in the pass's buffer,
// go out to it and it is closed before the exit.
DosFile* pass_work = nullptr;
// The patched bytes of the buffer not yet written.
int32_t pass_pending_from = 0;
int32_t pass_pending_to = 0;

void on_break_in_pass() {
  if (pass_work != nullptr) {
    put_out(pass_work, pass_pending_from, pass_pending_to);
    dos_fclose(pass_work);
    pass_work = nullptr;
  }
  on_break();
}

}  // namespace

void split_path(const char* path, PathParts* parts) {
  parts->drive[0] = parts->dir[0] = parts->name[0] = parts->ext[0] = '\0';
  size_t length = strnlen(path, path_room - 1);
  const char* p = path;
  const char* end = path + length;
  if (length >= 2 && path[1] == ':') {
    parts->drive[0] = path[0];
    parts->drive[1] = ':';
    parts->drive[2] = '\0';
    p += 2;
  }
  const char* last_separator = nullptr;
  for (const char* q = p; q < end; ++q)
    if (*q == '\\' || *q == '/') last_separator = q;
  const char* base = p;
  if (last_separator != nullptr) {
    size_t dir_length = static_cast<size_t>(last_separator + 1 - p);
    std::memcpy(parts->dir, p, dir_length);
    parts->dir[dir_length] = '\0';
    base = last_separator + 1;
  }
  const char* dot = nullptr;
  for (const char* q = base; q < end; ++q)
    if (*q == '.') dot = q;
  const char* name_end = dot != nullptr ? dot : end;
  std::memcpy(parts->name, base, static_cast<size_t>(name_end - base));
  parts->name[name_end - base] = '\0';
  std::memcpy(parts->ext, name_end, static_cast<size_t>(end - name_end));
  parts->ext[end - name_end] = '\0';
}

namespace {

PassResult run_pass(PassSource* source, DosFile* work, const char* mask, bool (*after_read)(),
                    void (*after_write)(int64_t written), PassCounts* counts) {
  counts->written = 0;
  source_head_length = 0;
  counts->replaced = false;
  int32_t first = kept_room;   // first byte in the buffer not yet written
  int32_t next = kept_room;    // first byte of the next block; those before are patched
  int32_t filled = kept_room;  // end of the bytes in the buffer
  bool source_over = false;    // a read came back short: the end, or an error
  for (;;) {
    // A block and its look-ahead must be in the buffer, unless the source
    // has no more: the patched bytes go out, the rest is kept.
    if (!source_over && filled - next < block_size + 2) {
      // The piece was read whole, so its end, and every multiple of a
      // unit in the buffer, is a unit's place in the file.
      int32_t out_to = next / write_unit * write_unit;
      if (!put_out(work, first, out_to)) return pass_write_error;
      int32_t kept = filled - out_to;
      std::memmove(stream + kept_room - kept, stream + out_to, static_cast<size_t>(kept));
      first = kept_room - kept;
      next += first - out_to;
      size_t got = read_source(source, stream + kept_room, piece_size);
      if (source_head_length == 0) {
        source_head_length = got < head_room ? got : head_room;
        std::memcpy(source_head, stream + kept_room, source_head_length);
      }
      filled = kept_room + static_cast<int32_t>(got);
      if (got < static_cast<size_t>(piece_size)) source_over = true;
    }
    // Blocks are cut from the buffer as they were read one by one: a short
    // block is the end of the source only when no error stopped it. What
    // was patched before the pass stops still goes to the work file.
    int16_t length = static_cast<int16_t>(filled - next < block_size ? filled - next : block_size);
    if (length < block_size && source_failed(source))
      return finish(work, first, next, pass_read_error);
    if (length == 0) return finish(work, first, next, pass_done);
    pass_pending_from = first;  // what a Ctrl-Break in the poll writes out
    pass_pending_to = next;
    if (after_read != nullptr && after_read()) return finish(work, first, next, pass_interrupted);

    uint8_t* block = stream + next;
    int run_start = 0;
    DetectorState state = scan_block(block, length, mask, &run_start, &counts->replaced);
    // A full block may end inside a run: finish it with the next one or
    // two bytes, which are written with this block and not scanned again;
    // the last, short block gets no look-ahead.
    int16_t taken = length;
    if (length == block_size && state != Idle) {
      int16_t wanted = state == SawT ? 2 : 1;
      int32_t left = filled - next - block_size;
      int16_t extra = static_cast<int16_t>(left < wanted ? left : wanted);
      if (state == SawT && extra == 2 && block[block_size] == 'X' && block[block_size + 1] == 'T')
        put_mask(block, run_start, mask, &counts->replaced);
      if (state == SawTX && extra == 1 && block[block_size] == 'T')
        put_mask(block, run_start, mask, &counts->replaced);
      taken = static_cast<int16_t>(length + extra);
      if (extra < wanted && source_failed(source))
        return finish(work, first, next, pass_read_error);
    }

    next += taken;
    counts->written += taken;
    if (after_write != nullptr) after_write(counts->written);
  }
}

// The editor compressed with PKLITE holds its mask in the compressed
// data, where the three bytes of "TXT" need not stand together. Such a
// source is unpacked in memory, and the pass runs again over the program
// itself. The packed file is read whole into room for twice the longest
// program an unpacking gives (its literals take nine bits each at worst);
// a larger file is not unpacked.
uint8_t packed[2 * pklite_output_room];
uint8_t unpacked[pklite_output_room];

// Reads the source again, whole, and unpacks it: 1 when unpacked (with
// *length its length), 0 when it is no program this can unpack, -1 when
// reading failed.
int unpack_source(const char* path, size_t* length) {
  PkliteInfo info;
  if (!pklite_identify(source_head, source_head_length, &info)) return 0;
  DosFile* file = dos_fopen(path, "rb");
  if (file == nullptr) return -1;
  size_t got = dos_fread(packed, 1, sizeof packed, file);
  bool failed = dos_ferror(file) != 0;
  dos_fclose(file);
  if (failed) return -1;
  if (got == sizeof packed) return 0;
  return pklite_unpack(packed, got, unpacked, sizeof unpacked, length, &info) == unpack_done;
}

// One pass from source (an open file, closed on failure) into work, with
// the progress over total bytes; every failure ends the program. On
// return the work file is on the disk, whole.
void pass_into(PassSource* source, DosFile* work, int64_t total, const char* read_error_text,
               PassCounts* counts) {
  progress_total = total;
  progress_shown = -1;
  pass_work = work;
  dos_set_break_handler(on_break_in_pass);
  PassResult result = run_pass(source, work, new_mask, poll_for_escape, show_progress, counts);
  dos_set_break_handler(on_break);
  pass_work = nullptr;
  switch (result) {
    case pass_interrupted:
      if (source->file != nullptr) dos_fclose(source->file);
      discard_work(work);
      progress_finish(nullptr);
      message_box(1, "'QBASIC.EXE' processing interrupted, not modified.", 1);
      kit_close_all_windows();
      exit_program();
    case pass_read_error:
      fail_pass(source->file, work, read_error_text);
    case pass_write_error:
      fail_pass(source->file, work, write_error_text);
    case pass_done:
      break;
  }
  if (dos_fcommit(work) != 0) fail_pass(source->file, work, write_error_text);
  if (counts->written != total || dos_filelength(work) != total)
    fail_pass(source->file, work, read_error_text);
}

}  // namespace

PassResult patch_pass(DosFile* source, DosFile* work, const char* mask,
                      bool (*after_read)(), void (*after_write)(int64_t written),
                      PassCounts* counts) {
  PassSource from = {source, nullptr, 0, 0};
  return run_pass(&from, work, mask, after_read, after_write, counts);
}

void patch_qbasic() {
  PathParts parts;
  split_path(qbasic_path, &parts);
  char backup_path[3 * path_room + 8];
  std::snprintf(backup_path, sizeof backup_path, "%s%s%s.BAK", parts.drive, parts.dir,
                parts.name);

  close_exploding_window();  // " Locating 'QBASIC.EXE' "
  progress_open(" Updating 'QBASIC.EXE' ", 1);

  const char* source_path = qbasic_path;
  bool from_backup = false;
  if (dos_exists(backup_path)) {
    source_path = backup_path;
    from_backup = true;
  }

  DosFile* source = dos_fopen(source_path, "rb");
  if (source == nullptr) {
    char text[1024];
    std::snprintf(text, sizeof text, "\nUnable to open '%s'\a\n", source_path);
    exit_with(text);
  }
  char read_error_text[1024];
  std::snprintf(read_error_text, sizeof read_error_text, "An error occured while reading '%s'",
                source_path);
  int64_t source_length = dos_filelength(source);
  if (source_length < 0) {
    dos_fclose(source);
    exit_with(read_error_text);
  }
  // The work file is created before anything else on disk is touched; if
  // that fails, the run ends as after any other write failure.
  // Also when another run is writing its own QBASIC.MOD: that one is left
  // alone, and this run changes nothing.
  DosFile* work = dos_create_work_file(work_name, "wb");
  if (work == nullptr) {
    dos_fclose(source);
    exit_with(write_error_text);
  }
  // The patched editor may be read and run by whoever could the original.
  if (dos_copy_permissions(source, work) != 0) fail_pass(source, work, write_error_text);

  PassCounts counts;
  PassSource from_file = {source, nullptr, 0, 0};
  pass_into(&from_file, work, source_length, read_error_text, &counts);

  // No "TXT" in the file: a PKLITE-packed editor is unpacked and patched,
  // and the unpacked program becomes QBASIC.EXE; QBASIC.BAK stays the
  // packed file. The source stays open until its name is checked below.
  if (!counts.replaced) {
    discard_work(work);
    size_t length = 0;
    int unpacked_result = unpack_source(source_path, &length);
    if (unpacked_result < 0) exit_with(read_error_text);
    if (unpacked_result == 0) exit_with(not_original_text);
    work = dos_create_work_file(work_name, "wb");
    if (work == nullptr) exit_with(write_error_text);
    PassSource from_memory = {nullptr, unpacked, length, 0};
    pass_into(&from_memory, work, static_cast<int64_t>(length), read_error_text, &counts);
    if (!counts.replaced) {
      discard_work(work);
      exit_with(not_original_text);
    }
  }

  // Another program may have put another file under the source's name
  // during the pass: that file must neither become QBASIC.BAK nor be
  // replaced, so nothing is renamed unless the name still holds the file
  // that was read.
  bool source_in_place = dos_names_open_file(source_path, source) == 1;
  dos_fclose(source);

  // The work file stays open, and so locked against another run, until it
  // has taken its place.
  char target[3 * path_room + 8];
  if (from_backup) {
    std::snprintf(target, sizeof target, "%s%s%s.EXE", parts.drive, parts.dir, parts.name);
    if (!source_in_place) {
      dos_fclose(work);
      exit_with_path("Unable to rename the updated file.\n\n", target);
    }
  } else {
    if (!source_in_place || dos_rename(qbasic_path, backup_path) != 0) {
      dos_fclose(work);
      exit_with_path("Unable to rename the updated file.\n\n", qbasic_path);
    }
    std::snprintf(target, sizeof target, "%s", qbasic_path);
  }
  // The old QBASIC.EXE goes and the work file takes its name in one step.
  if (dos_replace(work, target) != 0) {
    // The editor is put back as it was, and the work file goes.
    if (!from_backup) dos_rename(backup_path, qbasic_path);
    discard_work(work);
    exit_with_path("Unable to rename the updated file.\n\n", target);
  }
  // Committed before it took its place; a close that fails (the new
  // name could not be synced, or the host lost data at the close) means
  // the patched editor is not surely on the disk. It has its name
  // already, and the unpatched one is QBASIC.BAK.
  if (dos_fclose(work) != 0) exit_with(write_error_text);

  progress_finish(nullptr);
  message_box(1, "'QBASIC.EXE' successfully updated.", 1);
  kit_close_all_windows();
  exit_program();
}
