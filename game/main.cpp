// The program entry: the command line is joined into one line, as the system hands it over.
#include <string>

#include "game/general/apiinit.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return WinMain(nullptr, nullptr, line.c_str(), 1);
}
