// The program's command line in code page 437, as DOS passes it.
#include <string>
#include <vector>

#include "dos.h"
#include "dos_host_names.h"
#include "host_files.h"

void dos_command_line(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (const std::string& argument : host::arguments(*argc, *argv)) texts.push_back(dos::dos_text(argument));
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = pointers.data();
}
