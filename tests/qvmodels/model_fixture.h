// Test support of the model tests: a fresh data folder, the recording device open, the material
// system started, and mesh files written through our builder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvddoo/d3d/d3d.h"
#include "engine/qvddoo/qvdev.h"
#include "engine/qvio/qvfs.h"
#include "engine/qvmats/matint.h"
#include "engine/qvmats/qvmat.h"
#include "engine/qvmodels/bmfbuild.h"
#include "engine/qvmodels/bmffile.h"
#include "engine/qvtexture/qvtex.h"
#include "platform/gfx/plgfx_rec.h"
#include "tests/support/data_folder.h"
#include "tests/support/gl_device.h"

namespace modeltest {
namespace fs = std::filesystem;

class ModelTest : public testing::Test {
 protected:
  std::string base, data;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = testing::TempDir() + "qvmodels_" + info->test_suite_name() + "_" + info->name() + "_" +
           std::to_string(getpid());
    data = datafolder::open(base, {"bmf", "mats"});
    ASSERT_TRUE(gltest::openMaterials(16));
  }
  void TearDown() override {
    gltest::closeMaterials();
    qvfsShutdown();
    fs::remove_all(base);
  }
  void putFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::ofstream out(data + "/" + rel, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  MATERIAL plainMaterial(const char* name) {
    MATDESCRIPTION d{name, 0, 0, 0};
    MATERIAL m = nullptr;
    EXPECT_EQ(qvmatCreate(&d, &m), 1) << qvmatInterpretErrorCode();
    return m;
  }
  // A one-stage material with a texture, so that its vertices carry one set of coordinates.
  MATERIAL texturedMaterial(const char* name) {
    MATDESCRIPTION d{name, 0, 1, 0};
    MATERIAL m = nullptr;
    EXPECT_EQ(qvmatCreate(&d, &m), 1) << qvmatInterpretErrorCode();
    EXPECT_EQ(qvmatSetStageTexName(m, 1, "crate"), 1);
    return m;
  }
};

// A unit cube of one group drawn with the named material.
inline BMF cube(const char* material) {
  BMF m = bmfBuildStart(material);
  const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
  bmfBuildBox(&m, lo, hi);
  bmfBuildFinish(&m);
  return m;
}

}  // namespace modeltest
