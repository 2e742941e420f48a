// The start of a program's machine, the first call of its entry: the
// settings are checked, and the display the machine shows is chosen. It
// sits above the backends, which sit above the machine, so that the
// machine's code never calls up into them.
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "dos.h"
#include "dos_settings.h"

std::unique_ptr<Backend> make_chosen_backend() {
  const char* kind = std::getenv("DOS_SCREEN");
  const bool headless = kind != nullptr && std::strcmp(kind, "headless") == 0;
  return headless ? make_headless_backend() : make_terminal_backend();
}

void dos_check_settings() {
  dos::check_settings();
  machine::use_backend_maker(make_chosen_backend);
}
