// The driver table: the null entries' traces and results, and the registry with recording drivers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aedrv.h"
#include "tests/qvaudio/fake_driver.h"

namespace {
// The name is the exact text the null entry is expected to trace, so it must match the slot's
// spelling in the driver's messages.
struct SlotCall {
  const char* name;
  std::function<int(aeDriver&, SS*)> call;
};

// Every slot in table order, each called with the sound where that slot takes it.
std::vector<SlotCall> everySlot() {
  // Static, so that the GetWFMT lambda can take its address without capturing anything.
  static const aeWaveFormat* fmt = nullptr;
  // Wrapping each slot in a lambda of one signature lets a single loop call functions with
  // different parameters. Output arguments are locals whose values are thrown away, since only the
  // trace and the result are checked.
  return {
      {"Allocate", [](aeDriver& d, SS* s) { return d.Allocate(nullptr, s); }},
      {"SSDescGetSize", [](aeDriver& d, SS* s) { uint32_t v; return d.SSDescGetSize(s, &v); }},
      {"SSHWGetSize", [](aeDriver& d, SS* s) { uint32_t v; return d.SSHWGetSize(s, &v); }},
      {"Load", [](aeDriver& d, SS* s) { return d.Load(nullptr, s); }},
      {"Destroy", [](aeDriver& d, SS* s) { return d.Destroy(s); }},
      {"HWIsAvailable", [](aeDriver& d, SS* s) { return d.HWIsAvailable(s); }},
      {"Unload", [](aeDriver& d, SS* s) { return d.Unload(s); }},
      {"Play", [](aeDriver& d, SS* s) { return d.Play(nullptr, s, 0, nullptr); }},
      {"Start", [](aeDriver& d, SS* s) { return d.Start(s, 0, nullptr); }},
      {"Stop", [](aeDriver& d, SS* s) { return d.Stop(s, 0); }},
      {"Pause", [](aeDriver& d, SS* s) { return d.Pause(s, 0); }},
      {"Resume", [](aeDriver& d, SS* s) { return d.Resume(s, 0); }},
      {"Lock", [](aeDriver& d, SS* s) { return d.Lock(s, 0); }},
      {"Unlock", [](aeDriver& d, SS* s) { return d.Unlock(s, 0); }},
      {"SetPos", [](aeDriver& d, SS* s) { return d.SetPos(s, 0, 10); }},
      {"GetPos", [](aeDriver& d, SS* s) { uint32_t v; return d.GetPos(s, 0, &v); }},
      {"SetVolume", [](aeDriver& d, SS* s) { int32_t v = -100; return d.SetVolume(s, 0, &v, 127); }},
      {"GetVolume", [](aeDriver& d, SS* s) { int32_t v; return d.GetVolume(s, 0, &v); }},
      {"SetFreq", [](aeDriver& d, SS* s) { return d.SetFreq(s, 0, 22050); }},
      {"GetFreq", [](aeDriver& d, SS* s) { int32_t v; return d.GetFreq(s, 0, &v); }},
      {"SetPan", [](aeDriver& d, SS* s) { return d.SetPan(s, 0, -10000); }},
      {"GetPan", [](aeDriver& d, SS* s) { int32_t v; return d.GetPan(s, 0, &v); }},
      {"SetTrigger", [](aeDriver& d, SS* s) { return d.SetTrigger(s, 0, 1); }},
      {"GetTrigger", [](aeDriver& d, SS* s) { int32_t v; return d.GetTrigger(s, 0, &v); }},
      {"SetType", [](aeDriver& d, SS* s) { return d.SetType(s, 1); }},
      {"GetType", [](aeDriver& d, SS* s) { int32_t v; return d.GetType(s, &v); }},
      {"GetStatus", [](aeDriver& d, SS* s) { int32_t v; return d.GetStatus(s, 0, &v); }},
      {"GetUseCount", [](aeDriver& d, SS* s) { int32_t v; return d.GetUseCount(s, &v); }},
      {"SetFrameUseCount", [](aeDriver& d, SS* s) { return d.SetFrameUseCount(s, 2); }},
      {"GetFrameUseCount", [](aeDriver& d, SS* s) { int32_t v; return d.GetFrameUseCount(s, &v); }},
      {"IncFrameUseCount", [](aeDriver& d, SS* s) { return d.IncFrameUseCount(s); }},
      {"DecFrameUseCount", [](aeDriver& d, SS* s) { return d.DecFrameUseCount(s); }},
      {"GetDuration", [](aeDriver& d, SS* s) { uint32_t v; return d.GetDuration(s, &v); }},
      {"GetBytesPerSec", [](aeDriver& d, SS* s) { uint32_t v; return d.GetBytesPerSec(s, &v); }},
      {"GetSize", [](aeDriver& d, SS* s) { uint32_t v; return d.GetSize(s, &v); }},
      {"GetRecordedFreq", [](aeDriver& d, SS* s) { uint32_t v; return d.GetRecordedFreq(s, &v); }},
      {"Set3dParams", [](aeDriver& d, SS* s) { return d.Set3dParams(s, 0, nullptr, 1); }},
      {"GetCaps", [](aeDriver& d, SS* s) { uint32_t v; return d.GetCaps(s, 0, &v); }},
      {"GetDataSize", [](aeDriver& d, SS* s) { uint32_t v; return d.GetDataSize(s, &v); }},
      {"Slot39", [](aeDriver& d, SS*) { return d.Slot39(5); }},
      {"GetOutputSamples", [](aeDriver& d, SS* s) { char b[4]; return d.GetOutputSamples(s, 0, b, sizeof b); }},
      {"GetWFMT", [](aeDriver& d, SS* s) { return d.GetWFMT(s, &fmt); }},
      {"CreateNew", [](aeDriver& d, SS* s) { return d.CreateNew(s, 100, 1); }},
      {"CopyData", [](aeDriver& d, SS* s) { return d.CopyData(s, 0, "x"); }},
  };
}

// The trace text after its location.
std::string traceOf(const std::function<int()>& call, int* result) {
  // Only the call itself runs between the start and the end of the capture, so nothing else can
  // end up in the compared text.
  testing::internal::CaptureStderr();
  *result = call();
  std::string out = testing::internal::GetCapturedStderr();
  // A trace starts with its location, closed by " : ", and the text begins three characters after
  // that. Output without the separator comes back whole, so a silent call gives an empty string
  // and an unexpected message still shows up in the comparison.
  size_t at = out.find(" : ");
  return at == std::string::npos ? out : out.substr(at + 3);
}

// All other fields are zero, so the sound has no instances and no driver. The type is not checked,
// which lets a test build a record with a bad one.
SS soundOfType(int32_t type) {
  SS s{};
  s.type = type;
  snprintf(s.name, sizeof s.name, "ENGINE1");
  return s;
}
}  // namespace

