// The shared dialogs under any keys, in both programs' variants, on a
// headless machine. Input: a scenario byte (which dialog, which program),
// a parameter byte, a length byte and that many bytes of text (the message
// box's text), then the keys, two bytes each, as BIOS codes typed ahead.
// The installer's information dialog runs whole too, on drives C: and D:
// (and floppies A: and B: when the parameter says so).
// The run ends when the dialog returns, when the program ends (a box of
// mode 2, a quit, a break) or when the keys run out (status 124); the exit
// is a throw that is caught here. Whatever the keys:
//  - nothing crashes and no buffer is overrun (each field edits a buffer
//    exactly as large as its caller's);
//  - the field's text is never longer than its width - 1;
//  - the program ends only with status 0 or, keys used up, 124;
//  - a dialog that closes its window leaves the screen as it found it;
//  - the information dialog returns only with a destination that exists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bios.h"
#include "dialogs.h"
#include "dos.h"
#include "fuzz_support.h"
#include "install.h"
#include "keyboard.h"
#include "keys.h"
#include "kit.h"
#include "machine.h"
#include "screen.h"
#include "test_hooks.h"
#include "testing.h"

namespace fs = std::filesystem;

namespace {

struct ProgramEnded {
  int status;
};

enum Scenario {
  field,        // input_field with its caller's geometry, or a width of the input
  two_choices,  // the installer's choose_one_of_two
  question,     // message_box mode 0
  information,  // message_box mode 1
  exit_box,     // message_box mode 2
  help,         // show_help
  installation, // the installer's whole information dialog
  scenario_count
};

void use_selmask() {
  dialog_settings = DialogSettings{};
  dialog_settings.installer = false;
  // selmask's own exit and break handler end the program at once.
  dialog_settings.normal_exit = [] { dos_exit(0); };
  dialog_settings.quit = confirm_quit;
  dos_set_break_handler([] { dos_exit(0); });
}

void use_installer() {
  dialog_settings = DialogSettings{};
  use_installer_dialogs();
  kit_hotkey(key::alt_x, abort_installation);
  kit_hotkey(key::f1, show_help);
  dos_set_break_handler(on_ctrl_break);
}

std::vector<uint8_t> cells() {
  const ScreenBuffer& s = machine::screen();
  return std::vector<uint8_t>(s.bytes(), s.bytes() + s.byte_count());
}

void screen_kept(const std::vector<uint8_t>& before, const char* what) {
  if (cells() != before) fuzz::finding(std::string(what) + " did not put the screen back");
}

// The edit buffer, exactly size bytes on the heap, so that a write past
// its end is caught; checked for its length however the run ends.
struct FieldBuffer {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
  int16_t width = 0;
  void check() const {
    if (!bytes) return;
    size_t length = strnlen(bytes.get(), size);
    if (length == size) fuzz::finding("the field's text is not ended within its buffer");
    if (static_cast<long>(length) > width - 1)
      fuzz::finding("the field holds " + std::to_string(length) + " characters, width " +
                    std::to_string(width));
  }
};

FieldBuffer buffer;

void run_field(bool installer, uint8_t parameter, const std::vector<uint8_t>& before) {
  const char* label;
  int16_t row, col;
  if (installer) {
    if (!open_exploding_window(6, 8, 14, 73, 1, 112, 112)) fatal_exit(1);
    label = "Enter drive and pathname to install to : ";
    row = 3;
    col = 3;
  } else {
    if (!open_exploding_window(9, 15, 13, 61, 1, 112, 112)) fatal_exit(1);
    label = "Enter New File Extension Mask Value  ";
    row = 1;
    col = 2;
  }
  add_window_shadow();
  if (parameter == 0) {
    // The callers' own buffers: selmask's four-byte mask starting as "*",
    // the installer's destination of 128 with the default directory.
    buffer.size = installer ? sizeof InstallSettings.destination : 4;
    buffer.width = installer ? 18 : 4;
    buffer.bytes = std::make_unique<char[]>(buffer.size);
    std::strcpy(buffer.bytes.get(), installer ? "C:\\KESTOR" : "*");
  } else {
    // Any width, on a buffer of exactly that many bytes, from empty.
    buffer.width = static_cast<int16_t>(parameter % 64 + 1);
    buffer.size = static_cast<size_t>(buffer.width);
    buffer.bytes = std::make_unique<char[]>(buffer.size);
    buffer.bytes[0] = '\0';
    label = "";
  }
  int depth = exploding_depth();
  int16_t result = input_field(label, buffer.bytes.get(), row, col, buffer.width, 0);
  buffer.check();
  if (result != 1 && result != -1) fuzz::finding("input_field gave " + std::to_string(result));
  if (result == 1 && exploding_depth() != depth)
    fuzz::finding("Enter did not leave the caller's window open");
  // The installer's field implodes its dialog on Esc.
  if (result == -1 && installer) screen_kept(before, "Esc in the field");
}

fs::path drive_c, drive_d, floppy_a, floppy_b;

// FUZZ_VERBOSE set: each run says how it ended, for reading a finding or
// checking what a seed reaches.
bool verbose = false;

// The drives for the information dialog: C: emptied of what an earlier
// run created, floppies mapped or not, and the free space of C: and D:
// plenty or too little for the files.
void set_drives(uint8_t parameter) {
  std::error_code ignored;
  for (const fs::path& drive : {drive_c, drive_d})
    for (const auto& entry : fs::directory_iterator(drive, ignored)) fs::remove_all(entry, ignored);
  if (parameter & 1) {
    setenv("DOS_DRIVE_A", floppy_a.c_str(), 1);
    setenv("DOS_DRIVE_B", floppy_b.c_str(), 1);
  } else {
    unsetenv("DOS_DRIVE_A");
    unsetenv("DOS_DRIVE_B");
  }
  const char* free_bytes = parameter & 2 ? "1024" : "104857600";
  setenv("DOS_DISK_FREE_C", free_bytes, 1);
  setenv("DOS_DISK_FREE_D", free_bytes, 1);
}

void run_installation(const std::vector<uint8_t>& before) {
  InstallSettings = InstallSettingsRecord{};
  ask_install_settings();
  const char* destination = InstallSettings.destination;
  const size_t room = sizeof InstallSettings.destination;
  if (strnlen(destination, room) == room)
    fuzz::finding("the destination is not ended within its buffer");
  if (!dos_exists(destination))
    fuzz::finding("the dialog returned with the destination " + fuzz::quoted(destination) +
                  ", which does not exist");
  screen_kept(before, "the information dialog");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  verbose = std::getenv("FUZZ_VERBOSE") != nullptr;
  setenv("DOS_SCREEN", "headless", 1);
  for (const char* name : {"DOS_KEYS", "DOS_SCREEN_LOG", "DOS_SCREEN_LOG_FRAMES",
                           "DOS_SCREEN_ROWS", "DOS_SCREEN_MODE"})
    unsetenv(name);
  drive_c = fuzz::scratch_dir("c");
  drive_d = fuzz::scratch_dir("d");
  floppy_a = fuzz::scratch_dir("a");
  floppy_b = fuzz::scratch_dir("b");
  setenv("DOS_DRIVE_C", drive_c.c_str(), 1);
  setenv("DOS_DRIVE_D", drive_d.c_str(), 1);
  // Z: (else the host root) on a directory of its own: the host working
  // directory then lies on no drive and the current drive is C:.
  setenv("DOS_DRIVE_Z", fuzz::scratch_dir("z").c_str(), 1);
  machine::set_exit_hook([](int status) { throw ProgramEnded{status}; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int scenario = data[0] % scenario_count;
  const bool installer = scenario == installation || (data[0] / scenario_count) % 2 == 1;
  const uint8_t parameter = data[1];
  const size_t text_length = std::min<size_t>(data[2], size - 3);
  const std::string text(reinterpret_cast<const char*>(data) + 3, text_length);
  const size_t keys_at = 3 + text_length;

  if (scenario == installation) set_drives(parameter);
  machine::reset();
  dialogs_reset();
  buffer = FieldBuffer{};
  kit_video_init();
  if (installer)
    use_installer();
  else
    use_selmask();
  // The installer turns Caps Lock on before its dialog.
  if (scenario == installation && !(parameter & 4))
    bios_set_keyboard_flags(bios_keyboard_flags() | kb_flag_caps_lock);
  // A background of every character and attribute, so that a cell left
  // changed after a window has closed shows.
  ScreenBuffer& screen = machine::screen();
  for (int row = 0; row < screen.rows(); ++row)
    for (int col = 0; col < ScreenBuffer::columns; ++col)
      screen.put(row, col, static_cast<uint8_t>(row * 80 + col),
                 static_cast<uint8_t>(row * 7 + col));
  for (size_t i = keys_at; i + 1 < size; i += 2)
    machine::keyboard().push(static_cast<uint16_t>(data[i] | data[i + 1] << 8));
  const std::vector<uint8_t> before = cells();

  try {
    switch (scenario) {
      case field:
        run_field(installer, parameter, before);
        break;
      case two_choices: {
        if (!open_exploding_window(6, 8, 14, 73, 1, 112, 112)) fatal_exit(1);
        add_window_shadow();
        int16_t value = parameter % 2;
        int16_t result = choose_one_of_two("Install program from: ", "  floppy  ", " hard disk ",
                                           1, 3, &value);
        if (result == -1) screen_kept(before, "Esc in the choice");
        else if (result != 1 || (value != 0 && value != 1))
          fuzz::finding("choose_one_of_two gave " + std::to_string(result) + " value " +
                        std::to_string(value));
        break;
      }
      case question:
      case information:
      case exit_box: {
        const int16_t mode = static_cast<int16_t>(scenario - question);
        int16_t result = message_box(mode, text.c_str(), parameter % 2);
        if (scenario == exit_box) fuzz::finding("a box of mode 2 returned");
        if (result != 0 && result != 1) fuzz::finding("message_box gave " + std::to_string(result));
        screen_kept(before, "the message box");
        break;
      }
      case help:
        show_help();
        screen_kept(before, "the help window");
        break;
      case installation:
        run_installation(before);
        break;
    }
    if (verbose) std::fprintf(stderr, "scenario %d: the dialog returned\n", scenario);
  } catch (const ProgramEnded& ended) {
    if (verbose)
      std::fprintf(stderr, "scenario %d: the program ended with status %d\n", scenario,
                   ended.status);
    buffer.check();
    if (ended.status != 0 && ended.status != 124)
      fuzz::finding("the program ended with status " + std::to_string(ended.status));
  }
  buffer = FieldBuffer{};
  return 0;
}
