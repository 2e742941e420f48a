// The name the program was started by, for the messages it prints on the
// host's standard error before (or instead of) its screen.
#pragma once

namespace machine {

const char* program_name();

}  // namespace machine
