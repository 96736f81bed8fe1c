// The settings tool's form model: start-up, the Video, Audio and Application pages, loading and
// saving an application's values. Every value read has its own default, so a value the key lacks
// never takes the value of the one read before it.
#include "settings/tool/cfgform.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/qvaudio/aemixer.h"
#include "platform/regfile/plreg.h"
#include "platform/sys/plsys.h"
#include "settings/store/regstore.h"

// Drives the settings tool's pages from one application's stored values and writes back what
// changed. FormCreate lists the applications and devices, loads the selected application's values
// into the controls, lets the refresh steps adjust them to the device and then takes a snapshot.
// Handlers mark the form changed, and saving compares the controls with that snapshot. Two things
// are shared throughout: the application key last opened, which the value reads and writes go to,
// so a method must open the right key first; and the loading flag, which keeps programmatic
// updates from counting as edits.
const char* const kCfgCaption = "\xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE0";
const char* const kCfgFilterPoint = "\xD2\xEE\xF7\xE5\xF7\xED.";
const char* const kCfgFilterLinear = "\xCB\xE8\xED\xE5\xE9\xED";
const char* const kCfgYes = "\xC4\xE0";
const char* const kCfgNo = "\xCD\xE5\xF2";

namespace {

constexpr const char* kMakerKey = "SOFTWARE\\Pelmora";
// The question boxes' own texts and caption, as the tool has always asked them.
const char* const kBoxCaption = "KUV Config Utility";
constexpr const char* kAskSave = "Settings have been changed - would you like to save them?";
constexpr const char* kAskDelete = "Are you sure you want to delete configuration for this application?";
constexpr const char* kNoApplications = "\xCD\xE5\xF2 \xEF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xE9 \xE4\xEB\xFF \xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8.\n\xC7\xE0\xEF\xF3\xF1\xF2\xE8\xF2\xE5 \xE8\xE3\xF0\xF3 \xEE\xE4\xE8\xED \xF0\xE0\xE7: \xEE\xED\xE0 \xE2\xED\xE5\xF1\xB8\xF2 \xF1\xE5\xE1\xFF \xE2 \xF1\xEF\xE8\xF1\xEE\xEA. \xC7\xE0\xF2\xE5\xEC \xF1\xED\xEE\xE2\xE0: pemcor (\xE8\xEB\xE8 pemcor Torvane)";
// Said once, on the first visit to the sound page, where the sound system lists no device.
constexpr const char* kNoSoundDevice =
    "\xC7\xE2\xF3\xEA\xEE\xE2\xEE\xE5 \xF3\xF1\xF2\xF0\xEE\xE9\xF1\xF2\xE2\xEE \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE: "
    "\xE2\xFB\xE1\xEE\xF0, \xF1\xEE\xF5\xF0\xE0\xED\xB8\xED\xED\xFB\xE9 \xE4\xEB\xFF \xEF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xFF, "
    "\xEE\xF1\xF2\xE0\xED\xE5\xF2\xF1\xFF \xEF\xF0\xE5\xE6\xED\xE8\xEC.";
// The not-found message is put together around the requested name: this prefix, the name in
// quotation bytes, then kAppNotFound.
constexpr const char* kAppPrefix = "\xCF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xE5 ";
constexpr const char* kAppNotFound = "\xED\xE5 \xED\xE0\xE9\xE4\xE5\xED\xEE \xF1\xF0\xE5\xE4\xE8 \xEF\xF0\xE8\xEB\xEE\xE6\xE5\xED\xE8\xE9 \xE4\xEB\xFF \xED\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8.\n\xC7\xE0\xEF\xF3\xF1\xF2\xE8\xF2\xE5 \xE8\xE3\xF0\xF3 \xEE\xE4\xE8\xED \xF0\xE0\xE7: \xEE\xED\xE0 \xE2\xED\xE5\xF1\xB8\xF2 \xF1\xE5\xE1\xFF \xE2 \xF1\xEF\xE8\xF1\xEE\xEA. \xC7\xE0\xF2\xE5\xEC \xF1\xED\xEE\xE2\xE0: pemcor Torvane";
// Used both when filling the device list and when saving the name, so the two cut at the same
// place; the read buffer for the mixer line adds one byte for the terminator.
constexpr size_t kNameLimit = 131;  // device and mixer line names as the lists and the store keep them

// Orders by lower-cased bytes, and when one text is a prefix of the other the shorter comes first:
// "Kuv" sorts before "kuv2", while "KUV" and "kuv" compare equal. The cast to unsigned char
// matters because tolower is undefined for negative values other than EOF, which bytes above 0x7F
// would give where char is signed.
int compareNoCase(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = tolower(static_cast<unsigned char>(a[i])), y = tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool sameNoCase(const std::string& a, const std::string& b) { return compareNoCase(a, b) == 0; }

bool startsNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && sameNoCase(text.substr(0, prefix.size()), prefix);
}

// Ignores case, unlike CfgList::find, so a typed application name reaches the entry already listed
// under another spelling. Returns -1 when nothing matches.
int findNoCase(const CfgList& list, const std::string& text) {
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (sameNoCase(list.items[i], text)) return static_cast<int>(i);
  }
  return -1;
}

// Reads from the application key currently open. The fallback covers only a failed read; a stored
// 0 is returned as 0.
uint32_t readNumberOr(const char* name, uint32_t fallback) {
  uint32_t v = 0;
  return regReadNumber(name, &v) ? v : fallback;
}

