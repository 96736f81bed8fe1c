// The sample set opened as the game opens its data: the set made in a folder (as
// gamerun::sampleData makes it) and the file system reopened over its archive.
#pragma once

#include <cstdlib>
#include <string>

#include "engine/qvio/qvfs.h"
#include "tests/support/sample_set.h"

namespace gamerun {

// The set made in folder and the file system reopened over folder/data, with the per-user data
// folder at folder/xdg unless xdg is false; the set's data folder, or empty (and nothing opened)
// when the builder failed.
inline std::string openSampleSet(const std::string& folder, bool xdg = true) {
  const std::string data = sampleData(folder);
  if (data.empty()) return data;
  setenv("QENAPPDATA", data.c_str(), 1);
  if (xdg) setenv("XDG_DATA_HOME", (folder + "/xdg").c_str(), 1);
  qvfsShutdown();
  qvfsInit("Torvane.xfs");
  return data;
}

}  // namespace gamerun
