// The named callback registry: the game's functions by the names window scripts give them.
#include <strings.h>

#include <string>
#include <vector>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvmem.h"
#include "gamelibs/qvgui/gui.h"

namespace {
struct Entry {
  QVGFUNC function;
  std::string name;
};
struct Registry {
  std::vector<Entry> entries;
  int capacity = 0;
};
Registry g_reg;
}  // namespace

void guiDoNothing(gadget*) {}

void qvgRegistryCreate(int capacity) {
  g_reg.entries.clear();
  if (capacity < 0) QV_FATAL("unable to initialise qvg registry table");
  QV_ALLOC_EXPR(g_reg.entries.reserve(static_cast<size_t>(capacity)), "unable to initialise qvg registry table");
  g_reg.capacity = capacity;
}

void qvgRegisterFunction(const char* name, QVGFUNC function) {
  if (static_cast<int>(g_reg.entries.size()) >= g_reg.capacity) QV_FATAL("Too many functions for qvg registry");
  QV_ALLOC_EXPR(g_reg.entries.push_back({function, name ? name : ""}), "Unable to alloc space for function name");
}

QVGFUNC qvgFindFunction(const char* name) {
  if (!name) return nullptr;
  // Newest first: a later registration of a name hides an earlier one.
  for (auto it = g_reg.entries.rbegin(); it != g_reg.entries.rend(); ++it)
    if (strcasecmp(it->name.c_str(), name) == 0) return it->function;
  return nullptr;
}

void qvgRegistryFree() {
  g_reg.entries.clear();
  g_reg.entries.shrink_to_fit();
  g_reg.capacity = 0;
}

int qvgRegistryCount() { return static_cast<int>(g_reg.entries.size()); }
