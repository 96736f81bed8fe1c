// Sample player options: "Torvane.cfg" with the game's defaults, one line without a line end.
#include <string>

#include "tools/sampledata/sampledata.h"

namespace {

int makeOptions(const std::string&, const std::string& outDir) {
  // Control set, the five flag bits, effect and music volume, player name, detail, view, steering.
  const std::string line = "control1 1 1 1 1 1 100.000000 127.000000 PLAYER1 3 0 0.000000";
  return sdWriteFile(outDir + "/torvane.cfg", line.data(), line.size());
}

SdRegister reg("options", makeOptions);

}  // namespace
