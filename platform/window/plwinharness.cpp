// The window layer's harness switches: the quit after N presented frames, the frames to grab, the
// frame log and the scripted keys and clicks, all counted on the presented frames.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/window/plwin.h"
#include "platform/window/plwin_int.h"

namespace {

// Harness switches.
int g_framesPresented = 0;
int g_quitAfter = -1;
std::vector<int> g_grabFrames;
int g_harnessRead = 0;
FILE* g_frameLog = nullptr;  // TORVANE_FRAME_LOG: one line per presented frame, for the benchmarks
// TORVANE_INPUT: keys and clicks given to the window after chosen presented frames, as a player
// would give them: "frame:keyN" taps the key of set-1 scan code N, "frame:clickXxY" the left button
// at that client position; each is pressed after that frame and released after the next.
// "frame:downN" presses key N and holds it until a later "frame:upN" lets it go, so that a run can
// keep the throttle open for a stretch of frames; "frame:holdNxM" does both, M frames apart.
// "frame:tapXxY" is a click shorter than a frame, pressed and released after that same frame.
// "frame:moveXxY" moves the pointer there without a click; "frame:typeTEXT" taps the keys of the
// letters, digits, blanks ('_' in the script) and full stops of TEXT, one every second frame, as
// they lie on the keyboard (what they type is the game's layout's).
enum ScriptedKind { SCRIPT_TAP, SCRIPT_DOWN, SCRIPT_UP, SCRIPT_CLICK, SCRIPT_QUICK_CLICK, SCRIPT_MOVE };
struct ScriptedInput {
  int frame;
  ScriptedKind kind;
  int key;  // set-1 scan code of the key forms
  int x, y;
};
std::vector<ScriptedInput> g_input;

// The key code after a key form's word: 1..0x1FF (extended keys 0x100 + code).
bool parseKeyCode(const char* p, char** end, int* key) {
  const long k = strtol(p, end, 10);
  *key = static_cast<int>(k);
  return *end != p && k > 0 && k < 0x200;
}

// The set-1 scan code of a key by what it shows: a-z, 0-9, '_' for the space bar, '.'; 0 for others.
int scanOfChar(char c) {
  static const char kRows[][11] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int kFirst[] = {0x02, 0x10, 0x1E, 0x2C};
  if (c == '_') return 0x39;
  if (c == '.') return 0x34;
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (int r = 0; r < 4; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == c) return kFirst[r] + i;
  return 0;
}

// Appends the entries of a script to g_input up to the first bad one; 0 when one is bad.
int parseInput(const char* text) {
  static const struct {
    const char* word;
    ScriptedKind kind;
  } kKeyWords[] = {{"key", SCRIPT_TAP}, {"down", SCRIPT_DOWN}, {"up", SCRIPT_UP}};
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    const long frame = strtol(p, &end, 10);
    ScriptedInput in{static_cast<int>(frame), SCRIPT_CLICK, 0, 0, 0};
    bool ok = end != p && *end == ':' && frame >= 0 && frame < 0x7FFFFFFF;
    p = ok ? end + 1 : p;
    bool matched = false;
    for (const auto& w : kKeyWords) {
      const size_t n = strlen(w.word);
      if (!ok || matched || strncmp(p, w.word, n) != 0) continue;
      matched = true;
      in.kind = w.kind;
      ok = parseKeyCode(p + n, &end, &in.key);
    }
    if (ok && !matched && strncmp(p, "hold", 4) == 0) {
      matched = true;
      ok = parseKeyCode(p + 4, &end, &in.key) && *end == 'x';
      const char* q = end + 1;
      const long frames = ok ? strtol(q, &end, 10) : 0;
      ok = ok && end != q && frames > 0 && frames < 1000000;
      if (ok) {
        g_input.push_back(ScriptedInput{in.frame, SCRIPT_DOWN, in.key, 0, 0});
        in = ScriptedInput{in.frame + static_cast<int>(frames), SCRIPT_UP, in.key, 0, 0};
      }
    } else if (ok && !matched && strncmp(p, "type", 4) == 0) {
      matched = true;
      end = const_cast<char*>(p + 4);
      std::vector<ScriptedInput> taps;
      for (; *end && *end != ','; ++end) {
        const int key = scanOfChar(*end);
        ok = ok && key != 0;
        taps.push_back(ScriptedInput{in.frame + 2 * static_cast<int>(taps.size()), SCRIPT_TAP, key, 0, 0});
      }
      ok = ok && !taps.empty();
      if (ok) {
        in = taps.back();
        taps.pop_back();
        g_input.insert(g_input.end(), taps.begin(), taps.end());
      }
    } else if (ok && !matched &&
               (strncmp(p, "click", 5) == 0 || strncmp(p, "move", 4) == 0 || strncmp(p, "tap", 3) == 0)) {
      const size_t word = p[0] == 'c' ? 5 : p[0] == 'm' ? 4 : 3;
      in.kind = word == 5 ? SCRIPT_CLICK : word == 4 ? SCRIPT_MOVE : SCRIPT_QUICK_CLICK;
      const long x = strtol(p + word, &end, 10);
      ok = end != p + word && *end == 'x';
      const char* q = end + 1;
      const long y = ok ? strtol(q, &end, 10) : 0;
      ok = ok && end != q && x >= 0 && y >= 0 && x < 65536 && y < 65536;
      in.x = static_cast<int>(x);
      in.y = static_cast<int>(y);
    } else if (!matched) {
      ok = false;
    }
    if (!ok || (*end && *end != ',')) {
      fprintf(stderr,
              "TORVANE_INPUT='%s' ignored from '%s': entries are FRAME:keyN, FRAME:downN, FRAME:upN, FRAME:holdNxM, "
              "FRAME:clickXxY, FRAME:tapXxY, FRAME:moveXxY or FRAME:typeTEXT, by commas\n",
              text, p);
      return 0;
    }
    g_input.push_back(in);
    p = *end ? end + 1 : end;
  }
  return 1;
}

