// What a display backend does for the machine: show the screen buffer,
// bring typed keys into the keyboard buffer, take time, make sounds, and
// put the user's terminal back at the end.
#pragma once
#include <cstdint>
#include <string>

class ScreenBuffer;
class KeyboardBuffer;

class Backend {
 public:
  virtual ~Backend() = default;

  // The adapter this backend shows: 3 colour or 7 monochrome, and rows.
  virtual int video_mode() const = 0;
  virtual int rows() const = 0;

  // The program asks whether a key is waiting: bring in what has been
  // typed, without waiting. The screen may be shown (rate-limited).
  virtual void poll_keys(KeyboardBuffer& keys, const ScreenBuffer& screen) = 0;
  // The program waits for a key: show the screen (at most about 60 times a
  // second), then wait until at least one key is in the buffer. A backend that can never get one more key
  // ends the program (headless: status 124).
  virtual void wait_for_key(KeyboardBuffer& keys, const ScreenBuffer& screen) = 0;
  // A pause (and a tone, which takes its time as one): show the screen,
  // then let the time pass. A terminal ends it at once when a key is in
  // the keyboard buffer; a headless run keeps it exactly, in virtual time.
  virtual void delay(unsigned milliseconds, const ScreenBuffer& screen) = 0;
  virtual void tone(unsigned hertz, unsigned milliseconds, const ScreenBuffer& screen) = 0;
  virtual void bell(const ScreenBuffer& screen) = 0;
  virtual uint64_t now_ms() const = 0;

  // The program ends with status: last picture, terminal put back.
  virtual void shutdown(int status, const ScreenBuffer& screen) = 0;
};

#include <memory>
// The two backends. The terminal one refuses a terminal smaller than 80 by
// 25 (message on standard error, status 1) before drawing anything.
std::unique_ptr<Backend> make_terminal_backend();
std::unique_ptr<Backend> make_headless_backend();
// The one of them that DOS_SCREEN asks for: headless, or the terminal.
std::unique_ptr<Backend> make_chosen_backend();

namespace machine {
// The backends live above the machine, which only calls the maker it is
// given: the program's start gives it (dos_check_settings), and so do the
// tests' switches. The machine's first use before that is a fault.
using BackendMaker = std::unique_ptr<Backend> (*)();
void use_backend_maker(BackendMaker maker);
}  // namespace machine
