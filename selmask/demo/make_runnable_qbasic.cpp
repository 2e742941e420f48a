// Writes a stand-in for the editor's QBASIC.EXE that DOS can run: a small
// MZ program, 8086 code assembled here by hand, whose data segment holds
// the editor's File Open strings with the mask "*.TXT". It writes that
// mask text (up to its first NUL, at most five characters) to the file
// its command line names, MASK.OUT when it names none, and exits with
// status 0, or 1 when the file cannot be written.
//
// The code reaches its data through two far references that the DOS
// loader fixes through the relocation table: the segment the code loads
// into DS and ES, and the segment word of a far pointer to the mask. A
// wrong relocation table or load image gives a wrong file or none.
// "TXT" is nowhere in the file but in the mask.
//
// usage: make_runnable_qbasic OUTPUT
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "write_stand_in.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put_word(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value);
  bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void add_word(Bytes& bytes, uint16_t value) {
  bytes.push_back(0);
  bytes.push_back(0);
  put_word(bytes, bytes.size() - 2, value);
}

// Machine code with labels for the short jumps, which are resolved once
// every label is known.
struct Code {
  Bytes bytes;
  std::map<std::string, size_t> labels;
  std::vector<std::pair<size_t, std::string>> short_jumps;  // displacement byte, target

  void emit(std::initializer_list<uint8_t> op) { bytes.insert(bytes.end(), op); }
  // An instruction followed by a 16-bit immediate or address.
  void emit_word(std::initializer_list<uint8_t> op, uint16_t word) {
    emit(op);
    add_word(bytes, word);
  }
  void label(const std::string& name) { labels[name] = bytes.size(); }
  void jump(uint8_t opcode, const std::string& target) {
    emit({opcode, 0});
    short_jumps.emplace_back(bytes.size() - 1, target);
  }
  void resolve() {
    for (const auto& [at, target] : short_jumps)
      bytes[at] = static_cast<uint8_t>(static_cast<int>(labels.at(target)) - static_cast<int>(at + 1));
  }
};

constexpr uint8_t jmp_short = 0xEB, je_short = 0x74, jne_short = 0x75, jc_short = 0x72;

