// The least data a game run needs beside a race's own: the hover-help box's material, which the
// race load gives the GUI (a stage-less material file written through our writer), and the
// sample vehicles script, without which the race load stops.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/qvmats/matfile.h"

inline void testWriteGuiData(const std::string& dataFolder) {
  MATFILEDATA box{};
  box.version = MATFILE_CURRENT_VERSION;
  box.info.opacity = 1.0f;
  const std::vector<uint8_t> bytes = matfileWrite(&box);
  std::filesystem::create_directories(dataFolder + "/gui/mats");
  std::ofstream(dataFolder + "/gui/mats/qenmat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::filesystem::create_directories(dataFolder + "/scripts");
  std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/vehicles.txt", dataFolder + "/scripts/vehicles.txt",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(TORVANE_SOURCE_DIR "/data/scripts/control.txt", dataFolder + "/scripts/control.txt",
                             std::filesystem::copy_options::overwrite_existing);
}