TEST(AeNullDriver, EverySlotTracesItsNameAndTypeAndReturnsOne) {
  aeDriver d;
  // Zeroed so that a slot aeNullRegister forgets holds a null pointer instead of stack garbage,
  // and calling it fails in a predictable way.
  memset(&d, 0, sizeof d);
  // Filling the table answers 1, the same result its entries give. A register function that builds
  // on it, like fakeRegister in the bank tests, therefore returns its own 0.
  EXPECT_EQ(aeNullRegister(&d), 1);
  SS s = soundOfType(aeTYPE_SAMP3D);
  auto slots = everySlot();
  // The loop checks only what everySlot lists, so a slot added to the table needs an entry there
  // and a new count here. Counted from 0, Slot39 is entry 39 of the 44.
  ASSERT_EQ(slots.size(), 44u);
  for (const SlotCall& slot : slots) {
    SCOPED_TRACE(slot.name);
    int r = 0;
    std::string text = traceOf([&] { return slot.call(d, &s); }, &r);
    EXPECT_EQ(r, 1);
    // The unnamed slot takes no sound, so no type can be named; it still answers instead of
    // leaving a null pointer to jump through.
    std::string want = std::string(slot.name) == "Slot39" ? "Slot39 not implemented\n"
                                                          : std::string(slot.name) + " not implemented for type 3d\n";
    EXPECT_EQ(text, want);
  }
}

// The trace looks up the type's name from the sound, so that lookup has to cope with a type
// outside the table and with no sound at all.
TEST(AeNullDriver, PauseNamesEachTypeAndSurvivesABadRecord) {
  aeDriver d;
  aeNullRegister(&d);
  // Indexed by type number, 0 to 5, so the order matters.
  const char* names[] = {"wav", "mid", "stream", "3d", "cd", "wma"};
  for (int32_t type = 0; type < aeTYPE_COUNT; ++type) {
    SS s = soundOfType(type);
    int r = 0;
    EXPECT_EQ(traceOf([&] { return d.Pause(&s, 0); }, &r), std::string("Pause not implemented for type ") + names[type] + "\n");
    EXPECT_EQ(r, 1);
  }
  // 77 is outside the range of 0 to 5, so the name must come out as "unknown" and not be read from
  // beyond the end of the names.
  SS bad = soundOfType(77);
  int r = 0;
  EXPECT_EQ(traceOf([&] { return d.Pause(&bad, 0); }, &r), "Pause not implemented for type unknown\n");
  EXPECT_EQ(traceOf([&] { return d.Stop(nullptr, 0); }, &r), "Stop not implemented for type unknown\n");
}

