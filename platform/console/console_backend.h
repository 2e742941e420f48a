// The console backend on a console already taken over: for the program,
// through make_terminal_backend, and for the tests that watch the console
// it uses.
#pragma once
#include <memory>

#include "backend.h"
#include "console_screen.h"

std::unique_ptr<Backend> make_console_backend(std::unique_ptr<ConsoleScreen> console);