// A decimal number at the start of the text, as "%d" reads it; 0 when the text holds none.
uint32_t parseNumber(const std::string& text) {
  const char* s = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  // strtol leaves end at the start when it finds no digits, so "Edit1" gives 0, while "800abc"
  // gives 800. As a resolution limit 0 means unlimited.
  if (end == s) return 0;
  // Going through int32_t keeps the low 32 bits, so "-1" is stored as 4294967295.
  return static_cast<uint32_t>(static_cast<int32_t>(v));
}

std::string cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

// Goes to whichever application key was opened last; callers open it first.
void writeNumber(const char* name, uint32_t value) { regWriteNumber(name, &value); }

}  // namespace

// --- Lists ---------------------------------------------------------------------------------------

int CfgList::add(const std::string& item) {
  size_t at = items.size();
  if (sorted) {
    // A sorted list takes the item behind entries that compare equal, so insertion is stable. An
    // unsorted list appends, which keeps positions equal to the order of adding.
    at = 0;
    while (at < items.size() && compareNoCase(items[at], item) <= 0) ++at;
  }
  items.insert(items.begin() + static_cast<long>(at), item);
  // The selection stays on the item it was on.
  if (index >= static_cast<int>(at)) ++index;
  // With "a" and "c" listed and index 1 on "c", adding "b" inserts at 1, moves the index to 2 and
  // returns 1. The caller may use the returned position to select the new item.
  return static_cast<int>(at);
}

void CfgList::clear() {
  items.clear();
  index = -1;
}

// Exact comparison, case included. The pages use it to find a stored or remembered text again
// after a list has been rebuilt.
int CfgList::find(const std::string& item) const {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i] == item) return static_cast<int>(i);
  }
  return -1;
}

// Gives an empty text for no selection or an index past the end, so callers can test the text
// instead of the index.
std::string CfgList::text() const {
  return index >= 0 && static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : "";
}

// --- Form ----------------------------------------------------------------------------------------

TConfig::TConfig(CfgMessageBox* box, AudioSource* audio) : box_(box), audioSource_(audio) {
  caption = kCfgCaption;
  // Both application lists sort the same way and get the same names together, so a position in one
  // is the same position in the other. DeleteClick relies on that.
  AppCombo.sorted = true;
  AppList.sorted = true;
  Apply.enabled = false;
  FullScreen.visible = false;
  DeviceDesc.enabled = false;
  MinWidth.text = "MinWidth";
  MinHeight.text = "MinHeight";
  MaxWidth.text = "Edit1";
  MaxHeight.text = "Edit1";
}

// Row i of DeviceCombo stands for video.devices[i], so the combo must keep the order of
// enumeration. Null means no device is selected, and callers have to check for it. The pointer
// refers into the vector and lasts only while that is not changed.
const VIDEODEVICE* TConfig::selectedVideo() const {
  int i = DeviceCombo.index;
  return i >= 0 && static_cast<size_t>(i) < video.devices.size() ? &video.devices[static_cast<size_t>(i)] : nullptr;
}

// Opens the key of the application selected in the bottom list, which can differ from shownApp_
// while the user is switching.
void TConfig::openShownApp() { regOpenAppKey(AppCombo.text().c_str()); }

void TConfig::FormCreate() {
  // Filling the controls runs through the same methods that mark edits; with this set, MarkChanged
  // does nothing until start-up is done.
  loading = true;
  Apply.enabled = false;
  ListApplications();
  if (!AppCombo.items.empty()) AppCombo.index = 0;
  page = CFG_PAGE_VIDEO;
  // Has to run before LoadAppSettings, which looks up stored texts in the depth list and consults
  // the enabled states that RefreshVideoPage sets.
  InitVideoPage();
  InitAudioPage();
  LoadAppSettings();
  // Loading may have picked another device than the one the pages were first filled for, so both
  // are adjusted again before the snapshot.
  RefreshAudioPage();
  RefreshVideoPage();
  loading = false;
  // Taken last, so the values the refreshes settled on become the baseline. An earlier snapshot
  // would make those adjustments look like the user's edits.
  takeSnapshot();
}

void TConfig::MarkChanged() {
  if (loading) return;
  changed = true;
  Apply.enabled = true;
}

// The question appears only when something changed. Declining still clears the flag, so the same
// edits are not asked about again.
void TConfig::AskSave() {
  if (changed && box_->askYesNo(kAskSave, kBoxCaption))
    SaveSettings();
  changed = false;
}

void TConfig::ListApplications() {
  // Runs once per form; later visits to the Application page keep the lists as SaveClick and
  // DeleteClick have left them.
  if (listed_) return;
  listed_ = true;
  int created = 0;
  if (plregCreateKey(kMakerKey, &created) != PLREG_OK) return;
  AppList.clear();
  AppCombo.clear();
  std::vector<std::string> keys;
  plregEnumSubKeys(kMakerKey, &keys);
  int count = 0;
  for (const std::string& key : keys) {
    if (!regOpenAppKey(key.c_str())) break;
    // Only the value's presence as a number counts; 0 lists the application as well.
    uint32_t configurable = 0;
    // Keys without this number are skipped, which is why SaveClick writes it for a new
    // application.
    if (!regReadNumber("Configurable", &configurable)) continue;
    // With an application name given at start, only that one is listed, whatever the case of its
    // letters; the block below then hides the chooser and the Application page.
    if (!appName.empty() && !sameNoCase(key, appName)) continue;
    AppList.add(key);
    AppCombo.add(key);
    ++count;
  }
  if (!appName.empty()) {
    applicationPageVisible = false;
    AppCombo.visible = false;
    caption = appName + " Config";
  }
  if (count == 0) {
    // Nothing to configure: say why and how to get something, rather than end without a word.
    terminated = true;
    box_->tell(appName.empty() ? std::string(kNoApplications) : kAppPrefix + ("\xAB" + appName + "\xBB ") + kAppNotFound,
               kBoxCaption);
  }
}

