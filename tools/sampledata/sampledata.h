// The sample-data builder: copies the text sources of data/ and runs the generators that make the
// rest of the original sample data set in the game's formats.
#pragma once
#include <cstdint>
#include <string>

// A generator writes its files below the output folder; returns 0 on success.
using SDGENERATOR = int (*)(const std::string& sourceDir, const std::string& outDir);

// Registers a generator under a name; generators run in name order after the copy.
struct SdRegister {
  SdRegister(const char* name, SDGENERATOR fn);
};

// Checks the window scripts copied into the output folder: every gadget that shows a text names
// its font, and every caption in words is a key each language's table translates. Reports the
// first breach and returns 1, else 0. It reads only what the copy brought, so the builder runs it
// before the generators and a breach stops the build at once.
int sdCheckWindowScripts(const std::string& outDir);

// Packs every file below the output folder into its "torvane.xfs" and removes the loose copies;
// the builder's last step, after every generator. Returns 0 on success.
int sdPackArchive(const std::string& outDir);

// Writes a whole file, creating its folders; returns 0 on success.
int sdWriteFile(const std::string& path, const void* data, size_t size);

// Writes the material "mats/NAME" of one colour (its diffuse and ambient), with one wrapped bilinear
// texture stage where texture names one; type 0 is lit. Returns 0 on success.
int sdWriteColourMaterial(const std::string& outDir, const char* name, uint32_t type, const float colour[3],
                          const char* texture);
