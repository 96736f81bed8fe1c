// The settings tool's form as plain records: every control's items, selection, checked, enabled
// and visible state, and the form's operations and handlers. The Qt form shows these records and
// hands its events to the handlers; tests drive the handlers directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/tool/cfgaudio.h"
#include "settings/tool/cfgvideo.h"

// The question boxes of the form; tests answer them with a fake.
struct CfgMessageBox {
  virtual ~CfgMessageBox() = default;
  // A question with Yes and No; true for Yes.
  virtual bool askYesNo(const std::string& text, const std::string& caption) = 0;
  // A notice with OK.
  virtual void tell(const std::string& text, const std::string& caption) = 0;
};

struct CfgControl {
  bool enabled = true;
  bool visible = true;
};

// A drop-down list or a list box. A sorted one inserts each item at its place, ignoring case.
struct CfgList : CfgControl {
  std::vector<std::string> items;
  int index = -1;
  bool sorted = false;
  int add(const std::string& item);
  void clear();
  // Position of the item of exactly that text, or -1.
  int find(const std::string& item) const;
  // The selected item's text, or "".
  std::string text() const;
};

struct CfgCheck : CfgControl {
  bool checked = false;
};

struct CfgEdit : CfgControl {
  std::string text;
};

// The mipmap filter group: its items as radio buttons, one selected.
struct CfgRadioGroup : CfgControl {
  std::vector<std::string> items;
  int index = -1;
};

struct CfgSlider : CfgControl {
  int position = 0;  // 0..127
};

// One value of the application's key as the pages would save it. Values of one group go out together.
struct CfgValue {
  enum Kind { kNumber, kBinary, kText };
  std::string name;
  Kind kind;
  std::vector<uint8_t> bytes;
  int group;
  const char* failure;  // the debug line of a failed write, or null
  // A value the device forces on the page (its control disabled) goes out whenever the game would
  // read another (the stored one, or gameDefault when none is stored), changed or not.
  bool forced = false;
  uint32_t gameDefault = 0;
  static CfgValue number(const char* name, uint32_t v, int group, bool forced = false, uint32_t gameDefault = 0) {
    CfgValue c{name, kNumber, std::vector<uint8_t>(4), group, nullptr, forced, gameDefault};
    for (int i = 0; i < 4; ++i) c.bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    return c;
  }
  static CfgValue binary(const char* name, const uint8_t* data, size_t size, int group, const char* failure) {
    return CfgValue{name, kBinary, std::vector<uint8_t>(data, data + size), group, failure, false, 0};
  }
  static CfgValue text(const char* name, const std::string& t, int group, const char* failure) {
    return CfgValue{name, kText, std::vector<uint8_t>(t.begin(), t.end()), group, failure, false, 0};
  }
};

enum { CFG_PAGE_VIDEO = 0, CFG_PAGE_AUDIO = 1, CFG_PAGE_APPLICATION = 2 };
enum { CFG_SPATIAL_COUNT = 5 };

class TConfig {
 public:
  TConfig(CfgMessageBox* box, AudioSource* audio);

  // The application named on the command line ("" for none).
  std::string appName;

  // Form level.
  std::string caption;
  int page = CFG_PAGE_VIDEO;
  bool applicationPageVisible = true;
  bool closed = false;      // the form closed (OK or Cancel)
  bool terminated = false;  // the tool is to end as soon as it runs: nothing to configure
  CfgList AppCombo;
  CfgControl OK, Cancel, Apply;
  // Video page.
  CfgList DeviceCombo, ModeCombo, BppCombo;
  CfgEdit DeviceDesc;
  CfgCheck FullScreen, Dynamic;
  CfgRadioGroup Filter;
  // Audio page.
  CfgList AudioDeviceCombo, comboMixerLines, CDDeviceCombo;
  CfgCheck AudioHW3d, AudioSW3d;
  CfgControl SpatialMethod;
  CfgCheck Spatial[CFG_SPATIAL_COUNT];  // default, none, full HRTF, light HRTF, the engine's own
  CfgSlider sldrMixerDevice;
  CfgControl Button1;
  // Application page.
  CfgList AppList;
  CfgEdit AppName, MinWidth, MinHeight, MaxWidth, MaxHeight;

  bool changed = false;
  bool loading = false;
  uint32_t limits[4] = {};  // minimum width, minimum height, maximum width, maximum height; 0 none
  int32_t spatialMethod = 0;
  uint8_t mixMethod = 1;
  VIDEOTABLE video;
  AUDIOTABLE audio;

  // Operations.
  void FormCreate();
  void MarkChanged();
  void AskSave();
  void SaveSettings();
  void LoadAppSettings();
  void ListModes();
  void RefreshVideoPage();
  void InitVideoPage();
  void ListApplications();
  void ShowAppRule();
  void SaveAppRule();
  void ShowApplicationPage();
  void InitAudioPage();
  void RefreshAudioPage();
  void SaveAudioSettings();
  void CheckSpatialMethod(int method);
  void EnableSpatialMethods(uint32_t flags);

  // Handlers: each is what the user's action runs, after the control took its new state (the
  // Qt form sets the list index, the page or the edit text first).
  void OKClick();
  void CancelClick();
  void ApplyClick();
  void AppComboChange();
  void DeviceComboChange();
  void BppComboChange();
  void ModeComboChange();
  void FullScreenClick();
  void DynamicClick();
  void FilterClick();
  void PageControl1Change();
  void AppListClick();
  void AppNameChange();
  void SaveClick();
  void DeleteClick();
  void AudioDeviceComboChange();
  void comboMixerLinesChange();
  void CDDeviceComboChange();
  void AudioHW3dClick();
  void AudioSW3dClick();
  void SpatialClick(int method);  // the five method buttons' handlers, 0..4
  void sldrMixerDeviceChange();
  void Button1Click();

  // The user's click on a radio button: checks it and runs its handler only when it was not
  // checked (a checked radio button ignores the click). Checking from code goes the same way.
  void ClickAudioHW3d();
  void ClickAudioSW3d();
  void ClickSpatial(int method);
  // The user's click on a check box: toggles it and runs its handler.
  void ClickFullScreen();
  void ClickDynamic();

 private:
  CfgMessageBox* box_;
  AudioSource* audioSource_;
  bool listed_ = false;
  bool noDeviceTold_ = false;
  bool videoEnumerated_ = false;
  std::string shownApp_;  // the application whose values the pages show
  std::vector<CfgValue> shown_;  // the values as the pages showed them after loading (or saving)

  std::vector<CfgValue> videoValues() const;
  std::vector<CfgValue> audioValues() const;
  // Remembers the values the pages show now: a save writes only what differs from them.
  void takeSnapshot();
  // Writes the values whose group the player changed, and remembers them as shown.
  void writeChanged(const std::vector<CfgValue>& values);

  const VIDEODEVICE* selectedVideo() const;
  void openShownApp();
  void checkAudioHW3d();
  void checkAudioSW3d();
  void checkSpatial(int method);
  void swSteps();
  void hwSteps();
};

// The form's caption before a name is given, and the filter items, as the game's text (cp1251).
extern const char* const kCfgCaption;
extern const char* const kCfgFilterPoint;
extern const char* const kCfgFilterLinear;
// The question boxes' buttons Yes and No in the form's language.
extern const char* const kCfgYes;
extern const char* const kCfgNo;