void TConfig::InitVideoPage() {
  // Devices are enumerated on the first call only; a repeated call just selects the first one
  // again and refreshes.
  if (!videoEnumerated_) {
    videoEnumerated_ = true;
    std::vector<std::string> names;
    EnumDisplayDevices(&video, &names);
    DeviceCombo.clear();
    for (const std::string& n : names) DeviceCombo.add(n);
  }
  DeviceCombo.index = DeviceCombo.items.empty() ? -1 : 0;
  AppCombo.enabled = true;
  RefreshVideoPage();
}

// Reads the values of the application selected in AppCombo into the controls and makes it the one
// that SaveSettings writes to. Callers keep loading set, run both refreshes afterwards and then
// take the snapshot.
void TConfig::LoadAppSettings() {
  openShownApp();
  // From here on saving goes to this application, even after the selection in AppCombo moves on.
  shownApp_ = AppCombo.text();
  uint8_t guid[16];
  uint32_t size = sizeof guid;
  // Without a stored device (or one that is gone) the game takes the primary display: so does the page.
  int pick = DeviceCombo.items.empty() ? -1 : 0;
  for (size_t i = 0; i < video.devices.size() && i < DeviceCombo.items.size(); ++i) {
    if (video.devices[i].primary) {
      pick = static_cast<int>(i);
      break;
    }
  }
  // A GUID of another length than 16 bytes is ignored, and one that matches no present device
  // leaves the primary device picked.
  if (regReadBinary("Preferred Video Device", guid, &size) && size == sizeof guid) {
    for (size_t i = 0; i < video.devices.size(); ++i) {
      if (memcmp(video.devices[i].guid, guid, sizeof guid) == 0) {
        pick = static_cast<int>(i);
        break;
      }
    }
  }
  DeviceCombo.index = pick;
  const VIDEODEVICE* dev = selectedVideo();
  DeviceDesc.text = dev ? dev->description : "";

  char text[64];
  // The number is turned into the list's own wording, so 16 becomes "16 bpp" and can be looked up.
  // A depth that is not listed falls back to the first entry.
  snprintf(text, sizeof text, "%d bpp", static_cast<int>(readNumberOr("Preferred BPP", 16)));
  int at = BppCombo.find(text);
  BppCombo.index = at >= 0 ? at : BppCombo.items.empty() ? -1 : 0;
  // The mode list depends on the depth, so it is rebuilt after the depth is chosen and before the
  // stored mode is looked up.
  ListModes();
  // The game's own mode when none is stored.
  snprintf(text, sizeof text, "%d x %d", static_cast<int>(readNumberOr("Preferred Width", 640)),
           static_cast<int>(readNumberOr("Preferred Height", 480)));
  at = ModeCombo.find(text);
  ModeCombo.index = at >= 0 ? at : ModeCombo.items.empty() ? -1 : 0;
  // The stored value has the opposite sense: Windowed 0 checks the box, any other value clears it.
  // A missing value counts as 1, so it shows a window; RefreshVideoPage may still force full
  // screen for the device.
  FullScreen.checked = !(readNumberOr("Windowed", 1) != 0 || !FullScreen.enabled);
  Dynamic.checked = readNumberOr("Dynamic Textures", 0) == 1 && Dynamic.enabled;
  if (Filter.enabled) {
    uint32_t f = readNumberOr("filter", 0);
    // A position the list does not have falls back to the first: a stored 1 on a device offering
    // only point filtering shows 0.
    Filter.index = f < Filter.items.size() ? static_cast<int>(f) : Filter.items.empty() ? -1 : 0;
  }

  // The sound values.
  size = sizeof guid;
  // Starts from the first device with hardware 3-D, otherwise entry 1, or entry 0 when "None"
  // stands alone. A stored GUID replaces this only if it matches a listed device.
  int device = GetDefaultSoundDevice(audio);
  if (regReadBinary("Preferred Audio Device", guid, &size) && size == sizeof guid) {
    for (size_t i = 0; i < audio.devices.size(); ++i) {
      if (memcmp(audio.devices[i].guid, guid, sizeof guid) == 0) {
        device = static_cast<int>(i);
        break;
      }
    }
    AudioDeviceCombo.index = device < static_cast<int>(AudioDeviceCombo.items.size()) ? device : -1;
  } else {
    AudioDeviceCombo.index = device < static_cast<int>(AudioDeviceCombo.items.size()) ? device : -1;
    spatialMethod = 1;
    mixMethod = static_cast<uint8_t>(GetDefaultMixMethod(audio, device));
  }
  char name[kNameLimit + 1];
  uint32_t nameSize = sizeof name;
  if (regReadString("CD Audio Input Mixer", name, &nameSize)) {
    at = comboMixerLines.find(name);
    if (at >= 0) comboMixerLines.index = at;
  } else {
    comboMixerLines.index = comboMixerLines.items.empty() ? -1 : 0;
    // Without a stored line, the first one whose name contains "CD" is taken, with the match
    // depending on case; if there is none, the first line stays selected.
    for (size_t i = 0; i < comboMixerLines.items.size(); ++i) {
      if (comboMixerLines.items[i].find("CD") != std::string::npos) {
        comboMixerLines.index = static_cast<int>(i);
        break;
      }
    }
  }
  char drive[512];
  uint32_t driveSize = sizeof drive;
  if (regReadString("Preferred CD Device", drive, &driveSize)) {
    at = CDDeviceCombo.find(drive);
    CDDeviceCombo.index = at >= 0 ? at : CDDeviceCombo.items.empty() ? -1 : 0;
  }
  int selected = AudioDeviceCombo.index;
  uint8_t bytes[4];
  uint32_t bytesSize = sizeof bytes;
  if (regReadBinary("Preferred Spatialisation Method", bytes, &bytesSize)) {
    // A shorter value replaces only the low bytes, as a read into the number itself would.
    uint32_t v = static_cast<uint32_t>(spatialMethod);
    // The lowest byte comes first, as audioValues writes it. With 4 held and the single byte 2
    // stored, the mask clears the low 8 bits and the result is 2.
    for (uint32_t i = 0; i < bytesSize; ++i) v = (v & ~(0xFFu << (8 * i))) | (static_cast<uint32_t>(bytes[i]) << (8 * i));
    spatialMethod = static_cast<int32_t>(v);
  } else {
    // Without a stored method the game mixes by its own method (4); a device with hardware 3-D is
    // shown with no virtualisation, which its hardware mixing checks.
    spatialMethod = 4;
    GetDefaultSpatialMethod(audio, selected, &spatialMethod);
  }
  uint8_t mix = 0;
  uint32_t mixSize = 1;
  if (regReadBinary("Mix Method", &mix, &mixSize) && mixSize == 1) {
    mixMethod = mix;
  } else {
    // Gives 2 for a device with hardware 3-D and 1 otherwise; RefreshAudioPage then shows the
    // matching radio button.
    mixMethod = static_cast<uint8_t>(GetDefaultMixMethod(audio, selected));
  }
  changed = false;
}

