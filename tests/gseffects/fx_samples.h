// Test support: what the sample builder adds to the effect scripts of data/fxdata (the wave shapes
// of the morph, the flame quad, the plain materials), so that a test can start the library on the
// sample scripts copied from the source tree.
#pragma once
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvmodels/fvffile.h"

namespace fxtest {

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Into data (which holds bmf/): the two wave models and the flame mesh; the four materials are
// made in the running material system (its shutdown frees them).
inline void putEffectMediaSamples(const std::string& data) {
  for (int k = 0; k < 2; ++k) {
    FVFMODEL m{};
    m.sphere[3] = 100.0f;
    FVFSECTION s{};
    s.fvf = 0x012;
    s.vertexSize = 24;
    s.vertexCount = 3;
    for (int i = 0; i < 3; ++i) {
      const float v[6] = {static_cast<float>(i), static_cast<float>(k), 0, 0, 0, -1};
      s.vertices.insert(s.vertices.end(), reinterpret_cast<const uint8_t*>(v), reinterpret_cast<const uint8_t*>(v + 6));
    }
    s.entries.push_back(FVFENTRY{0, nullptr, {0, 0, 0, 100}, 0, 3, 3, {0, 1, 2}});
    m.sections.push_back(std::move(s));
    m.materialNames = {"flag"};
    writeBytes(data + "/bmf/wave" + std::to_string(k) + ".fvf", fvfWrite(&m));
  }
  BMF b = bmfBuildStart("flame");
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&b, lo, hi);
  bmfBuildFinish(&b);
  writeBytes(data + "/bmf/flame.bmf", bmfWrite(&b));
  // With the sparks', debris' and flashes' materials, which the sample scripts load as well.
  for (const char* name : {"flag", "flame", "smoke", "smoketrail", "spark", "gravel", "fade"}) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    qvmatCreate(&d, &m);
  }
}

}  // namespace fxtest
