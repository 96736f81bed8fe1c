// Fuzz target: arbitrary bytes as the data folder's font file "fuzz.ttf" (the file system's names
// are lower case), opened by the font objects for the face "Fuzz" at a small plain size and at a
// larger bold italic one (emboldened and slanted when the face has neither); each font measures
// and lays out a text over every glyph and is released.
// The system's faces are hidden from font matching, so that a file the font layer refuses gives a
// font that draws nothing instead of another face.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvfonts/qvfont.h"
#include "engine/qvio/qvfs.h"
#include "fuzz/support/fuzz_support.h"

namespace {
std::string g_dir;
std::string g_text;

void useFont(int height, int weight, int italic) {
  LOGFONT d{};
  d.height = height;
  d.weight = weight;
  d.italic = static_cast<uint8_t>(italic);
  snprintf(d.faceName, sizeof d.faceName, "%s", "Fuzz");
  IFont* f = nullptr;
  if (TTFontCreate(&f, &d) != QVFONT_OK || !f) abort();
  FONTRECT r{};
  f->GetTextRect(g_text.c_str(), &r);
  if (r.right < 0) abort();
  int32_t v = 0;
  f->GetLineHeight(&v);
  f->GetBaseline(&v);
  f->GetAscent(&v);
  f->SetSpacing(-3);
  f->DrawText(5, 7, g_text.c_str());
  if (f->Release() != 0) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qvSetTraceLevel(-1);
  g_dir = fuzzMakeDataDir("fuzz_ttfont");
  // A configuration without font folders: matching finds no face.
  if (!fuzzWriteText(g_dir + "/fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n")) abort();
  setenv("FONTCONFIG_FILE", (g_dir + "/fonts.conf").c_str(), 1);
  qvfsInit("");
  // Every byte of the game's code page once, tabs and pairs for kerning included.
  for (int c = 1; c < 256; ++c) g_text += static_cast<char>(c);
  g_text += "AVAWTo\tLTYa";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzWriteFile(g_dir + "/fuzz.ttf", data, size)) return 0;
  useFont(-12, 400, 0);
  useFont(-31, 700, 1);
  return 0;
}
