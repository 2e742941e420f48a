#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include "host_threads.h"

namespace host {

// A new thread starts with its creator's signal mask: every signal but
// the faults is blocked while it is made, and the creator's mask comes
// back after. A fault in the helper (a bad address, a bad instruction)
// is delivered to the helper itself, and blocked it would take the
// default action without the handler that puts the terminal back.
std::thread start_helper_thread(std::function<void()> work) {
  sigset_t all, previous;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&all, fault);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&previous};
  return std::thread(std::move(work));
}

int usable_processors() {
#ifdef __linux__
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return CPU_COUNT(&cpus);
#endif
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace host