// Rebuilds the modes for the selected device and depth within the application's limits, and keeps
// the previous selection if its text is still listed, otherwise taking the first mode.
void TConfig::ListModes() {
  std::string remembered = ModeCombo.text();
  ModeCombo.clear();
  long depth = 0;
  // Reads the leading number of the entry, so "16 bpp" gives 16. With no depth selected it stays
  // 0.
  if (sscanf(BppCombo.text().c_str(), "%ld", &depth) != 1) depth = 0;
  if (const VIDEODEVICE* dev = selectedVideo()) {
    auto within = [](int32_t v, uint32_t low, uint32_t high) {
      auto u = static_cast<uint32_t>(v);
      // A limit of 0 leaves that side open. With limits 800, 0, 1280, 0 the widths 800 to 1280
      // pass at any height.
      return (low == 0 || u >= low) && (high == 0 || u <= high);
    };
    // The device's modes are a range of the shared video.modes, with endMode itself excluded.
    for (int i = dev->firstMode; i < dev->endMode; ++i) {
      const VIDEOMODE& m = video.modes[static_cast<size_t>(i)];
      if (m.bpp != depth || !within(m.width, limits[0], limits[2]) || !within(m.height, limits[1], limits[3])) continue;
      char text[64];
      snprintf(text, sizeof text, "%d x %d", m.width, m.height);
      ModeCombo.add(text);
    }
  }
  if (!ModeCombo.items.empty()) ModeCombo.index = 0;
  if (int at = ModeCombo.find(remembered); at >= 0 && !remembered.empty()) ModeCombo.index = at;
}

void TConfig::RefreshVideoPage() {
  // The Application page may have left another application's key open, and the limits below are
  // read from the open key.
  openShownApp();
  const VIDEODEVICE* dev = selectedVideo();
  // Without any device the page has nothing to offer: every control of it is disabled.
  bool any = dev != nullptr;
  DeviceCombo.enabled = ModeCombo.enabled = BppCombo.enabled = any;
  DeviceDesc.text = dev ? dev->description : "";
  // The texts are kept because the lists are about to be cleared, and another device may offer the
  // same choice at another position.
  std::string depthText = BppCombo.text();
  std::string filterText =
      Filter.index >= 0 && static_cast<size_t>(Filter.index) < Filter.items.size() ? Filter.items[static_cast<size_t>(Filter.index)] : "";
  BppCombo.clear();
  if (dev) {
    if (dev->d3d.renderDepths & PLGFX_DEPTH16) BppCombo.add("16 bpp");
    if (dev->d3d.renderDepths & PLGFX_DEPTH24) BppCombo.add("24 bpp");
    if (dev->d3d.renderDepths & PLGFX_DEPTH32) BppCombo.add("32 bpp");
  }
  if (!BppCombo.items.empty()) BppCombo.index = 0;
  if (int at = BppCombo.find(depthText); at >= 0 && !depthText.empty()) BppCombo.index = at;
  const char* names[4] = {"minxrez", "minyrez", "maxxrez", "maxyrez"};
  for (int i = 0; i < 4; ++i) {
    uint32_t v = 0;
    if (regReadNumber(names[i], &v)) limits[i] = v;
  }
  // Comes after the depths and the limits, since both decide which modes are listed.
  ListModes();
  // Only the primary device can show a window, and only if it can render that way. Otherwise the
  // box is checked and locked, and videoValues marks the value as forced.
  if (dev && dev->canRenderWindowed && dev->primary) {
    FullScreen.enabled = true;
  } else {
    FullScreen.checked = true;
    FullScreen.enabled = false;
  }
  if (!dev) {
    Filter.enabled = false;
    Dynamic.checked = false;
    Dynamic.enabled = false;
    return;
  }
  // Point filtering is listed first on every device, so the stored position means what the game
  // reads: 0 point, 1 bilinear.
  bool linear = (dev->d3d.filterCaps & PLGFX_FILTER_LINEAR) != 0;
  Filter.enabled = true;
  Filter.items.clear();
  Filter.items.push_back(kCfgFilterPoint);
  if (linear) Filter.items.push_back(kCfgFilterLinear);
  Filter.index = 0;
  for (size_t i = 0; i < Filter.items.size(); ++i) {
    if (!filterText.empty() && Filter.items[i] == filterText) Filter.index = static_cast<int>(i);
  }
  if (dev->offscreen) {
    Dynamic.enabled = true;
  } else {
    Dynamic.checked = false;
    Dynamic.enabled = false;
  }
}

