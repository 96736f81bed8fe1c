// Test support of the collision tests: a private data folder with box files, a scene whose root
// the boxes hang from, and object lines read through the real parser.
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

#include "engine/qvio/qvfs.h"
#include "engine/qvio/qvpar.h"
#include "engine/qvscene/qvscene.h"
#include "game/collision/collision.h"
#include "game/hobj/hobj.h"
#include "tests/support/data_folder.h"

namespace coltest {
namespace fs = std::filesystem;

class ColTest : public testing::Test {
 protected:
  std::string base, data;
  SCENE* scene = nullptr;
  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    base = testing::TempDir() + "collision_" + info->test_suite_name() + "_" + info->name() + "_" +
           std::to_string(getpid());
    data = datafolder::open(base, {"box"});
    scene = qvscnCreate();
    SetHOBJRootFrame(qvscnGetRootCrd(scene));
    ResetEnvColBoxes();
  }
  void TearDown() override {
    FreeEnvColBoxes();
    SetHOBJRootFrame(nullptr);
    qvscnDestroy(scene);
    qvfsShutdown();
    fs::remove_all(base);
  }
  // A box file of whole-unit corners: min x y z, max x y z per box.
  void putBox(const std::string& name, const std::vector<std::vector<int32_t>>& boxes) {
    std::ofstream out(data + "/box/" + name + ".box", std::ios::binary);
    int32_t n = static_cast<int32_t>(boxes.size());
    out.write(reinterpret_cast<const char*>(&n), 4);
    for (const auto& b : boxes) out.write(reinterpret_cast<const char*>(b.data()), 24);
  }
  void putText(const std::string& rel, const std::string& text) {
    std::ofstream out(data + "/" + rel, std::ios::binary);
    out << text;
  }
  // Runs the box reader over each line "name.ext rest", as the layer reader hands it over: the
  // token holds the name without its extension. Returns the reader's results.
  std::vector<int> loadLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += "ADDOBJ " + l + "\n";
    putText("lines.env", text);
    FSHANDLE f = qvfsOpen("lines.env", 1);
    EXPECT_NE(f, 0u);
    PARSER* p = parOpen(f);
    std::vector<int> results;
    for (size_t i = 0; i < lines.size(); ++i) {
      parReadLine(p);
      parNextToken(p);  // ADDOBJ
      parNextToken(p);
      if (char* dot = strchr(p->token, '.')) *dot = 0;
      results.push_back(LoadEnvColBox(p));
    }
    parClose(p);
    qvfsClose(f);
    return results;
  }
};

}  // namespace coltest
