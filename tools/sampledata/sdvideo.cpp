// Sample video: a three-second clip for the menus' video box, made of generated pictures (a
// sweeping band over a slow colour ramp) and written by our own MPEG-1 writer.
#include <vector>

#include "platform/video/plvideo.h"
#include "tools/sampledata/sampledata.h"

namespace {

int makeVideo(const std::string&, const std::string& outDir) {
  constexpr int kW = 320, kH = 240, kFps = 25, kFrames = 75;
  std::vector<std::vector<uint8_t>> frames(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    frames[i].resize(static_cast<size_t>(kW) * kH * 4);
    const int band = i * kW / kFrames;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        uint8_t* p = &frames[i][(static_cast<size_t>(y) * kW + x) * 4];
        const bool inBand = x >= band && x < band + 24;
        p[0] = static_cast<uint8_t>(inBand ? 240 : 40 + y * 120 / kH);
        p[1] = static_cast<uint8_t>(inBand ? 240 : 30 + i * 2);
        p[2] = static_cast<uint8_t>(inBand ? 240 : 60 + x * 150 / kW);
        p[3] = 255;
      }
  }
  std::vector<uint8_t> clip;
  if (!plvideoEncode(frames, kW, kH, kFps, &clip)) return 1;
  return sdWriteFile(outDir + "/video/intro.mpg", clip.data(), clip.size());
}

SdRegister reg("video", makeVideo);

}  // namespace
