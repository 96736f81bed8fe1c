// A private settings file per test, the recording graphics back end, and fakes for the sound
// system and the question boxes, so the settings tool's form model runs without a screen.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/plgfx_rec.h"
#include "platform/regfile/plreg.h"
#include "settings/store/regstore.h"
#include "settings/tool/cfgform.h"

struct FakeBox final : CfgMessageBox {
  std::vector<bool> answers;  // given in order; No once they run out
  std::vector<std::string> asked, told, captions;
  void tell(const std::string& text, const std::string& caption) override {
    told.push_back(text);
    captions.push_back(caption);
  }
  bool askYesNo(const std::string& text, const std::string& caption) override {
    asked.push_back(text);
    captions.push_back(caption);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
};

struct FakeAudio final : AudioSource {
  int result = 0;
  std::vector<PLSNDDEVICE> offered;
  std::vector<std::string> lines, drives;
  std::vector<std::pair<std::string, uint32_t>> volumes;
  bool mixerProgram = false;
  int started = 0;
  int devices(std::vector<PLSNDDEVICE>* out, size_t max) override {
    for (const PLSNDDEVICE& d : offered) {
      if (out->size() < max) out->push_back(d);
    }
    return result;
  }
  void mixerLines(std::vector<std::string>* out, size_t max) override {
    for (const std::string& l : lines) {
      if (out->size() < max) out->push_back(l);
    }
  }
  int setLineVolume(const char* line, uint32_t value) override {
    for (const std::string& l : lines) {
      if (l == line) {
        volumes.emplace_back(line, value);
        return 1;
      }
    }
    return -1;
  }
  std::vector<std::string> cdDrives() override { return drives; }
  bool canStartMixer() override { return mixerProgram; }
  void startMixer() override { ++started; }
};

// A sound device as the fake offers it.
PLSNDDEVICE fakeDevice(const char* name, int hardware3d, uint32_t methods);

struct ToolTest : testing::Test {
  std::string dir;
  FakeBox box;
  FakeAudio audio;
  void SetUp() override;
  void TearDown() override;

  // Makes "SOFTWARE\Pelmora\<app>", with "Configurable" 1 unless told otherwise.
  static void addApp(const std::string& app, bool configurable = true);
  static void setNumber(const std::string& app, const char* name, uint32_t value);
  static void setBinary(const std::string& app, const char* name, const std::vector<uint8_t>& bytes);
  static void setString(const std::string& app, const char* name, const char* text);
  // A stored value's bytes; empty when it is missing.
  static std::vector<uint8_t> value(const std::string& app, const char* name);
  static bool has(const std::string& app, const char* name);
  static uint32_t number(const std::string& app, const char* name);
  static std::string text(const std::string& app, const char* name);
  // A form model after its start-up.
  std::unique_ptr<TConfig> start(const std::string& appName = "");
};

// Adapters for the recording back end.
PLGFXRECADAPTER recAdapter(bool primary, uint8_t guidByte, std::vector<PLGFXMODE> modes);
void useMachine(std::vector<PLGFXRECADAPTER> adapters);
