// The exit hook, in front of the machine's exit (the linker's --wrap, set
// in platform/CMakeLists.txt): a test that runs a program in its own
// process gets the program's end back, for instance as an exception.
#include <functional>
#include <utility>

#include "machine.h"
#include "test_hooks.h"

[[noreturn]] void real_exit(int status) __asm__("__real__ZN7machine4exitEi");
[[noreturn]] void hooked_exit(int status) __asm__("__wrap__ZN7machine4exitEi");

namespace {
std::function<void(int)> g_exit_hook;
}  // namespace

namespace machine {
void set_exit_hook(std::function<void(int)> hook) { g_exit_hook = std::move(hook); }
}  // namespace machine

void hooked_exit(int status) {
  if (g_exit_hook) {
    machine::finish(status);
    std::function<void(int)> hook = g_exit_hook;
    hook(status);
  }
  real_exit(status);
}
