// Fuzz target: arbitrary bytes as an animation script and, after the first 0x01 byte, its sound
// list; the animation is then started on a small hierarchy, stepped and shown at set frames. Bad
// script text is fatal by design: the fatal hook throws, the harness closes the script and frees
// every animation with the pools.
#include <cstring>

#include "fuzz/hmf/hobj_fuzz.h"

namespace {
std::string g_dir;
uint32_t findSound(const char* name) { return name[0] ? 1u : 0u; }
uint32_t soundFreq(uint32_t) { return 22050; }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = hobjfuzz::setUp("fuzz_hanim");
  SetHAnimSoundBank(&findSound, &soundFreq);
  const char hmf[] =
      "ComponentShape c cube.bmf\n[BeginObject]\nIdentifier base\nComponentShape c\n[EndObject]\n"
      "[BeginObject]\nIdentifier arm\nParent base\nComponentShape c\n[EndObject]\n"
      "[BeginObject]\nIdentifier leg\nParent base\nComponentShape c\n[EndObject]\n";
  if (!fuzzWriteFile(g_dir + "/hmf/body.hmf", hmf, sizeof hmf - 1)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (fuzzLongestScriptLine(data, size) > static_cast<size_t>(PMAX_LINE_LENGTH - 1)) return 0;
  const auto* split = static_cast<const uint8_t*>(memchr(data, 1, size));
  const size_t aniSize = split ? static_cast<size_t>(split - data) : size;
  if (!fuzzWriteFile(g_dir + "/hmf/x.ani", data, aniSize)) return 0;
  std::remove((g_dir + "/hmf/x.ans").c_str());
  if (split && !fuzzWriteFile(g_dir + "/hmf/x.ans", split + 1, size - aniSize - 1)) return 0;
  hobjfuzz::startPools();
  try {
    HOBJ* h = CreateHOBJ("body", 0, 0, 0, 1);
    HANIM* def = LoadHAnim("x");
    for (int mode = 0; mode < 3; ++mode) {
      HANIM* a = StartHAnim(h, nullptr, def, mode, nullptr, 0, 0, 0);
      SetHAnimFrame(a, 1 << 20);
      SetHAnimFrame(a, -3);
      for (int i = 0; i < 6; ++i) UpdateHAnims(i * 7);
    }
    FreeHOBJ(h);
  } catch (const FuzzFatal&) {
    hanimAbandonLoadForRecovery();
    hobjAbandonLoadForRecovery();
    qvFatalRecover();
  }
  hobjfuzz::stopPools();
  return 0;
}
