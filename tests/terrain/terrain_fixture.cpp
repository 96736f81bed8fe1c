// The hierarchy fixture's effect counts; the world tests run on the real effects library, so
// nothing counts into them.
#include "tests/terrain/terrain_fixture.h"

namespace hobjtest {
FxCounts& fxCounts() {
  static FxCounts counts;
  return counts;
}
}  // namespace hobjtest
