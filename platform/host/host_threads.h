// Threads of the host that do work beside the program's own thread.
#pragma once
#include <functional>
#include <thread>

namespace host {

// Starts a thread for work beside the program, which takes none of the
// process's signals: they stay with the program's own thread, whose waits
// for a key they must wake (a signal taken by the helper would leave
// them asleep). Throws std::system_error when the host has no thread to
// give.
std::thread start_helper_thread(std::function<void()> work);

// How many processors the process may run on (its affinity mask): with
// one, a helper thread can only take turns with the program's own.
int usable_processors();

}  // namespace host
