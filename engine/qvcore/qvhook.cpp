// Once-only traces of hook entries that the running program reached unfilled.
#include "engine/qvcore/qvhook.h"

#include <mutex>
#include <set>
#include <string>

#include "engine/qvcore/qvfatal.h"

namespace {
// The entries already reported. The stream threads reach hooks of their own, so the set is
// locked; it is never destroyed, since the exit functions reach hooks after the program's own
// objects are gone.
struct Reported {
  std::mutex lock;
  std::set<std::string> names;
};
Reported& reported() {
  static Reported* r = new Reported;
  return *r;
}
}  // namespace

void qvHookNotFilled(const char* table, const char* entry) {
  const std::string name = std::string(table ? table : "") + "." + (entry ? entry : "");
  Reported& r = reported();
  {
    std::lock_guard<std::mutex> hold(r.lock);
    if (!r.names.insert(name).second) return;
  }
  QV_TRACE(0, "Hook not filled: %s", name.c_str());
}
