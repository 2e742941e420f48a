#include "host_threads.h"

namespace host {

// Windows delivers no signals to threads: a console's Ctrl-C handler runs
// in a thread of its own.
std::thread start_helper_thread(std::function<void()> work) { return std::thread(std::move(work)); }

}  // namespace host
