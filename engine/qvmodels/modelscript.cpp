// Model scripts written as text.
#include "engine/qvmodels/modelscript.h"

#include <cstdio>

namespace {
// Shortest text that reads back to the same float.
std::string num(float f) {
  char b[32];
  // Nine significant digits identify any finite float, and %g drops trailing zeros: 0.5 stays
  // "0.5", while 0.1f becomes "0.100000001".
  snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  return b;
}
}  // namespace

std::string dmfWriteScript(const std::vector<DMFSCRIPT>& models) {
  std::string s;
  for (const DMFSCRIPT& m : models) {
    s += "[BEGINDMF]\nNAME " + m.name + "\nNUMLODS " + std::to_string(m.lods.size()) + "\n";
    for (const DMFSCRIPTLOD& l : m.lods) {
      s += "LOD " + l.mesh + " " + num(l.distance);
      if (!l.kind.empty()) s += " " + l.kind;
      // Only this kind carries a further number, as in "LOD a.bmf 50 LIGHTSRC 0.5".
      if (l.kind == "LIGHTSRC") s += " " + num(l.lightsrcScale);
      s += "\n";
    }
    if (!m.colBox.empty()) s += "COLBOX " + m.colBox + "\n";
    if (m.userData) s += "[USERDATA]\n";
    s += "[ENDDMF]\n";
  }
  return s;
}

std::string hmfWriteScript(const HMFSCRIPT& script) {
  std::string s = "[BeginComponents]\n";
  for (const HMFSCRIPTCOMPONENT& c : script.components) s += "ComponentShape " + c.name + " " + c.file + "\n";
  s += "[EndComponents]\n";
  // The order matters to hmfLoad: it looks for a parent among the objects already finished, so
  // parents must come before their children. It also accepts no more objects than there are
  // component lines.
  for (const HMFSCRIPTOBJECT& o : script.objects) {
    s += "[BeginObject]\nIdentifier " + o.identifier + "\nComponentShape " + o.component + "\nParent " + o.parent +
         "\nTranslation " + num(o.translation[0]) + " " + num(o.translation[1]) + " " + num(o.translation[2]) +
         "\n[EndObject]\n";
  }
  return s;
}
