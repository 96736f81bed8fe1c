// Stand-in factory until the TrueType font object lands: no face can be made yet.
#include "engine/qvfonts/qvfont.h"

int32_t TTFontCreate(IFont** out, const LOGFONT*) {
  if (out) *out = nullptr;
  return QVFONT_FAIL;
}
