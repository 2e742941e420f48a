#include <windows.h>

#include <bitset>

#include "host_threads.h"

namespace host {

// Windows delivers no signals to threads: a console's Ctrl-C handler runs
// in a thread of its own.
std::thread start_helper_thread(std::function<void()> work) { return std::thread(std::move(work)); }

int usable_processors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  return static_cast<int>(std::bitset<sizeof process * 8>(process).count());
}

}  // namespace host