void TConfig::SaveSettings() {
  if (!changed) return;
  changed = false;
  // No application was loaded or the shown one was deleted, so there is no key the values could
  // belong to.
  if (shownApp_.empty()) return;
  // The values belong to the application the pages show, whatever key the Application page opened.
  regOpenAppKey(shownApp_.c_str());
  writeChanged(videoValues());
  SaveAudioSettings();
}

std::vector<CfgValue> TConfig::videoValues() const {
  std::vector<CfgValue> v;
  const VIDEODEVICE* dev = selectedVideo();
  if (!dev) return v;
  // The number after the value is its group; writeChanged writes a whole group if one member
  // changed. Width, height and depth share group 2, so changing only the depth from 16 to 32
  // stores all three.
  v.push_back(CfgValue::binary("Preferred Video Device", dev->guid, sizeof dev->guid, 1,
                               "Failed to set 'Preferred Video Device' value.\n"));
  // An empty mode or depth list writes nothing: the game keeps its own defaults. The mode and its
  // depth go together, as the mode list is the depth's.
  int width = 0, height = 0, bpp = 0;
  if (sscanf(ModeCombo.text().c_str(), "%d x %d", &width, &height) == 2) {
    v.push_back(CfgValue::number("Preferred Width", static_cast<uint32_t>(width), 2));
    v.push_back(CfgValue::number("Preferred Height", static_cast<uint32_t>(height), 2));
  }
  if (sscanf(BppCombo.text().c_str(), "%d", &bpp) == 1) v.push_back(CfgValue::number("Preferred BPP", static_cast<uint32_t>(bpp), 2));
  // The last two arguments mark the value as forced by the device and give what the game assumes
  // when nothing is stored. They let writeChanged store a forced value even though the user
  // touched nothing.
  v.push_back(CfgValue::number("Windowed", FullScreen.checked ? 0 : 1, 3, !FullScreen.enabled, 1));
  v.push_back(CfgValue::number("Dynamic Textures", Dynamic.enabled && Dynamic.checked ? 1 : 0, 4, !Dynamic.enabled, 0));
  v.push_back(CfgValue::number("filter", Filter.enabled && Filter.index > 0 ? static_cast<uint32_t>(Filter.index) : 0, 5,
                               !Filter.enabled, 0));
  return v;
}

std::vector<CfgValue> TConfig::audioValues() const {
  std::vector<CfgValue> v;
  const int i = AudioDeviceCombo.index;
  const bool any = i >= 0 && static_cast<size_t>(i) < audio.devices.size();
  uint8_t guid[16] = {};
  if (any) memcpy(guid, audio.devices[static_cast<size_t>(i)].guid, sizeof guid);
  v.push_back(CfgValue::binary("Preferred Audio Device", guid, sizeof guid, 6, "Failed to set 'Preferred Audio Device' value.\n"));
  // The name shares group 6 with the GUID, so a stored name is not left beside another device's
  // GUID.
  v.push_back(CfgValue::text("Preferred Audio Device Name", any ? cut(audio.devices[static_cast<size_t>(i)].name, kNameLimit) : "None", 6, nullptr));
  v.push_back(CfgValue::text("CD Audio Input Mixer", comboMixerLines.text(), 7, "Failed to set 'CD Audio Mixer' value.\n"));
  v.push_back(CfgValue::text("Preferred CD Device", CDDeviceCombo.text(), 8, "Failed to set 'CD Device' value.\n"));
  const auto m = static_cast<uint32_t>(spatialMethod);
  // Split by hand with the lowest byte first, so the stored order does not depend on the
  // processor: method 4 becomes 04 00 00 00.
  const uint8_t bytes[4] = {static_cast<uint8_t>(m), static_cast<uint8_t>(m >> 8), static_cast<uint8_t>(m >> 16),
                            static_cast<uint8_t>(m >> 24)};
  v.push_back(CfgValue::binary("Preferred Spatialisation Method", bytes, sizeof bytes, 9, "Failed to set 'spatialisation' value.\n"));
  v.push_back(CfgValue::binary("Mix Method", &mixMethod, 1, 10, "Failed to set 'mix method' value.\n"));
  return v;
}

// Records what the pages show, not what is stored. A stored value that could not be shown is
// therefore left alone until the user changes something in its group.
void TConfig::takeSnapshot() {
  shown_ = videoValues();
  const std::vector<CfgValue> a = audioValues();
  shown_.insert(shown_.end(), a.begin(), a.end());
}

