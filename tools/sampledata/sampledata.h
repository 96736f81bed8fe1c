// The sample-data builder: copies the text sources of data/ and runs the generators that make the
// rest of the original sample data set in the game's formats.
#pragma once
#include <string>

// A generator writes its files below the output folder; returns 0 on success.
using SDGENERATOR = int (*)(const std::string& sourceDir, const std::string& outDir);

// Registers a generator under a name; generators run in name order after the copy.
struct SdRegister {
  SdRegister(const char* name, SDGENERATOR fn);
};

// Packs every file below the output folder into its "torvane.xfs" and removes the loose copies;
// the builder's last step, after every generator. Returns 0 on success.
int sdPackArchive(const std::string& outDir);

// Writes a whole file, creating its folders; returns 0 on success.
int sdWriteFile(const std::string& path, const void* data, size_t size);
