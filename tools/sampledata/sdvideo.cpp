// Sample video: a three-second clip for the menus' video box, made of generated pictures (a
// sweeping band over a slow colour ramp) with a sound track (a soft chord under a tone that
// rises as the band sweeps), written by our own MPEG-1 writer as one program stream.
#include <cmath>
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
  constexpr int kRate = 22050;
  std::vector<int16_t> sound(static_cast<size_t>(kRate) * kFrames / kFps);
  double sweep = 0.0;
  for (size_t i = 0; i < sound.size(); ++i) {
    const double t = static_cast<double>(i) / kRate, length = static_cast<double>(kFrames) / kFps;
    const double fade = std::fmin(1.0, std::fmin(t / 0.3, (length - t) / 0.5));
    sweep += 6.2831853 * (300.0 + 500.0 * t / length) / kRate;  // follows the band across
    const double chord = std::sin(6.2831853 * 110.0 * t) + 0.6 * std::sin(6.2831853 * 165.0 * t);
    sound[i] = static_cast<int16_t>(std::lround(fade * (3500.0 * chord + 2500.0 * std::sin(sweep))));
  }
  std::vector<uint8_t> clip;
  if (!plvideoEncodeWithSound(frames, kW, kH, kFps, PlVideoSound{sound.data(), sound.size(), kRate}, &clip)) return 1;
  return sdWriteFile(outDir + "/video/intro.mpg", clip.data(), clip.size());
}

SdRegister reg("video", makeVideo);

}  // namespace
