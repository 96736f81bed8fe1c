// A font that records what it is asked to do and measures every glyph as a fixed width.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "engine/qvfonts/qvfont.h"

// Answers the IFont interface from fixed numbers, so text code can be tested without rasterising
// anything. The setters for scale, colour and tab stops keep their values for a test to read back,
// DrawText appends its arguments to the log unchanged, and GetTextRect computes the size that
// moves the pen.
struct FakeFont final : IFont {
  // Line height and cell height differ, so an offset taken from the wrong one shows: y 50 gives 34
  // with 16 but 32 with 18.
  int32_t glyphWidth = 10, lineHeight = 16, cellHeight = 18;
  bool failRect = false;
  uint32_t refs = 1, colour = 0;
  float scale = 1.0f;
  std::vector<uint32_t> tabs;
  std::vector<std::string> log;  // "draw x y text" lines

  // Only counts down and deletes nothing, so the font can be a plain fixture member.
  uint32_t Release() override { return --refs; }
  int32_t SetLogFont(const LOGFONT*) override { return QVFONT_OK; }
  int32_t GetLogFont(LOGFONT*) override { return QVFONT_OK; }
  int32_t SetScale(float s) override { return scale = s, QVFONT_OK; }
  int32_t GetScale(float* o) override { return *o = scale, QVFONT_OK; }
  int32_t SetColour(uint32_t c) override { return colour = c, QVFONT_OK; }
  int32_t GetColour(uint32_t* o) override { return *o = colour, QVFONT_OK; }
  int32_t SetSpacing(int32_t) override { return QVFONT_OK; }
  int32_t GetSpacing(int32_t* o) override { return *o = 0, QVFONT_OK; }
  int32_t GetLineHeight(int32_t* o) override { return *o = lineHeight, QVFONT_OK; }
  int32_t GetBaseline(int32_t* o) override { return *o = 12, QVFONT_OK; }
  int32_t GetAscent(int32_t* o) override { return *o = 13, QVFONT_OK; }
  int32_t DrawText(int32_t x, int32_t y, const char* t) override {
    log.push_back("draw " + std::to_string(x) + " " + std::to_string(y) + " " + t);
    return QVFONT_OK;
  }
  int32_t ChooseFont(void*) override { return QVFONT_FAIL; }
  // On failure the rectangle is left unwritten.
  int32_t GetTextRect(const char* t, FONTRECT* r) override {
    if (failRect) return QVFONT_FAIL;
    *r = {0, 0, static_cast<int32_t>(strlen(t)) * glyphWidth, cellHeight};
    return QVFONT_OK;
  }
  int32_t SetTabStops(const uint32_t* p, uint32_t n) override {
    tabs.assign(p, p + n);
    return QVFONT_OK;
  }
  int32_t SetVerticalOffset(int32_t) override { return QVFONT_OK; }
};
