// The in-game texts: 78 slots, each the current language's translation of its English text or
// the English text itself.
#include <cstdio>

#include "engine/qvio/xlt.h"
#include "game/general/controls.h"

namespace {
// The slot texts in slot order; the unknown-name text is Russian in every language's source.
const char* const kEnglish[GT_COUNT] = {
    "PAUSED", "RESUME RACE", "RESUME TIMETRIAL", "RESUME DEMO", "RESUME REPLAY", "RESTART TIMETRIAL",
    "RESTART RACE", "RESTART REPLAY", "OPTIONS", "ABORT RACE", "ABORT TIMETRIAL", "ABORT DEMO", "ABORT REPLAY",
    "ARE YOU SURE ?", "YES", "NO", "RACE COMPLETE", "VIEW REPLAY", "RETURN TO MENU", "LAP RECORD", "LAP COMPLETE",
    "FASTEST LAP", "\xCD\xC5\xC8\xC7\xC2\xC5\xD1\xD2\xCD\xCE", "LAPS", "POS", "TOTAL TIME", "BEST LAP", "LAP TIME",
    "LAST LAP", "CHECKPOINT", "WAITING FOR :", "DRIVER", "POS", "TIME", "REPLAY COMPLETE", "RACE OPTIONS",
    "PREVIEW TRACK", "START RACE", "START TIMETRIAL", "CONTINUE", "1.", "2.", "3.", "4.", "5.", "6.", "7.", "8.",
    "AXIS", "BUTTON", "JOY", "LEFT", "RIGHT", "UP", "DOWN", "MIDDLE", "MOUSE", "POV", "ESC", "BACK SPACE", "TAB",
    "RETURN", "CONTROL", "LEFT SHIFT", "RIGHT SHIFT", "SPACE", "CAPS_LOCK", "NUM_LOCK", "SCROLL_LOCK", "ENTER",
    "DELETE", "END", "HOME", "INSERT", "PAGE DOWN", "PAGE UP", "BACKSLASH", "IN USE",
};

// A slot holds at most this many characters; longer translations are cut.
constexpr int kSlotSize = 128;
char g_texts[GT_COUNT][kSlotSize];
}  // namespace

void InitGameTexts(const char* language) {
  // Texts set again (a new language) start from a system without tables.
  parFreeTranslations();
  parInitTranslations();
  if (language && language[0]) {
    parLoadTranslations(language, language);
    parSetLanguage(language);
  }
  for (int i = 0; i < GT_COUNT; ++i) {
    uint32_t length = 0;
    const char* t = parTranslate(kEnglish[i], 0, &length);
    if (t) snprintf(g_texts[i], kSlotSize, "%.*s", static_cast<int>(length < kSlotSize ? length : kSlotSize - 1), t);
    else snprintf(g_texts[i], kSlotSize, "%s", kEnglish[i]);
  }
}

const char* GetGameText(int slot) {
  if (slot < 0 || slot >= GT_COUNT) return "";
  // Before the texts are set, the English ones stand.
  return g_texts[slot][0] ? g_texts[slot] : kEnglish[slot];
}

const char* GetGameTextEnglish(int slot) { return slot < 0 || slot >= GT_COUNT ? "" : kEnglish[slot]; }