void TConfig::writeChanged(const std::vector<CfgValue>& values) {
  // Compares kind and bytes with the snapshot entry of the same name. A value missing from the
  // snapshot counts as changed.
  auto shownAs = [this](const CfgValue& v) {
    for (const CfgValue& s : shown_)
      if (s.name == v.name) return s.kind == v.kind && s.bytes == v.bytes;
    return false;
  };
  // A value goes out when it, or another of its group, is not what the pages showed after loading:
  // what the player did not change stays as it is stored (or missing, for the game's own default).
  auto numberOf = [](const CfgValue& v) {
    // Rebuilds the number from at most four bytes, the lowest first.
    uint32_t n = 0;
    for (size_t k = 0; k < v.bytes.size() && k < 4; ++k) n |= static_cast<uint32_t>(v.bytes[k]) << (8 * k);
    return n;
  };
  std::vector<int> groups;
  for (const CfgValue& v : values) {
    // Full screen forced by the device gives Windowed 0. If the key lacks the value, the game
    // would assume 1, and as 0 differs from 1 the group is written although the page looks
    // unchanged.
    const bool forcedOther = v.forced && v.kind == CfgValue::kNumber && readNumberOr(v.name.c_str(), v.gameDefault) != numberOf(v);
    if (!shownAs(v) || forcedOther) groups.push_back(v.group);
  }
  // A second pass is needed because a later member can bring its group in, after the earlier
  // members have already been looked at.
  for (const CfgValue& v : values) {
    if (std::find(groups.begin(), groups.end(), v.group) == groups.end()) continue;
    bool ok = false;
    if (v.kind == CfgValue::kNumber) {
      uint32_t n = numberOf(v);
      ok = regWriteNumber(v.name.c_str(), &n);
    } else if (v.kind == CfgValue::kBinary) {
      ok = regWriteBinary(v.name.c_str(), v.bytes.data(), static_cast<uint32_t>(v.bytes.size()));
    } else {
      ok = regWriteString(v.name.c_str(), std::string(v.bytes.begin(), v.bytes.end()).c_str());
    }
    if (!ok && v.failure) plsysDebugOutput(v.failure);
    // The snapshot follows what was just written, so a second save in the same session does not
    // write the value again.
    for (CfgValue& s : shown_)
      if (s.name == v.name) s = v;
    // The mode and depth are left out of the snapshot when their lists are empty at loading; such
    // a value joins it here on its first save.
    if (std::none_of(shown_.begin(), shown_.end(), [&](const CfgValue& s) { return s.name == v.name; })) shown_.push_back(v);
  }
}

// --- Application page ----------------------------------------------------------------------------

void TConfig::ShowApplicationPage() {
  ListApplications();
  AppCombo.enabled = false;
  regOpenAppKey(AppName.text.c_str());
  ShowAppRule();
}

// Shows the limits of the key that is open now, in the same order as SaveAppRule writes them; a
// missing limit is shown as 0.
void TConfig::ShowAppRule() {
  CfgEdit* edits[4] = {&MinWidth, &MinHeight, &MaxWidth, &MaxHeight};
  const char* names[4] = {"minxrez", "minyrez", "maxxrez", "maxyrez"};
  for (int i = 0; i < 4; ++i) {
    char text[16];
    snprintf(text, sizeof text, "%0d", static_cast<int>(readNumberOr(names[i], 0)));
    edits[i]->text = text;
  }
}

void TConfig::SaveAppRule() {
  const CfgEdit* edits[4] = {&MinWidth, &MinHeight, &MaxWidth, &MaxHeight};
  const char* names[4] = {"minxrez", "minyrez", "maxxrez", "maxyrez"};
  for (int i = 0; i < 4; ++i) writeNumber(names[i], parseNumber(edits[i]->text));
}

void TConfig::AppListClick() {
  if (AppList.items.empty()) return;
  AppName.text = AppList.text();
  // The sorted list puts a name ahead of longer names that begin with it, so the prefix search
  // finds the clicked entry again.
  AppNameChange();
  regOpenAppKey(AppName.text.c_str());
  ShowAppRule();
}

// Moves the selection to the first entry beginning with the typed text, ignoring case. An empty
// text selects the first entry, and a text without a match leaves the selection where it was.
void TConfig::AppNameChange() {
  if (AppList.items.empty()) return;
  if (AppName.text.empty()) {
    AppList.index = 0;
    return;
  }
  for (size_t i = 0; i < AppList.items.size(); ++i) {
    if (startsNoCase(AppList.items[i], AppName.text)) {
      AppList.index = static_cast<int>(i);
      return;
    }
  }
}

void TConfig::SaveClick() {
  const std::string name = AppName.text;
  if (name.empty()) return;
  // A known name only gets its limits rewritten, under the spelling already in the list. An
  // unknown name gets a key, the Configurable mark and an entry in both lists.
  int at = findNoCase(AppList, name);
  if (at >= 0) {
    regOpenAppKey(AppList.items[static_cast<size_t>(at)].c_str());
    SaveAppRule();
    AppList.index = at;
    return;
  }
  if (!regOpenAppKey(name.c_str())) return;
  writeNumber("Configurable", 1);
  AppList.index = AppList.add(name);
  // Added alongside AppList to keep the two lists parallel; add keeps the selection of AppCombo on
  // the application it was on.
  AppCombo.add(name);
  SaveAppRule();
}

