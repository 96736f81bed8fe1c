// Test support of the effects library: a private data folder holding the scripts, the real
// parser over it, a seeded generator, a fatal hook that throws, and recording effect types.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvcore/qvrand.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "gamelibs/gseffects/fx.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace fxtest {
namespace fs = std::filesystem;

struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void throwingHook(const char* text) { throw FatalError(text); }

// The end notifications a test's effects gave back, through countEnd.
inline int g_ends = 0;
inline void countEnd(void*) { ++g_ends; }

// What the recording trigger saw and does: each call is logged; when startParts is set it
// starts a part (fills the slot) that the test ends through partEnd.
struct RecState {
  std::vector<std::string> fired;
  std::vector<FXCALLBACK> ends;  // the end notifications handed to started parts
  int startParts = 0;
  int stops = 0;
};
inline RecState g_rec;

inline void recStop(void* part) {
  ++g_rec.stops;
  (void)part;
}
inline int recTrigger(EFFECTINST*, FXCALLBACK* slot, FXCALLBACK* endNotify, const char* name, void**) {
  g_rec.fired.emplace_back(name);
  if (!g_rec.startParts) return 0;
  *slot = {recStop, &g_rec};
  g_rec.ends.push_back(*endNotify);
  return 1;
}
inline int recTrigger2(EFFECTINST* i, FXCALLBACK* s, FXCALLBACK* e, const char* n, void** c) {
  return recTrigger(i, s, e, n, c);
}
inline void* recFind(const char* name) { return std::string(name) == "KNOWN" ? &g_rec : nullptr; }

class FxTest : public testing::Test {
 protected:
  std::string base, data;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = testing::TempDir() + "gsfx_" + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(getpid());
    data = datafolder::open(base, {"scripts"});
    qvSetFatalHook(throwingHook);
    qvSrand(1);
    g_rec = RecState{};
    fxSetWorldScale(1.0f);
  }
  void TearDown() override {
    fxShutdownEffects();
    qvSetFatalHook(nullptr);
    qvfsShutdown();
    fs::remove_all(base);
  }
  void put(const std::string& rel, const std::string& text) {
    std::ofstream out(data + "/" + rel, std::ios::binary);
    out << text;
  }
  // Starts the library on an effects.sfx of the given text.
  void init(const std::string& sfx, int arena = 65536) {
    put("scripts/effects.sfx", sfx);
    // The scripts whose absence is fatal start empty unless the test wrote its own.
    for (const char* required : {"scripts/volumes.vol", "scripts/particle.ptl", "scripts/emitters.emt", "scripts/light.lts",
                                 "scripts/flash.fsh"}) {
      if (!fs::exists(data + "/" + required)) put(required, "");
    }
    for (const char* required : {"xplodes.txt", "morph.mrp", "anims.anm", "trlparts.tpt", "trlsegs.tsg", "trails.trl"}) {
      if (!fs::exists(data + "/scripts/" + required)) put(std::string("scripts/") + required, "");
    }
    ASSERT_EQ(fxInitEffects(arena), 1);
  }
  // Empties the registry, registers the recording types REC and REC2, and loads test.sfx.
  void loadRec(const std::string& sfx) {
    fxResetEffectDefs();
    ASSERT_GE(fxRegisterEffectType("REC", recTrigger, recFind), 0);
    ASSERT_GE(fxRegisterEffectType("REC2", recTrigger2, nullptr), 0);
    put("scripts/test.sfx", sfx);
    LoadEffectDesc("test");
  }
  // The fatal text of loading test.sfx, "" when it loads.
  std::string loadFatal(const std::string& sfx) {
    try {
      loadRec(sfx);
    } catch (const FatalError& e) {
      fxAbandonScriptForRecovery();
      qvFatalRecover();
      return e.what();
    }
    return "";
  }
};

// The same with the recording device open inside a scene and the material system started.
class FxDeviceTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    ASSERT_TRUE(gltest::openMaterials(16));
    ASSERT_EQ(d3dBeginScene(), 1);
    plgfxRecClear();
  }
  void TearDown() override {
    d3dEndScene();
    gltest::closeMaterials();
    FxTest::TearDown();
  }
};

}  // namespace fxtest
