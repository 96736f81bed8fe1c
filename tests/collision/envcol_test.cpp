// Environment zone boxes: the object line with and without "at" and "rot", the kinds and their
// environments, strict containment in the box's frame, the table limits and what a failed box
// gives back.
#include <string>
#include <vector>

#include "tests/collision/collision_fixture.h"

using namespace coltest;

namespace {

// One call the query makes to its callback, kept so a test can check how many boxes answered, of
// what kind and in what order.
struct Seen {
  int kind;
  const void* record;
};
// A global, because the callback is a plain function that gets a kind and a record but no pointer
// of the caller's own.
std::vector<Seen> g_seen;
void record(int kind, void* rec) { g_seen.push_back({kind, rec}); }

// Gathers the boxes that hold one point. The list is emptied first, so hits of an earlier point
// don't add up, and it is returned as a copy that a later query leaves alone.
std::vector<Seen> query(float x, float y, float z) {
  g_seen.clear();
  VEC3 p{x, y, z};
  QueryEnvColBoxes(&p, &record);
  return g_seen;
}

class EnvBoxes : public ColTest {};

TEST_F(EnvBoxes, LinesReadWithOrWithoutAtAndRot) {
  putBox("zone", {{-100, -50, -200, 100, 50, 200}});
  struct Case {
    std::string line;
    int kind;
    uint32_t environment;  // of a shadow or light record
  };
  // The lines differ in which of "at" and "rot" they carry and in letter case. The fixture cuts
  // the name at its dot, so ".BOX" and ".b" reach the reader as plain "zone".
  const Case cases[] = {
      {"zone.box scale 1.0 NONE at 1000 0 0 rot 0 0 0 label NONE SHADOW EAX_TUNNEL", ENVCOL_SHADOW, 3},
      {"zone.box scale 1.0 NONE 1000 0 0 0 0 0 label NONE SHADOW eax_tunnel", ENVCOL_SHADOW, 3},
      {"zone.BOX scale 1.0 NONE AT 1000 0 0 ROT 0 0 0 label NONE shadow EAX_HANGER", ENVCOL_SHADOW, 10},
      {"zone.b scale 1.0 NONE at 1000 0 0 0 0 0 label NONE SHADOW OUTSIDE", ENVCOL_SHADOW, 16},
      {"zone.box scale 1.0 NONE 1000 0 0 rot 0 0 0 label NONE LIGHT 1.5 2.5 3.5 EAX_HANGER", ENVCOL_LIGHT, 10},
  };
  for (const Case& c : cases) {
    // Emptying the table makes this case's box number 0, the one read back below.
    FreeEnvColBoxes();
    ASSERT_EQ(loadLines({c.line}), std::vector<int>{1}) << c.line;
    ASSERT_EQ(GetNumEnvColBoxes(), 1);
    const ENVCOLBOX* b = GetEnvColBox(0);
    EXPECT_EQ(b->kind, c.kind) << c.line;
    // The environment sits in a different record type for each kind, so the cast follows the kind
    // the case expects.
    uint32_t env = c.kind == ENVCOL_SHADOW ? static_cast<ENVSHADOW*>(b->record)->environment
                                           : static_cast<ENVLIGHT*>(b->record)->environment;
    EXPECT_EQ(env, c.environment) << c.line;
    // The position was read from the same place either way: the box stands at x 1000.
    EXPECT_EQ(query(1000, 0, 0).size(), 1u) << c.line;
    // The box reaches 100 to either side in x. Had the position been skipped, it would stand at
    // the origin and hold this point.
    EXPECT_EQ(query(0, 0, 0).size(), 0u) << c.line;
  }
  // The table is emptied at the start of a pass, not at its end, so box 0 is still the LIGHT of
  // the last case. Keep that case last.
  const ENVLIGHT* l = static_cast<ENVLIGHT*>(GetEnvColBox(0)->record);
  EXPECT_EQ(l->values[0], 1.5f);
  EXPECT_EQ(l->values[2], 3.5f);
}

TEST_F(EnvBoxes, StrictContainmentInTheTurnedFrame) {
  // The second box is large enough to hold all the points below, so it would turn the misses into
  // hits if the reader used it.
  putBox("zone", {{-100, -50, -200, 100, 50, 200}, {-5000, -5000, -5000, 5000, 5000, 5000}});
  // A quarter turn about Y: the box's long z side lies along world x.
  ASSERT_EQ(loadLines({"zone.box a b c at 0 0 0 rot 16384 0 0 d e DIRLIGHT 1 2 3 4 5 6 EAX_TUNNEL"}),
            std::vector<int>{1});
  struct Case {
    VEC3 p;
    bool inside;
  };
  // After the turn the box reaches 200 along world x, 50 along y and 100 along z. So x 199 is
  // inside though the file gives 100 for x, and z 150 is outside though the file gives 200.
  const Case cases[] = {
      {{0, 0, 0}, true},    {{199, 0, 0}, true},   {{0, 0, 150}, false},  // only the first box counts
      {{0, 0, 99}, true},   {{0, 49.9f, 0}, true}, {{0, 50, 0}, false},   // on a face: outside
      {{0, 0, 100}, false}, {{-200, 0, 0}, false},
  };
  for (const Case& c : cases) {
    auto seen = query(c.p.x, c.p.y, c.p.z);
    EXPECT_EQ(seen.size(), c.inside ? 1u : 0u) << c.p.x << " " << c.p.y << " " << c.p.z;
    if (!seen.empty()) {
      EXPECT_EQ(seen[0].kind, ENVCOL_DIRLIGHT);
    }
  }
  // The last of the six numbers and the environment after it are both right, so the reader took
  // exactly six words before the name.
  const ENVDIRLIGHT* d = static_cast<ENVDIRLIGHT*>(GetEnvColBox(0)->record);
  EXPECT_EQ(d->values[5], 6.0f);
  EXPECT_EQ(d->environment, 3u);
}

TEST_F(EnvBoxes, OverlappingBoxesAnswerInTableOrder) {
  putBox("big", {{-1000, -1000, -1000, 1000, 1000, 1000}});
  putBox("small", {{-10, -10, -10, 10, 10, 10}});
  ASSERT_EQ(loadLines({"big.box a b c 0 0 0 0 0 0 d e LIGHT 1 1 1 NONE",
                       "small.box a b c 0 0 0 0 0 0 d e SHADOW EAX_TUNNEL"}),
            (std::vector<int>{1, 1}));
  // Both boxes hold the origin. The query goes on after the first hit and does not prefer the
  // smaller box.
  auto seen = query(0, 0, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, ENVCOL_LIGHT);
  EXPECT_EQ(seen[1].kind, ENVCOL_SHADOW);
}

TEST_F(EnvBoxes, FailedBoxesAreNotCountedAndGiveBackTheirFrame) {
  putBox("zone", {{-1, -1, -1, 1, 1, 1}});
  // Taken before any box is loaded: the count that each failure must come back to.
  const int frames = qvscnGetNumCrds(scene);
  struct Case {
    std::string line, trace;
  };
  // The lines fail at different stages: no box file, then a good file with an unknown kind, then a
  // known kind whose effect has no definition.
  const Case cases[] = {
      {"missing.box a b c 0 0 0 0 0 0 d e SHADOW NONE", "Failed to load collision box 'box\\missing.box'"},
      {"zone.box a b c 0 0 0 0 0 0 d e WATER NONE", "Unknown environment collision box ID 'WATER'"},
      {"zone.box a b c 0 0 0 0 0 0 d e EFFECT NOSUCH 1 2 3", "Failed to find effect definition 'NOSUCH'"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadLines({c.line}), std::vector<int>{0}) << c.line;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("LoadEnvColBox() - " + c.trace), std::string::npos) << err;
    EXPECT_EQ(GetNumEnvColBoxes(), 0);
    EXPECT_EQ(qvscnGetNumCrds(scene), frames);  // the frame went with the box (and the list: no leak)
  }
  // The slot is taken again by the next box.
  EXPECT_EQ(loadLines({"zone.box a b c 0 0 0 0 0 0 d e SHADOW NONE"}), std::vector<int>{1});
  // A loaded box holds one frame, and freeing the table gives it back.
  EXPECT_EQ(qvscnGetNumCrds(scene), frames + 1);
  FreeEnvColBoxes();
  EXPECT_EQ(qvscnGetNumCrds(scene), frames);
  EXPECT_EQ(GetNumEnvColBoxes(), 0);
}

