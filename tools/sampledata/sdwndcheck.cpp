// A check of the sample set's window scripts: every gadget that shows a text (a caption, an input
// field, a list with captioned items) names its font, for a gadget without one draws no text at
// all; and every caption in words is a "$$$$" key that each language's table translates, so that
// a language switch reaches every screen. The builder stops on the first script that breaks a
// rule, naming it and the line.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdxlt.h"

namespace fs = std::filesystem;

namespace {

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// The words of a script line up to its comment, quoted strings as one word.
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == ';') break;
    if (c <= ' ' || c == ',') {
      ++i;
      continue;
    }
    std::string w;
    if (c == '"') {
      const size_t end = line.find('"', i + 1);
      w = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      i = end == std::string::npos ? line.size() : end + 1;
      words.push_back(w.empty() ? std::string(" ") : w);
      continue;
    }
    while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ' && line[i] != ',' && line[i] != ';') w += line[i++];
    words.push_back(w);
  }
  return words;
}

struct BLOCK {
  std::string type, name;
  int line = 0;
  bool showsText = false, hasFont = false;
};

const char* const kOpeners[] = {"WINDOW", "BUTTON", "TEXT", "SLIDER", "BITLIST", "INPUT", "USERBOX", "3DBOX", "VIDEOBOX"};

// Empty when a drawn caption is translated into every language, else the breach. Captions
// without a small letter (key words of the car editor, numbers, times, the game's name) are
// the same in every language.
std::string checkCaption(const std::string& caption) {
  if (caption.rfind("$$$$", 0) == 0) {
    const std::string english = caption.substr(4);
    for (int l = 0; l < kSdLanguages; ++l)
      if (!sdTranslation(l, english)) return "caption \"" + english + "\" has no " + kSdLanguageNames[l] + " translation";
    return {};
  }
  if (std::any_of(caption.begin(), caption.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return "caption \"" + caption + "\" is not a translated text (write it $$$$" + caption + ")";
  return {};
}

// Empty when the script keeps the rules, else the first breach.
std::string checkScript(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<BLOCK> open;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> w = wordsOf(line);
    if (w.empty()) continue;
    const std::string key = upper(w[0]);
    bool opener = false;
    for (const char* o : kOpeners) opener = opener || key == o;
    // TEXT inside an input field is its text, not a gadget.
    if (opener && !(key == "TEXT" && !open.empty() && open.back().type == "INPUT")) {
      BLOCK b;
      b.type = key;
      b.name = w.size() > 1 ? w[1] : "";
      b.line = number;
      b.showsText = key == "INPUT";
      open.push_back(b);
      continue;
    }
    if (open.empty()) continue;
    BLOCK& b = open.back();
    if (key == "END" + b.type) {
      if (b.showsText && !b.hasFont) {
        char text[512];
        snprintf(text, sizeof text, "%s: line %d: %s %s shows a text but names no FONT",
                 path.filename().string().c_str(), b.line, b.type.c_str(), b.name.c_str());
        return text;
      }
      open.pop_back();
      continue;
    }
    if (key == "FONT" || key == "LOGFONT") b.hasFont = true;
    std::string caption;
    bool captioned = false;
    // A window's own caption is never drawn.
    if (key == "CAPTION" && b.type != "WINDOW") {
      b.showsText = true;
      captioned = w.size() > 1;
      if (captioned) caption = w[1];
    }
    if (key == "ADDITEM") {
      for (size_t i = 0; i < w.size(); ++i) {
        if (upper(w[i]) != "CAPTION") continue;
        b.showsText = true;
        captioned = i + 1 < w.size();
        if (captioned) caption = w[i + 1];
      }
    }
    if (captioned) {
      const std::string breach = checkCaption(caption);
      if (!breach.empty()) {
        char text[768];
        snprintf(text, sizeof text, "%s: line %d: %s", path.filename().string().c_str(), number, breach.c_str());
        return text;
      }
    }
  }
  return {};
}

}  // namespace

int sdCheckWindowScripts(const std::string& outDir) {
  const fs::path gui = fs::path(outDir) / "gui";
  if (!fs::exists(gui)) return 0;
  std::vector<fs::path> scripts;
  for (const auto& f : fs::directory_iterator(gui))
    if (f.path().extension() == ".wnd") scripts.push_back(f.path());
  std::sort(scripts.begin(), scripts.end());
  for (const fs::path& p : scripts) {
    const std::string breach = checkScript(p);
    if (breach.empty()) continue;
    fprintf(stderr, "window scripts: %s\n", breach.c_str());
    return 1;
  }
  return 0;
}