void TConfig::DeleteClick() {
  const int at = findNoCase(AppList, AppName.text);
  if (at < 0) return;
  if (!box_->askYesNo(kAskDelete, kBoxCaption)) return;
  const std::string name = AppList.items[static_cast<size_t>(at)];
  regDeleteKey(name.c_str());
  AppList.items.erase(AppList.items.begin() + at);
  // The selection is cleared if it was on the deleted entry and moves up by one if it was below,
  // so it stays on the same name.
  if (AppList.index == at) {
    AppList.index = -1;
  } else if (AppList.index > at) {
    --AppList.index;
  }
  auto removeAt = [](CfgList& list, int i) {
    if (i < 0 || static_cast<size_t>(i) >= list.items.size()) return;
    list.items.erase(list.items.begin() + i);
    if (list.index > i) --list.index;
  };
  if (AppCombo.index >= 0 && sameNoCase(AppCombo.text(), name)) {
    int was = AppCombo.index;
    AppCombo.items.erase(AppCombo.items.begin() + was);
    int n = static_cast<int>(AppCombo.items.size());
    // Selects the entry that moved into the gap, or the new last one: deleting row 2 of three
    // leaves two entries and selects row 1.
    AppCombo.index = n == 0 ? -1 : was < n ? was : n - 1;
  } else {
    removeAt(AppCombo, at);
  }
  if (sameNoCase(shownApp_, name)) {
    // The pages showed the deleted application: its edits go with its key, and the pages show the
    // application the bottom list chose instead (or nothing), so that no later save brings the
    // deleted key back.
    changed = false;
    Apply.enabled = false;
    shownApp_.clear();
    if (AppCombo.index >= 0) {
      // The reload is not an edit, so marking is suppressed, and a new snapshot replaces the one
      // taken from the deleted application.
      loading = true;
      LoadAppSettings();
      RefreshVideoPage();
      RefreshAudioPage();
      loading = false;
      takeSnapshot();
    }
  }
  if (AppList.items.empty()) {
    AppName.text.clear();
  } else {
    int n = static_cast<int>(AppList.items.size());
    AppName.text = AppList.items[static_cast<size_t>(at < n ? at : n - 1)];
  }
  AppNameChange();
}

// --- Form handlers -------------------------------------------------------------------------------

void TConfig::OKClick() {
  SaveSettings();
  closed = true;
}

// Closing without saving still offers to save pending edits; the form closes whatever the answer.
void TConfig::CancelClick() {
  AskSave();
  closed = true;
}

void TConfig::ApplyClick() {
  SaveSettings();
  Apply.enabled = false;
}

void TConfig::AppComboChange() {
  // AppCombo already shows the new application, but shownApp_ still names the old one, so the
  // edits are saved to where they were made. This must come before LoadAppSettings replaces both
  // the controls and shownApp_.
  AskSave();
  loading = true;
  LoadAppSettings();
  RefreshVideoPage();
  RefreshAudioPage();
  loading = false;
  Apply.enabled = false;
  takeSnapshot();
}

void TConfig::DeviceComboChange() {
  MarkChanged();
  RefreshVideoPage();
}

// Only the modes depend on the depth, so the rest of the page is left alone.
void TConfig::BppComboChange() {
  MarkChanged();
  ListModes();
}

void TConfig::ModeComboChange() { MarkChanged(); }
void TConfig::FullScreenClick() { MarkChanged(); }
void TConfig::DynamicClick() { MarkChanged(); }
void TConfig::FilterClick() { MarkChanged(); }

void TConfig::PageControl1Change() {
  // Visiting a page refreshes its controls, which must not count as an edit.
  loading = true;
  if (page == CFG_PAGE_VIDEO) {
    RefreshVideoPage();
    AppCombo.enabled = true;
  } else if (page == CFG_PAGE_AUDIO) {
    plsysDebugOutput("Audio tab.\n");
    AppCombo.enabled = true;
    // "None" alone: nothing the player could pick, and the stored choice (unchanged) is kept.
    if (!noDeviceTold_ && AudioDeviceCombo.items.size() <= 1) {
      noDeviceTold_ = true;
      box_->tell(kNoSoundDevice, kBoxCaption);
    }
  } else {
    ShowApplicationPage();
  }
  loading = false;
}

// Stands for a click by the user: the state is toggled first, then the handler runs and finds the
// new state.
void TConfig::ClickFullScreen() {
  FullScreen.checked = !FullScreen.checked;
  FullScreenClick();
}

void TConfig::ClickDynamic() {
  Dynamic.checked = !Dynamic.checked;
  DynamicClick();
}

// --- Audio page ----------------------------------------------------------------------------------

void TConfig::InitAudioPage() {
  int devices = 0, lines = 0, drives = 0;
  // The table is filled once per form, so a repeated call leaves the lists and their selections
  // untouched.
  if (audio.built) return;
  EnumSoundDevices(&audio, audioSource_, &devices, &lines, &drives);
  AudioDeviceCombo.clear();
  // Row i has to stay audio.devices[i], as the selected row indexes that table directly.
  for (const SOUNDDEVICE& d : audio.devices) AudioDeviceCombo.add(cut(d.name, kNameLimit));
  AudioDeviceCombo.index = AudioDeviceCombo.items.empty() ? -1 : 0;
  comboMixerLines.clear();
  int cdLine = -1;
  for (const std::string& line : audio.lines) {
    // Lines are stored and looked up by name alone, so a second line with the same name could not
    // be told apart.
    if (comboMixerLines.find(line) >= 0) continue;
    int at = comboMixerLines.add(line);
    if (line.find("CD") != std::string::npos) cdLine = at;
  }
  comboMixerLines.index = cdLine >= 0 ? cdLine : comboMixerLines.items.empty() ? -1 : 0;
  AppCombo.enabled = true;
  CDDeviceCombo.clear();
  for (int i = 0; i < static_cast<int>(audio.drives.size()); ++i) {
    char name[AUDIO_DRIVE_NAME];
    if (GetCDDriveName(audio, i, name, sizeof name) == 0) CDDeviceCombo.add(name);
  }
  CDDeviceCombo.index = CDDeviceCombo.items.empty() ? -1 : 0;
  Button1.enabled = audioSource_->canStartMixer();
}