TEST_F(EnvBoxes, TablesAreBounded) {
  putBox("zone", {{-1, -1, -1, 1, 1, 1}});
  std::vector<std::string> lines;
  for (int i = 0; i < 101; ++i) lines.push_back("zone.box a b c 0 0 0 0 0 0 d e SHADOW NONE");
  // Results are counted from 0, so r[99] is the 100th shadow, the last one that fits.
  auto r = loadLines(lines);
  EXPECT_EQ(r[99], 1);
  EXPECT_EQ(r[100], 0);  // the 101st shadow
  lines.assign(51, "zone.box a b c 0 0 0 0 0 0 d e LIGHT 1 2 3 NONE");
  r = loadLines(lines);
  EXPECT_EQ(r[49], 1);
  EXPECT_EQ(r[50], 0);  // the 51st light
  // 100 shadows and 50 lights; the two refused lines are not counted.
  ASSERT_EQ(GetNumEnvColBoxes(), 150);
  testing::internal::CaptureStderr();
  // This is the first DIRLIGHT, so no earlier one has used up room for its kind: the total of 150
  // refuses it, as the trace says.
  EXPECT_EQ(loadLines({"zone.box a b c 0 0 0 0 0 0 d e DIRLIGHT 1 2 3 4 5 6 NONE"}), std::vector<int>{0});
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "LoadEnvColBox() - Maximum environment collision boxes reached"),
            std::string::npos);
  EXPECT_EQ(GetNumEnvColBoxes(), 150);
}

}  // namespace
