// World files, environment layers, their objects and the near-view objects.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/qvio/qvpar.h"
#include "tests/terrain/terrain_fixture.h"

namespace {

using terraintest::TerrainTest;

// Each origin is -(tiles - 1) * size / 2: 5 tiles of 1000 give -2000, 4 give -1500 and a single
// tile gives 0 whatever its size. A world without a RANGE line gets a range of 3.
TEST_F(TerrainTest, WorldFileGivesOriginsRangeAndPaths) {
  struct Case {
    const char* text;
    int originX, originZ, range;
  } cases[] = {
      {"LANDSCAPE w land 5 4 1000 1000\n", -2000, -1500, 3},
      {"LANDSCAPE w land 4 5 1000 1000\nRANGE 2\n", -1500, -2000, 2},
      {"LANDSCAPE w land 1 2 4096 512\n", 0, -256, 3},
  };
  for (const Case& c : cases) {
    putWorld("w", c.text);
    LoadWorld("tracks\\w\\w");
    const WORLDDESC* d = GetWorldDesc();
    EXPECT_EQ(d->originX, c.originX) << c.text;
    EXPECT_EQ(d->originZ, c.originZ) << c.text;
    EXPECT_EQ(d->range, c.range) << c.text;
    EXPECT_STREQ(d->landscape, "land");
  }
  // These names become paths in the world's own directory, and layer files go in its env
  // subdirectory. The layer type is accepted in lower case too. WIND supplies three of the four
  // floats compared below, and the last must stay 0.
  putWorld("w", "LIGHTS sunny\nATMOS haze\nSUN disc\nWIND 90 0 -1\nENVLAYER static scenery 12.5\nENVLAYER CAMERA cams 0\n");
  LoadWorld("tracks\\w\\w");
  const WORLDDESC* d = GetWorldDesc();
  EXPECT_STREQ(d->lights, "tracks\\w\\sunny");
  EXPECT_STREQ(d->atmosphere, "tracks\\w\\haze");
  EXPECT_STREQ(d->sun, "tracks\\w\\disc");
  const float wind[4] = {90, 0, -1, 0};
  EXPECT_EQ(memcmp(GetWorldWind(), wind, sizeof wind), 0);
  EXPECT_EQ(d->layers[ENV_STATIC].count, 1);
  EXPECT_STREQ(d->layers[ENV_STATIC].entries[0].file, "tracks\\w\\env\\scenery");
  EXPECT_FLOAT_EQ(d->layers[ENV_STATIC].entries[0].radius, 12.5f);
  // The sequence counts ENVLAYER lines across types, so the only CAMERA entry, on the second such
  // line, has 1.
  EXPECT_EQ(d->layers[ENV_CAMERA].entries[0].sequence, 1);
}

TEST_F(TerrainTest, BadWorldAndLayerLinesAreFatal) {
  // Must outlive the table, which keeps only its c_str() pointer.
  std::string eleven;
  for (int i = 0; i < 11; ++i) eleven += "ENVLAYER STATIC s" + std::to_string(i) + " 0\n";
  struct Case {
    const char* world;
    const char* layer;  // an ENVLAYER COLLISION "l" file, when given
    const char* message;
  } cases[] = {
      {"LANDSCAPE w land 0 4 1000 1000\n", nullptr, "tiles x 0 outside 1..65536 at line 1"},
      {"\nLANDSCAPE w land 4 4 1000 -5\n", nullptr, "tile size z -5 outside .* at line 2"},
      {"LANDSCAPE w land 300 300 1000 1000\n", nullptr, "300 x 300 tiles are more than 65536 at line 1"},
      {eleven.c_str(), nullptr, "Too many envs for this type"},
      {"ENVLAYER ROAD r 0\n", nullptr, "Envlayer ROAD not known"},
      {"ENVLAYER COLLISION l 0\n", "MAXOBJ -4\n", "MAXOBJ -4 is not a usable count at line 1"},
      {"ENVLAYER COLLISION l 0\n", "MAXOBJ 2\nADDOBJ post at 0 0 0\n", "Env object post with no extension"},
      {"ENVLAYER COLLISION l 0\n", "ADDOBJ post.hmf at 0 0 0\n", "0 >= 0 too many objects"},
      {"ENVLAYER COLLISION l 0\n", "MAXOBJ 1\nADDOBJ nothing.hmf at 0 0 0\n", "unable to read file hmf.nothing.hmf"},
  };
  for (const Case& c : cases) {
    putWorld("w", c.world);
    if (c.layer) putText("tracks/w/env/l.env", c.layer);
    // EXPECT_EXIT runs the statement in a child process, so the fatal exit does not end the test
    // run. Both loads are inside because either may be the one that exits. The message is matched
    // as a regular expression, hence the ".*" in one case.
    EXPECT_EXIT(
        {
          LoadWorld("tracks\\w\\w");
          LoadEnvs();
        },
        testing::ExitedWithCode(255), c.message)
        << c.world;
  }
}

TEST_F(TerrainTest, LayerObjectsTakeScaleLabelsAndKinds) {
  int boxes = 0;
  static int* boxCount;
  // The hook lambda captures nothing, so it reaches this run's local counter through a static
  // pointer that is set anew each time.
  boxCount = &boxes;
  WORLDHOOKS hooks{};
  hooks.loadEnvColBox = [](PARSER* p) {
    EXPECT_STREQ(p->token, "fence");
    ++*boxCount;
    return 1;
  };
  SetWorldHooks(&hooks);
  putWorld("w", "ENVLAYER STATIC l 0\n");
  // Six lines make four objects: fence.box goes to the hook, with its extension already cut off,
  // and notes.txt adds nothing. Without "scale" the line is read as one word, three coordinates
  // and three angles. Scales of -3 and 0 fall back to 1.
  putText("tracks/w/env/l.env",
          "MAXOBJ 8\n"
          "ADDOBJ post.hmf scale 2.5 at 100 0 -50 rot 0 16384 0 label first fx\n"
          "ADDOBJ post.hmf word 10 20 30 1 2 3 label none\n"
          "ADDOBJ post.hmf scale -3 at 0 0 0 rot 0 0 0 label NONE\n"
          "ADDOBJ post.hmf scale 0 at 0 0 0 rot 0 0 0 label NONE\n"
          "ADDOBJ fence.box 0 0 0\n"
          "ADDOBJ notes.txt at 0 0 0\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(GetEnvObjectCount(), 4);
  // Newest first: the two bad scales, the line without "scale", then the first.
  ENVOBJ* o = GetEnvLayerObjects(0);
  ASSERT_NE(o, nullptr);
  EXPECT_FLOAT_EQ(o->scale, 1.0f);
  EXPECT_FLOAT_EQ(o->next->scale, 1.0f);
  // Only "NONE" in capitals means no label; the lower-case "none" checked below is kept as a
  // label.
  EXPECT_EQ(o->label, nullptr);
  ENVOBJ* plain = o->next->next;
  EXPECT_FLOAT_EQ(plain->scale, 1.0f);
  EXPECT_FLOAT_EQ(plain->position[0], 10.0f);
  EXPECT_EQ(plain->angles[2], 3);
  EXPECT_STREQ(plain->label, "none");
  ENVOBJ* first = plain->next;
  EXPECT_FLOAT_EQ(first->scale, 2.5f);
  EXPECT_STREQ(first->label, "first");
  EXPECT_EQ(first->angles[1], 16384);
  ASSERT_NE(first->instance, nullptr);
  EXPECT_EQ(first->instance->position[0], 100);
  EXPECT_EQ(first->instance->position[2], -50);
  // A scale other than 1 selects the scaling renderer; the plain object must not get it.
  EXPECT_EQ(first->instance->root->render, &RenderHOBJECTScaled);
  EXPECT_NE(plain->instance->root->render, &RenderHOBJECTScaled);
  EXPECT_EQ(first->next, nullptr);
}

// An effect layer that is not the world's sixth hands the effects every one of its objects, with
// the layer the objects carry, from the first one read on.
TEST_F(TerrainTest, EffectLayerHandsOverEveryObject) {
  static std::vector<int> seen;
  seen.clear();
  WORLDHOOKS hooks{};
  hooks.startLayerEffects = [](int layer, ENVOBJ* first) {
    // The list is newest first, so prev leads from the first object read to the later ones. The
    // layer check keeps the walk within the effect layer, and the STATIC object at 5 must not be
    // seen.
    for (ENVOBJ* o = first; o && o->layer == layer; o = o->prev) seen.push_back(static_cast<int>(o->position[0]));
  };
  SetWorldHooks(&hooks);
  putWorld("w", "ENVLAYER STATIC a 0\nENVLAYER EFFECT fx 0\n");
  // The MAXOBJ here also makes room for fx.env, which has none of its own; an ADDOBJ before any
  // MAXOBJ is fatal.
  putText("tracks/w/env/a.env", "MAXOBJ 8\nADDOBJ post.hmf scale 1 at 5 0 0 rot 0 0 0 label NONE\n");
  putText("tracks/w/env/fx.env",
          "ADDOBJ post.hmf scale 1 at 1 0 0 rot 0 0 0 label NONE\n"
          "ADDOBJ post.hmf scale 1 at 2 0 0 rot 0 0 0 label NONE\n"
          "ADDOBJ post.hmf scale 1 at 3 0 0 rot 0 0 0 label NONE\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST_F(TerrainTest, NearViewObjectsAreMadeInsideTheRadiusAndFreedPastItPlusAThousand) {
  static int detail;
  detail = 1;
  WORLDHOOKS hooks{};
  hooks.highDetail = [] { return detail; };
  SetWorldHooks(&hooks);
  // The empty layer comes first so that the near one has index 1, and its file supplies the MAXOBJ
  // that near.env lacks.
  putWorld("w", "ENVLAYER ALLOCONDEMAND empty 100\nENVLAYER ALLOCONDEMAND near 5000\n");
  putText("tracks/w/env/empty.env", "MAXOBJ 4\n");
  putText("tracks/w/env/near.env", "ADDOBJ post.hmf scale 1 at 0 0 0 rot 0 0 0 label NONE\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  SwapSpatialGrids();
  AddOnDemandLayerToGrid();
  ENVOBJ* o = GetEnvLayerObjects(1);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->instance, nullptr);  // on demand: not made at load
  struct Step {
    float x;
    bool made;
  } steps[] = {{5000, false}, {4999, true}, {5999, true}, {-5999.5f, true}, {6000, false}, {-4999, true}};
  // The order of the steps matters, since each starts from what the last one left. At 5000 nothing
  // is made, because the distance must be below the radius; at 5999 the object survives only
  // because 4999 made it; 6000, the radius plus 1000, frees it.
  for (const Step& s : steps) {
    const float view[3] = {s.x, 0, 0};
    SetEnvViewPosition(view);
    UpdateOnDemandEnvObjects();
    EXPECT_EQ(o->instance != nullptr, s.made) << s.x;
    EXPECT_EQ(GetMadeEnvObjects() == o, s.made) << s.x;
  }
  detail = 0;
  // The view is still at -4999, inside the radius, so only the switched-off detail can free the
  // object.
  UpdateOnDemandEnvObjects();
  EXPECT_EQ(o->instance, nullptr);
  EXPECT_EQ(GetMadeEnvObjects(), nullptr);
}

TEST_F(TerrainTest, StaticLayerInstancesEnterTheDynamicGrid) {
  putWorld("w", "ENVLAYER STATIC l 0\n");
  putText("tracks/w/env/l.env",
          "MAXOBJ 3\nADDOBJ post.hmf scale 1 at 100 0 100 rot 0 0 0 label NONE\n"
          "ADDOBJ post.hmf scale 1 at 204900 0 0 rot 0 0 0 label NONE\n");
  LoadWorld("tracks\\w\\w");
  LoadEnvs();
  SwapSpatialGrids();
  AddStaticLayerToGrid();
  // The result points to the cell's list head, so a missing cell and an empty one are checked
  // separately. The object at x 204900, read second, must not be the head here.
  HOBJ** cell = GetDynamicGridCell(25, 25);
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(*cell, nullptr);
  EXPECT_EQ((*cell)->position[0], 100);
}

}  // namespace