// Presses what is due after this frame and releases what was pressed after the one before.
void runScriptedInput(int frame) {
  static uint32_t clickTime = 0;
  static int lastX = 0, lastY = 0;  // where the scripted pointer was left
  for (const ScriptedInput& in : g_input) {
    if (in.kind == SCRIPT_DOWN || in.kind == SCRIPT_UP) {
      if (in.frame == frame) plwinInjectKey(static_cast<uint32_t>(in.key), in.kind == SCRIPT_DOWN ? 1 : 0);
      continue;
    }
    if (in.kind == SCRIPT_MOVE) {
      if (in.frame != frame) continue;
      plwinInjectMouseMotion(in.x, in.y, in.x - lastX, in.y - lastY);
      lastX = in.x;
      lastY = in.y;
      continue;
    }
    if (in.kind == SCRIPT_QUICK_CLICK) {
      if (in.frame != frame) continue;
      plwinInjectMouseMotion(in.x, in.y, in.x - lastX, in.y - lastY);
      lastX = in.x;
      lastY = in.y;
      clickTime += 1000;
      plwinInjectMouseButton(0, 1, in.x, in.y, clickTime);
      plwinInjectMouseButton(0, 0, in.x, in.y, clickTime + 20);
      continue;
    }
    const bool press = in.frame == frame, release = in.frame + 1 == frame;
    if (!press && !release) continue;
    if (in.kind == SCRIPT_TAP) {
      plwinInjectKey(static_cast<uint32_t>(in.key), press ? 1 : 0);
    } else {
      // Moved there with the motion too, for the readers of relative movement.
      if (press) plwinInjectMouseMotion(in.x, in.y, in.x - lastX, in.y - lastY);
      lastX = in.x;
      lastY = in.y;
      clickTime += 1000;  // far apart: never a double click
      plwinInjectMouseButton(0, press ? 1 : 0, in.x, in.y, clickTime);
    }
  }
}

}  // namespace

int plwinParseQuitAfter(const char* text) {
  const char* p = text ? text : "";
  // Digits only: a sign, a word or trailing letters would otherwise read as some other count.
  bool digits = *p != 0;
  long long n = 0;
  for (; *p && digits; ++p) {
    if (*p < '0' || *p > '9') digits = false;
    else if (n <= 0x7FFFFFFF) n = n * 10 + (*p - '0');
  }
  if (!digits || n < 1 || n > 0x7FFFFFFF) {
    fprintf(stderr, "TORVANE_QUIT_AFTER='%s' ignored: it takes a frame count of 1 or more\n", text ? text : "");
    return -1;
  }
  return static_cast<int>(n);
}

void plwinReadHarness() {
  if (g_harnessRead) return;
  g_harnessRead = 1;
  if (const char* q = getenv("TORVANE_QUIT_AFTER"); q && *q) g_quitAfter = plwinParseQuitAfter(q);
  if (const char* g = getenv("TORVANE_GRAB"); g && *g) {
    const char* p = g;
    while (*p) {
      char* end = nullptr;
      long v = strtol(p, &end, 10);
      if (end == p) break;
      g_grabFrames.push_back(static_cast<int>(v));
      p = end;
      while (*p == ',' || *p == ' ') ++p;
    }
  }
  if (const char* in = getenv("TORVANE_INPUT"); in && *in) parseInput(in);
  if (const char* f = getenv("TORVANE_FRAME_LOG"); f && *f) {
    g_frameLog = fopen(f, "w");
    if (g_frameLog) setvbuf(g_frameLog, nullptr, _IOLBF, 0);
    else fprintf(stderr, "TORVANE_FRAME_LOG='%s' ignored: it cannot be written\n", f);
  }
}

// The switches are the run's, read once it starts; a layer shut down forgets them with its frame
// count, so that a layer started again reads them anew and counts from its own first frame.
void plwinForgetHarness() {
  g_harnessRead = 0;
  g_framesPresented = 0;
  g_quitAfter = -1;
  g_grabFrames.clear();
  g_input.clear();
  if (g_frameLog) fclose(g_frameLog);
  g_frameLog = nullptr;
}

int plwinFramePresented() {
  plwinReadHarness();
  ++g_framesPresented;
  if (g_frameLog) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(g_frameLog, "%d %lld\n", g_framesPresented,
            static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000);
  }
  if (!g_input.empty()) runScriptedInput(g_framesPresented);
  if (g_quitAfter >= 0 && g_framesPresented == g_quitAfter) plwinPostQuitMessage(0);
  for (int f : g_grabFrames) {
    if (f == g_framesPresented) return 1;
  }
  return 0;
}

int plwinFramesPresented() { return g_framesPresented; }

int plwinSetScriptedInput(const char* text) {
  plwinReadHarness();
  g_input.clear();
  return text && *text ? parseInput(text) : 1;
}
