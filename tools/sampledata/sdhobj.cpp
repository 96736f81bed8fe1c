// Sample hierarchies: the car body with its wheels, brake-light node and camera points and a
// steering animation, a scenery signpost (root, child, camera), and a barrier model whose
// attribute block obstructs.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/sampledata/sampledata.h"

namespace {

struct Node {
  const char* name;
  const char* parent;  // null: a root
  const char* component;
  int t[3];
  int a[3];
};
struct Camera {
  const char* name;
  const char* parent;
  int t[3];
};
struct Component {
  const char* name;
  const char* file;
};

// The game's hierarchy script: components, then the nodes (parents before children), then cameras.
std::string hmfText(const std::vector<Component>& components, const std::vector<Node>& nodes,
                    const std::vector<Camera>& cameras) {
  std::string s;
  char line[256];
  for (const Component& c : components) {
    snprintf(line, sizeof line, "ComponentShape %s_shape %s\n", c.name, c.file);
    s += line;
  }
  for (const Node& n : nodes) {
    s += "[BeginObject]\n";
    snprintf(line, sizeof line, "Identifier %s\n", n.name);
    s += line;
    if (n.parent) {
      snprintf(line, sizeof line, "Parent %s\n", n.parent);
      s += line;
    }
    snprintf(line, sizeof line, "ComponentShape %s\nTranslation %d %d %d\nInitialAngPos %d %d %d\n[EndObject]\n",
             n.component, n.t[0], n.t[1], n.t[2], n.a[0], n.a[1], n.a[2]);
    s += line;
  }
  for (const Camera& c : cameras) {
    snprintf(line, sizeof line, "[BeginCamera]\nIdentifier %s\nParent %s\nTranslation %d %d %d\n[EndCamera]\n", c.name,
             c.parent, c.t[0], c.t[1], c.t[2]);
    s += line;
  }
  return s;
}

// A steering animation: each front wheel turned about Y from full left to full right.
std::string steeringText(const std::vector<const char*>& wheels, const std::vector<std::vector<int>>& offsets,
                         int frames) {
  std::string s = "[BeginAnimation]\n";
  for (const char* w : wheels) s += std::string("FrameList ") + w + "\n";
  s += "[EndAnimation]\n";
  char line[256];
  for (size_t i = 0; i < wheels.size(); ++i) {
    s += std::string("[BeginFrameList]\nName ") + wheels[i] + "\n";
    for (int f = 0; f < frames; ++f) {
      // -30 to +30 degrees.
      const double turn = (-30.0 + 60.0 * f / (frames - 1)) * 3.14159265358979 / 180.0;
      const double c = std::cos(turn), sn = std::sin(turn);
      snprintf(line, sizeof line, "Frame %.5f 0 %.5f 0 1 0 %.5f 0 %.5f %d %d %d\n", c, -sn, sn, c, offsets[i][0],
               offsets[i][1], offsets[i][2]);
      s += line;
    }
    s += "[EndFrameList]\n";
  }
  return s;
}

// A model with a game attribute block.
std::string attributedDmf(const char* name, const char* mesh, const std::vector<const char*>& attributes) {
  std::string s = std::string("[BEGINDMF]\nNAME ") + name + "\nNUMLODS 1\nLOD " + mesh + " 0\n[USERDATA]\n";
  for (const char* a : attributes) s += std::string(a) + "\n";
  return s + "[ENDUSERDATA]\n[ENDDMF]\n";
}

int put(const std::string& outDir, const std::string& rel, const std::string& text) {
  return sdWriteFile(outDir + "/" + rel, text.data(), text.size());
}

int makeHierarchies(const std::string&, const std::string& outDir) {
  // The car: wheels 80 units out and 130 along, at axle height; camera points around the body.
  const std::vector<Node> car = {
      {"body", nullptr, "body", {0, 0, 0}, {0, 0, 0}},
      {"wheel_fl", "body", "wheel", {-80, 38, 130}, {0, 0, 0}},
      {"wheel_fr", "body", "wheel", {80, 38, 130}, {0, 0, 0}},
      {"wheel_rl", "body", "wheel", {-80, 38, -130}, {0, 0, 0}},
      {"wheel_rr", "body", "wheel", {80, 38, -130}, {0, 0, 0}},
      {"blt", "body", "blt", {0, 60, -216}, {0, 0, 0}},
  };
  const std::vector<Camera> carCams = {
      {"INCAM", "body", {0, 120, 20}},       {"REARCAM", "body", {0, 110, -200}},
      {"LEFT", "body", {-150, 80, 0}},       {"RIGHT", "body", {150, 80, 0}},
      {"DRIVERCAM", "body", {-30, 115, 0}},  {"WHEELCAM", "wheel_fl", {-40, 20, 0}},
      {"RWHEELCAM", "wheel_rr", {40, 20, 0}}, {"EXHAUST_L", "body", {-40, 30, -215}},
      {"EXHAUST_R", "body", {40, 30, -215}}, {"strobe_cam", "body", {0, 145, 0}},
  };
  if (put(outDir, "hmf/car.hmf", hmfText({{"body", "rcbody.dmf"}, {"wheel", "rcwheel.dmf"}, {"blt", "brklt.bmf"}}, car, carCams)) != 0)
    return 1;
  // The saloon and the pick-up, each in its four liveries, one per grid place; both on the same
  // nodes and camera points.
  for (int k = 1; k <= 4; ++k) {
    const std::string n = std::to_string(k), saloon = "rcbody" + n + ".dmf", pickup = "pubody" + n + ".dmf";
    if (put(outDir, "hmf/racecar" + n + ".hmf",
            hmfText({{"body", saloon.c_str()}, {"wheel", "rcwheel.dmf"}, {"blt", "brklt.bmf"}}, car, carCams)) != 0)
      return 1;
    if (put(outDir, "hmf/pickup" + n + ".hmf",
            hmfText({{"body", pickup.c_str()}, {"wheel", "rcwheel.dmf"}, {"blt", "brklt.bmf"}}, car, carCams)) != 0)
      return 1;
  }
  if (put(outDir, "hmf/car.ani", steeringText({"wheel_fl", "wheel_fr"}, {{-80, 38, 130}, {80, 38, 130}}, 9)) != 0)
    return 1;
  // Scenery: a post with a sign turned a quarter about Y, and a camera point on the sign.
  const std::vector<Node> sign = {
      {"post", nullptr, "post", {0, 0, 0}, {0, 0, 0}},
      {"board", "post", "board", {0, 100, 0}, {0, 16384, 0}},
  };
  if (put(outDir, "hmf/signpost.hmf", hmfText({{"post", "tree.bmf"}, {"board", "barrier.dmf"}}, sign,
                                              {{"SIGNCAM", "board", {0, 20, -60}}})) != 0)
    return 1;
  if (put(outDir, "dmf/barrier.dmf", attributedDmf("barrier", "crate.bmf", {"CLASS barrier", "OBSTRUCT"})) != 0)
    return 1;
  return 0;
}

SdRegister g_register("hobj", &makeHierarchies);

}  // namespace
