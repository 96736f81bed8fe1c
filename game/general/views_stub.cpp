// Stand-in for the race's camera views until they are built: one camera behind and above the
// first grid position, looking at it; views and fades are only kept.
#include <cmath>

#include "engine/qvcore/qvfatal.h"
#include "engine/qvcore/qvwin.h"
#include "engine/qvgrph/qvvp.h"
#include "engine/qvscene/qvscene.h"
#include "game/general/gamemain.h"
#include "game/general/loader.h"
#include "game/general/views.h"
#include "gamelibs/gscam/cam.h"

namespace {
CAMERA* g_camera = nullptr;
int g_view = 0;
// How far behind and above the first grid position the camera stands (world units).
constexpr double kBehind = 650.0;
constexpr double kAbove = 250.0;
}  // namespace

void GameInit() {
  CamInit(1);
  g_camera = CamCreate(Game.scene, 0, 0, qvScreenWidth, qvScreenHeight);
  if (!g_camera) QV_FATAL("GameInit - Unable to Initiliase Camera System");
  Game.viewport3d = g_camera->viewport;
  if (Game.cameraFrame) qvcrdSetParent(Game.cameraFrame, g_camera->frame);
}

void UpdateRaceCameras() {
  if (!g_camera) return;
  const GRIDPOS* g = GetGridPosition(0);
  GRIDPOS origin{};
  if (!g) g = &origin;
  double heading = static_cast<double>(g->heading) * (2.0 * 3.14159265358979323846 / 65536.0);
  DVEC3 target{g->x, g->y, g->z};
  DVEC3 at{target.x - std::sin(heading) * kBehind, target.y + kAbove, target.z - std::cos(heading) * kBehind};
  g_camera->position = at;
  CamLookAt(g_camera, &target, 0.0);
  VEC3 atf{static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)};
  CamSetFrame(g_camera, &atf);
  qvvpSetViewMatrix(g_camera->viewport, qvcrdGetInverseMatrix(g_camera->frame));
}

void FreeRaceCameras() {
  // The camera frame outlives the cameras: it is taken back to the root before they go.
  if (Game.cameraFrame && Game.root) qvcrdSetParent(Game.cameraFrame, Game.root);
  CamDestroyAll();
  g_camera = nullptr;
  Game.viewport3d = nullptr;
}

CAMERA* GetCurrentCamera() { return g_camera; }
void SetView(int view) { g_view = view; }
int GetView() { return g_view; }
void FadeScreen(int, int) {}
void DrawScreenFade() {}
