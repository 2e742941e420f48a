#include <pthread.h>
#include <signal.h>

#include "host_threads.h"

namespace host {

// A new thread starts with its creator's signal mask: every signal is
// blocked while it is made, and the creator's mask comes back after.
std::thread start_helper_thread(std::function<void()> work) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&previous};
  return std::thread(std::move(work));
}

}  // namespace host
