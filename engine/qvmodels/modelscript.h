// Writers of the model scripts: level-of-detail model files and object-tree files as text the
// engine's loaders read, so that sample models and fixtures are described as records in code.
#pragma once
#include <string>
#include <vector>

// One level: the mesh file below "bmf\" (or "none"), the switch distance, and the kind word
// ("", "BILLBOARD", "CROWD" or "LIGHTSRC" with its scale).
struct DMFSCRIPTLOD {
  std::string mesh;
  float distance;
  std::string kind;
  float lightsrcScale;
};
struct DMFSCRIPT {
  std::string name;
  std::vector<DMFSCRIPTLOD> lods;
  std::string colBox;  // below "box\"; empty: none
  bool userData;       // a [USERDATA] line for the game's hook
};
// The text of a file holding the models in order.
std::string dmfWriteScript(const std::vector<DMFSCRIPT>& models);

struct HMFSCRIPTCOMPONENT {
  std::string name;
  std::string file;  // "x.bmf" below "bmf\" or "x.dmf" below "dmf\"
};
struct HMFSCRIPTOBJECT {
  std::string identifier;
  std::string component;
  std::string parent;  // "none" for a root
  float translation[3];
};
struct HMFSCRIPT {
  std::vector<HMFSCRIPTCOMPONENT> components;
  std::vector<HMFSCRIPTOBJECT> objects;
};
// The text of an object-tree file: the components block, then the objects in order.
std::string hmfWriteScript(const HMFSCRIPT& script);
