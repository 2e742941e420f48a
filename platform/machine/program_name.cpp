#include "program_name.h"

#include <cerrno>
#include <cstdlib>

namespace machine {

const char* program_name() {
#if defined(__GLIBC__)
  return program_invocation_short_name;
#else
  return getprogname();
#endif
}

}  // namespace machine