TEST(AeDriverRegistry, OwnDriversGiveSixSeparateNullTablesAndExtensions) {
  // The registry belongs to the process and not to a test, so drivers left by an earlier test have
  // to go before the first lookup can expect null.
  aefake::removeAll();
  EXPECT_EQ(aeGetDriver(aeTYPE_SAMPLE), nullptr);
  ASSERT_EQ(aeRegisterDrivers(), 0);
  // A set keeps equal pointers once, so it reaches six only if no two types share a table. With a
  // shared one, an entry set for one type would change the other.
  std::set<aeDriver*> seen;
  const char* names[] = {"wav", "mid", "stream", "3d", "cd", "wma"};
  // These differ from the type names: stream and 3d sounds are also stored as wav files.
  const char* extensions[] = {"wav", "mid", "wav", "wav", "cd", "wma"};
  for (int32_t type = 0; type < aeTYPE_COUNT; ++type) {
    aeDriver* d = aeGetDriver(type);
    ASSERT_NE(d, nullptr);
    seen.insert(d);
    EXPECT_STREQ(aeGetTypeExtension(type), extensions[type]);
    SS s = soundOfType(type);
    int r = 0;
    // The sample and stream drivers are built: Pause of a sound that has no instance answers 202, silently.
    if (type == aeTYPE_SAMPLE || type == aeTYPE_SAMP3D || type == aeTYPE_STREAM) {
      EXPECT_EQ(traceOf([&] { return d->Pause(&s, 0); }, &r), "");
      EXPECT_EQ(r, 202);
      continue;
    }
    // The compressed-music driver's Pause does nothing and answers 0.
    if (type == aeTYPE_WMEDIA) {
      EXPECT_EQ(traceOf([&] { return d->Pause(&s, 0); }, &r), "");
      EXPECT_EQ(r, 0);
      continue;
    }
    // Only mid and cd get this far, the two types whose Pause is still the null entry.
    EXPECT_EQ(traceOf([&] { return d->Pause(&s, 0); }, &r), std::string("Pause not implemented for type ") + names[type] + "\n");
  }
  EXPECT_EQ(seen.size(), 6u);
  // Type numbers just outside either end are answered with null instead of reading beyond the
  // table.
  EXPECT_EQ(aeGetDriver(-1), nullptr);
  EXPECT_EQ(aeGetDriver(aeTYPE_COUNT), nullptr);
  EXPECT_EQ(aeGetTypeExtension(6), nullptr);
  aefake::removeAll();
}

TEST(AeDriverRegistry, CallsReachTheTableOfTheSoundsType) {
  aefake::installAll();
  ASSERT_EQ(aeRegisterDrivers(), 0);
  SS midi = soundOfType(aeTYPE_MIDI);
  SS three = soundOfType(aeTYPE_SAMP3D);
  // Registration is recorded too, as "0:register" and so on, so the log is emptied to leave only
  // the calls made below.
  aefake::g_calls.clear();
  int32_t volume = -250;
  EXPECT_EQ(aeGetDriver(midi.type)->Pause(&midi, 2), 0);
  EXPECT_EQ(aeGetDriver(three.type)->SetVolume(&three, 1, &volume, 100), 0);
  EXPECT_EQ(aeGetDriver(three.type)->Play(nullptr, &three, 0, nullptr), 0);
  // The number before the colon is the type whose table was reached: 1 for the midi sound and 3
  // for the 3d one. The volume is passed by pointer but recorded as its value, -250.
  EXPECT_EQ(aefake::g_calls,
            (std::vector<std::string>{"1:Pause(ENGINE1,2)", "3:SetVolume(ENGINE1,1,-250,100)", "3:Play(ENGINE1,0)"}));
  // A slot the fake leaves alone keeps its null entry.
  int r = 0;
  EXPECT_EQ(traceOf([&] { return aeGetDriver(three.type)->Resume(&three, 0); }, &r), "Resume not implemented for type 3d\n");
  EXPECT_EQ(r, 1);
  // Takes the recording drivers out again so that they do not stay registered for later tests.
  aefake::removeAll();
}

TEST(AeDriverRegistry, FailedRegistrationReturnsItsCodeAndIsTriedAgain) {
  aefake::installAll();
  // Type 2 fails, which leaves types on both sides of it to check: 0 and 1 before, 3 to 5 after.
  aefake::g_registerResult[aeTYPE_STREAM] = 501;
  EXPECT_EQ(aeRegisterDrivers(), 501);
  // Types are registered in ascending order and the first failure ends the run, so 3, 4 and 5 are
  // not tried.
  EXPECT_EQ(aefake::g_calls, (std::vector<std::string>{"0:register", "1:register", "2:register"}));
  // A failure does not undo earlier registrations. The midi driver stays usable, while the failed
  // type and those after it have no table.
  EXPECT_NE(aeGetDriver(aeTYPE_MIDI), nullptr);
  EXPECT_EQ(aeGetDriver(aeTYPE_STREAM), nullptr);
  EXPECT_EQ(aeGetDriver(aeTYPE_WMEDIA), nullptr);
  // The next attempt registers what is missing and leaves the registered drivers as they are.
  aefake::g_calls.clear();
  aefake::g_registerResult[aeTYPE_STREAM] = 0;
  EXPECT_EQ(aeRegisterDrivers(), 0);
  // Types 0 and 1 are absent because they already have a driver. Calling aeRegisterDrivers again
  // therefore resumes at the type that failed.
  EXPECT_EQ(aefake::g_calls, (std::vector<std::string>{"2:register", "3:register", "4:register", "5:register"}));
  for (int32_t type = 0; type < aeTYPE_COUNT; ++type) EXPECT_NE(aeGetDriver(type), nullptr);
  aefake::removeAll();
}
