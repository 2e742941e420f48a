// A program that reaches into the machine, as dialogs once did to empty
// the keyboard buffer. Built like a program (linked with the dialogs), it
// must not compile: only the platform's include/ headers are public.
#include "keyboard.h"
#include "machine.h"

int main() {
  machine::keyboard().clear();
  return 0;
}
