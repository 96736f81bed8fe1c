// The zone boxes of trk2's camera and collision layers. (The ground materials the tiles name are
// the ground generator's.)
#include <string>
#include <vector>

#include "engine/qvmodels/bmffile.h"
#include "tools/sampledata/sampledata.h"

namespace {

// Zone boxes in whole units around their layer positions: the camera zones are long slabs across
// the start straight; the shadow box is a tunnel-shaped block over the straight's far end, the
// light box a cube beside the grid.
const struct {
  const char* file;
  COLBOXFILEBOX box;
} kBoxes[] = {
    {"box/zone1.box", {{-2000, -200, -600}, {2000, 1500, 600}}},
    {"box/zone2.box", {{-2000, -200, -600}, {2000, 1500, 600}}},
    {"box/zone3.box", {{-2000, -200, -600}, {2000, 1500, 600}}},
    {"box/tunnel.box", {{-600, -100, -1500}, {600, 700, 1500}}},
    {"box/lamp.box", {{-400, -100, -400}, {400, 700, 400}}},
};

int makeTracks(const std::string&, const std::string& outDir) {
  for (const auto& b : kBoxes) {
    const std::vector<uint8_t> bytes = colboxWrite({b.box});
    if (sdWriteFile(outDir + "/" + b.file, bytes.data(), bytes.size()) != 0) return 1;
  }
  return 0;
}

SdRegister g_register("track", &makeTracks);

}  // namespace