void TConfig::RefreshAudioPage() {
  int i = AudioDeviceCombo.index;
  // Entry 0 is "None", so both it and a missing selection disable the 3-D controls.
  if (i > 0 && static_cast<size_t>(i) < audio.devices.size()) {
    if (audio.devices[static_cast<size_t>(i)].hardware3d) {
      AudioHW3d.enabled = AudioSW3d.enabled = true;
    } else {
      AudioHW3d.enabled = false;
    }
    // Only 1 selects software mixing; other values go to hwSteps, which falls back to software if
    // the device has no hardware 3-D.
    if (mixMethod == 1) {
      swSteps();
    } else {
      hwSteps();
    }
    CheckSpatialMethod(spatialMethod);
  } else {
    AudioHW3d.enabled = AudioSW3d.enabled = false;
    for (CfgCheck& b : Spatial) b.enabled = false;
  }
  sldrMixerDevice.enabled = !comboMixerLines.text().empty() && comboMixerLines.text() != aeMIXER_OWN_CD_LINE;
  AppCombo.enabled = true;
  MarkChanged();
}

void TConfig::SaveAudioSettings() { writeChanged(audioValues()); }

void TConfig::EnableSpatialMethods(uint32_t flags) {
  // Bit i of the flags belongs to button i: flags 0x11 enable buttons 0 and 4 and disable the
  // others.
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) Spatial[i].enabled = (flags & (1u << i)) != 0;
}

void TConfig::CheckSpatialMethod(int method) {
  // A stored method outside 0..4 checks no button.
  if (method >= 0 && method < CFG_SPATIAL_COUNT) checkSpatial(method);
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) {
    if (i != method) Spatial[i].checked = false;
  }
  MarkChanged();
}

void TConfig::checkSpatial(int method) {
  // Does nothing if the button is already checked, so SpatialClick, and with it spatialMethod,
  // follows only a change.
  if (Spatial[method].checked) return;
  for (int i = 0; i < CFG_SPATIAL_COUNT; ++i) Spatial[i].checked = i == method;
  SpatialClick(method);
}

void TConfig::checkAudioHW3d() {
  // This stops the recursion. hwSteps calls here, the click handler calls hwSteps again, and the
  // second call finds the box checked and returns. For that, checked must be set before the
  // handler runs; checkAudioSW3d works the same way with swSteps.
  if (AudioHW3d.checked) return;
  AudioHW3d.checked = true;
  AudioSW3d.checked = false;
  AudioHW3dClick();
}

void TConfig::checkAudioSW3d() {
  if (AudioSW3d.checked) return;
  AudioSW3d.checked = true;
  AudioHW3d.checked = false;
  AudioSW3dClick();
}

// Switches to software mixing: the spatial buttons are enabled according to the device's method
// flags, and the current method is checked again.
void TConfig::swSteps() {
  checkAudioSW3d();
  SpatialMethod.enabled = true;
  int i = AudioDeviceCombo.index;
  EnableSpatialMethods(i >= 0 && static_cast<size_t>(i) < audio.devices.size() ? audio.devices[static_cast<size_t>(i)].methodFlags : 0);
  mixMethod = 1;
  CheckSpatialMethod(spatialMethod);
  MarkChanged();
}

void TConfig::hwSteps() {
  int i = AudioDeviceCombo.index;
  if (i >= 0 && static_cast<size_t>(i) < audio.devices.size() && audio.devices[static_cast<size_t>(i)].hardware3d) {
    checkAudioHW3d();
    // With hardware mixing the page shows method 1 and locks the spatial buttons, so the user
    // cannot pick a software method beside it.
    CheckSpatialMethod(1);
    for (CfgCheck& b : Spatial) b.enabled = false;
    mixMethod = 2;
  } else {
    // The device has no hardware 3-D. The hardware box is cleared before the software steps, so
    // that the two boxes are not both left checked.
    AudioHW3d.checked = false;
    swSteps();
    mixMethod = 1;
  }
  MarkChanged();
}

void TConfig::AudioSW3dClick() { swSteps(); }
void TConfig::AudioHW3dClick() { hwSteps(); }
void TConfig::ClickAudioHW3d() { checkAudioHW3d(); }
void TConfig::ClickAudioSW3d() { checkAudioSW3d(); }
void TConfig::ClickSpatial(int method) {
  if (method >= 0 && method < CFG_SPATIAL_COUNT) checkSpatial(method);
}

void TConfig::SpatialClick(int method) {
  MarkChanged();
  spatialMethod = method;
}

void TConfig::AudioDeviceComboChange() {
  RefreshAudioPage();
  MarkChanged();
}
void TConfig::comboMixerLinesChange() {
  RefreshAudioPage();
  MarkChanged();
}
void TConfig::CDDeviceComboChange() {
  RefreshAudioPage();
  MarkChanged();
}

void TConfig::sldrMixerDeviceChange() {
  std::string line = comboMixerLines.text();
  // The game's own line is no control of the system: the game sets it from its music volume.
  if (line.empty() || line == aeMIXER_OWN_CD_LINE) return;
  // The slider is held to 0..127 and scaled by 516, so the highest position gives 65532, just
  // inside the 65535 that setLineVolume accepts; position 64 gives 33024. The volume is set at
  // once and is not part of the saved values.
  int pos = sldrMixerDevice.position < 0 ? 0 : sldrMixerDevice.position > 127 ? 127 : sldrMixerDevice.position;
  audioSource_->setLineVolume(line.c_str(), static_cast<uint32_t>(pos) * 516u);
}

void TConfig::Button1Click() {
  // InitAudioPage enables the button only if a mixer program can be started.
  if (Button1.enabled) audioSource_->startMixer();
}
