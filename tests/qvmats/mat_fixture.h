// Test support of the material tests: a fresh data folder and overlay, the recording device open,
// the material system started, and helpers that read the device record and lay out files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matfile.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace mattest {
namespace fs = std::filesystem;

inline uint32_t fbits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

// Lines of the device record that begin with the prefix.
inline std::vector<std::string> recLines(const char* prefix = "") {
  std::vector<std::string> out;
  for (int i = 0; i < plgfxRecCount(); ++i) {
    if (strncmp(plgfxRecLine(i), prefix, strlen(prefix)) == 0) out.emplace_back(plgfxRecLine(i));
  }
  return out;
}

// One table of an extensible file as a test lays it out: its code and bytes.
struct Table {
  uint32_t code;
  std::vector<uint8_t> bytes;
};

inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + static_cast<size_t>(i)] = static_cast<uint8_t>(x >> (8 * i));
}
inline void put16(std::vector<uint8_t>& v, size_t at, int32_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}

// A file of records in the given order (then the closing record), the tables after them in the
// order of `placement` (indices into tables), so that record order and byte order can differ.
inline std::vector<uint8_t> layout(const std::vector<Table>& tables, const std::vector<size_t>& placement) {
  size_t head = 8 * (tables.size() + 1);
  std::vector<size_t> offset(tables.size());
  size_t at = head;
  for (size_t i : placement) {
    offset[i] = at;
    at += tables[i].bytes.size();
  }
  std::vector<uint8_t> out(at, 0);
  for (size_t i = 0; i < tables.size(); ++i) {
    put32(out, 8 * i, tables[i].code);
    put16(out, 8 * i + 4, static_cast<int32_t>(offset[i]));
    put16(out, 8 * i + 6, static_cast<int32_t>(tables[i].bytes.size()));
    if (!tables[i].bytes.empty()) memcpy(out.data() + offset[i], tables[i].bytes.data(), tables[i].bytes.size());
  }
  return out;
}

// The tables of a material as our writer lays them out, one by one.
inline std::vector<Table> tablesOf(const MATFILEDATA& d, const std::vector<uint32_t>& codes) {
  std::vector<Table> out;
  for (uint32_t code : codes) {
    Table t{code, std::vector<uint8_t>(static_cast<size_t>(matfileTableSize(&d, code)))};
    matfileEncodeTable(&d, code, t.bytes.data());
    out.push_back(t);
  }
  return out;
}

// A two-stage material's contents: a texture modulated by vertex colour, then a second added.
inline MATFILEDATA twoStageData() {
  MATFILEDATA d{};
  d.version = 1;
  d.type = QVMAT_TYPE_SPECULAR;
  d.stageMask = 3;
  d.stageCount = 2;
  const MATINFO info{{0.25f, 0.5f, 0.75f, 1.0f}, {0.1f, 0.2f, 0.3f, 0.0f}, {0.9f, 0.8f, 0.7f, 0.0f},
                     {0.0f, 0.0f, 0.0f, 0.0f}, 12.5f, 1.0f, 200};
  d.info = info;
  d.priority = 7;
  d.stages[0] = {QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR, QVMAT_ANIM_SCROLL | QVMAT_ANIM_LINEAR,
                 {0.0f, 0.0f, 1.0f, 1.0f}, {fbits(0.5f), fbits(0.0f), fbits(4.0f), fbits(4.0f)}, "road"};
  d.stages[1] = {QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR | QVMAT_STAGE_ADD, 0, {0.5f, 0.25f, 2.0f, 2.0f},
                 {0, 0, 0, 0}, "dirt"};
  return d;
}

// A data folder and overlay of its own, the recording device and a started material system.
class MatTest : public testing::Test {
 protected:
  std::string base, data;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = testing::TempDir() + "qvmat_" + info->test_suite_name() + "_" + info->name() + "_" + std::to_string(getpid());
    data = datafolder::open(base, {"mats"});
    openDevice();
    qvtexTestReset();
    ASSERT_EQ(qvmatInit(16), 1);
    plgfxRecClear();
  }
  void TearDown() override {
    gltest::closeMaterials();
    plgfxRecSetMachine(nullptr, 0);
    qvfsShutdown();
    fs::remove_all(base);
  }
  // The recording device with the material system's hooks, its fog states as a new device's.
  static void openDevice() {
    ASSERT_TRUE(gltest::openRecordingDevice([] {
      qvmatInstallDeviceHooks();
      d3dFogResetForTest();
    }));
  }
  void putFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::ofstream out(data + "/" + rel, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  MATERIAL create(const char* name, uint32_t type, uint32_t mask) {
    MATDESCRIPTION d{name, type, mask, 0};
    MATERIAL m = nullptr;
    EXPECT_EQ(qvmatCreate(&d, &m), 1) << qvmatInterpretErrorCode();
    return m;
  }
  // A material with textures on every stage, ready to draw.
  MATERIAL textured(const char* name, uint32_t type, uint32_t mask, const std::vector<const char*>& textures,
                    uint32_t flags = QVMAT_STAGE_WRAP | QVMAT_STAGE_BILINEAR) {
    MATERIAL m = create(name, type, mask);
    uint32_t count = 0;
    qvmatGetStageCount(m, &count);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t stage = 0;
      qvmatStageTypeFromIndex(m, i, &stage);
      EXPECT_EQ(qvmatSetStageFlags(m, stage, flags), 1);
      EXPECT_EQ(qvmatSetStageTexName(m, stage, textures[i]), 1);
    }
    return m;
  }
};

}  // namespace mattest