size_t paragraphs(size_t size) { return (size + 15) / 16; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_runnable_qbasic OUTPUT\n");
    return 2;
  }

  // The data segment: the editor's strings, the far pointer to the mask,
  // and the buffer for the output file's name (a DOS command tail is at
  // most 127 characters).
  Bytes data;
  auto add_text = [&data](const char* text) {
    size_t at = data.size();
    data.insert(data.end(), text, text + std::strlen(text) + 1);
    return static_cast<uint16_t>(at);
  };
  add_text("MS-DOS QBasic runnable stand-in for the selmask tests");
  add_text("Open...");
  add_text("File Name:");
  const uint16_t mask = add_text("*.TXT");
  add_text("Files");
  add_text("Dirs/Drives");
  const uint16_t mask_pointer = static_cast<uint16_t>(data.size());
  add_word(data, mask);
  add_word(data, 0);  // the data segment's paragraph, set below and relocated
  constexpr size_t mask_limit = 5;
  const uint16_t file_name = add_text("MASK.OUT");
  data.resize(file_name + 128, 0);

  // The code, at the start of the load image (CS:0000). At entry DS and ES
  // hold the program segment prefix, whose command tail is at 0081h and
  // ends with a CR.
  Code code;
  code.emit({0xFC});                           // cld
  code.emit_word({0xB8}, 0);                   // mov ax, DATA (relocated)
  const size_t data_segment_word = code.bytes.size() - 2;
  code.emit({0x8E, 0xC0});                     // mov es, ax
  code.emit_word({0xBE}, 0x0081);              // mov si, 0081h
  code.emit_word({0xBF}, file_name);           // mov di, file_name
  code.label("skip");
  code.emit({0xAC});                           // lodsb
  code.emit({0x3C, ' '});                      // cmp al, ' '
  code.jump(je_short, "skip");
  code.label("copy");
  code.emit({0x3C, '\r'});                     // cmp al, CR
  code.jump(je_short, "copied");
  code.emit({0x3C, ' '});                      // cmp al, ' '
  code.jump(je_short, "copied");
  code.emit({0xAA});                           // stosb
  code.emit({0xAC});                           // lodsb
  code.jump(jmp_short, "copy");
  code.label("copied");
  // A name given is ended with a NUL; with none, MASK.OUT stays.
  code.emit_word({0x81, 0xFF}, file_name);     // cmp di, file_name
  code.jump(je_short, "named");
  code.emit({0xB0, 0x00});                     // mov al, 0
  code.emit({0xAA});                           // stosb
  code.label("named");
  code.emit({0x06, 0x1F});                     // push es; pop ds: DS = DATA
  code.emit({0xB4, 0x3C});                     // mov ah, 3Ch: create the file
  code.emit({0x31, 0xC9});                     // xor cx, cx: normal attributes
  code.emit_word({0xBA}, file_name);           // mov dx, file_name
  code.emit({0xCD, 0x21});                     // int 21h
  code.jump(jc_short, "failed");
  code.emit({0x89, 0xC3});                     // mov bx, ax: the handle
  // The mask's length: up to its NUL, or the whole five characters.
  code.emit_word({0xC4, 0x3E}, mask_pointer);  // les di, [mask_pointer]
  code.emit_word({0xB9}, mask_limit);          // mov cx, 5
  code.emit({0x30, 0xC0});                     // xor al, al
  code.emit({0xF2, 0xAE});                     // repne scasb
  code.jump(jne_short, "measured");
  code.emit({0x4F});                           // dec di: the NUL is not written
  code.label("measured");
  code.emit_word({0x81, 0xEF}, mask);          // sub di, mask
  code.emit({0x89, 0xF9});                     // mov cx, di
  code.emit_word({0xC5, 0x16}, mask_pointer);  // lds dx, [mask_pointer]
  code.emit({0xB4, 0x40});                     // mov ah, 40h: write
  code.emit({0xCD, 0x21});                     // int 21h
  code.jump(jc_short, "failed");
  code.emit({0x39, 0xC8});                     // cmp ax, cx
  code.jump(jne_short, "failed");
  code.emit({0xB4, 0x3E});                     // mov ah, 3Eh: close
  code.emit({0xCD, 0x21});                     // int 21h
  code.jump(jc_short, "failed");
  code.emit_word({0xB8}, 0x4C00);              // mov ax, 4C00h: exit 0
  code.emit({0xCD, 0x21});                     // int 21h
  code.label("failed");
  code.emit_word({0xB8}, 0x4C01);              // mov ax, 4C01h: exit 1
  code.emit({0xCD, 0x21});                     // int 21h
  code.resolve();

  // The load image: code, then data from the next paragraph; the stack
  // of 512 bytes after the data is not in the file.
  const uint16_t data_paragraph = static_cast<uint16_t>(paragraphs(code.bytes.size()));
  const uint16_t stack_paragraph = static_cast<uint16_t>(data_paragraph + paragraphs(data.size()));
  constexpr uint16_t stack_bytes = 512;
  put_word(code.bytes, data_segment_word, data_paragraph);
  put_word(data, mask_pointer + 2, data_paragraph);
  Bytes image = code.bytes;
  image.resize(data_paragraph * 16, 0);
  image.insert(image.end(), data.begin(), data.end());
  image.resize(stack_paragraph * 16, 0);

  // The relocation table: (offset, segment) of each word the loader adds
  // the load segment to.
  const uint16_t relocations[][2] = {
      {static_cast<uint16_t>(data_segment_word), 0},
      {static_cast<uint16_t>(mask_pointer + 2), data_paragraph},
  };
  constexpr uint16_t table_at = 0x1C;
  const size_t header_size = paragraphs(table_at + sizeof relocations) * 16;
  const size_t file_size = header_size + image.size();

  Bytes file(header_size, 0);
  file[0] = 'M';
  file[1] = 'Z';
  put_word(file, 0x02, static_cast<uint16_t>(file_size % 512));          // bytes on the last page
  put_word(file, 0x04, static_cast<uint16_t>((file_size + 511) / 512));  // pages
  put_word(file, 0x06, static_cast<uint16_t>(std::size(relocations)));
  put_word(file, 0x08, static_cast<uint16_t>(header_size / 16));
  put_word(file, 0x0A, stack_bytes / 16);  // paragraphs needed beyond the image
  put_word(file, 0x0C, stack_bytes / 16);  // and wanted: no more
  put_word(file, 0x0E, stack_paragraph);   // SS, relative to the image
  put_word(file, 0x10, stack_bytes);       // SP
  put_word(file, 0x14, 0);                 // IP
  put_word(file, 0x16, 0);                 // CS, relative to the image
  put_word(file, 0x18, table_at);
  for (size_t i = 0; i < std::size(relocations); ++i) {
    put_word(file, table_at + 4 * i, relocations[i][0]);
    put_word(file, table_at + 4 * i + 2, relocations[i][1]);
  }
  file.insert(file.end(), image.begin(), image.end());

  const std::string text(file.begin(), file.end());
  const size_t first = text.find("TXT");
  if (first == std::string::npos || text.find("TXT", first + 1) != std::string::npos) {
    std::fprintf(stderr, "make_runnable_qbasic: the file must hold exactly one \"TXT\"\n");
    return 1;
  }

  return write_stand_in(argv[1], file);
}
