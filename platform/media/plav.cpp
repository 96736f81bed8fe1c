// Opens FFmpeg's libraries by the sonames of the headers we were built with, so that a library
// of another major version (another binary interface) is never taken.
#include "platform/media/plav.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

#define PLAV_STR2(x) #x
#define PLAV_STR(x) PLAV_STR2(x)

const char* const kLibraries[] = {
    "libavutil.so." PLAV_STR(LIBAVUTIL_VERSION_MAJOR),     "libswresample.so." PLAV_STR(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." PLAV_STR(LIBSWSCALE_VERSION_MAJOR),   "libavcodec.so." PLAV_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." PLAV_STR(LIBAVFORMAT_VERSION_MAJOR),
};

void* find(void* const* handles, const char* name) {
  for (size_t i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; ++i)
    if (void* fn = dlsym(handles[i], name)) return fn;
  fprintf(stderr, "plav: %s is missing from FFmpeg's libraries\n", name);
  return nullptr;
}

const PlAv* load() {
  static PlAv table;
  void* handles[sizeof kLibraries / sizeof kLibraries[0]] = {};
  for (size_t i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; ++i) {
    // Kept open for the rest of the process: the table points into them.
    handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      fprintf(stderr, "plav: %s\n", dlerror());
      return nullptr;
    }
  }
  bool ok = true;
#define PLAV_LOAD(name)                                                        \
  table.name = reinterpret_cast<decltype(&::name)>(find(handles, #name)); \
  ok = ok && table.name;
  PLAV_FUNCTIONS(PLAV_LOAD)
#undef PLAV_LOAD
  return ok ? &table : nullptr;
}

}  // namespace

const PlAv* plav() {
  static const PlAv* const table = load();
  return table;
}
