// The race's camera: the camera system of each race, its views and the screen fade.
#pragma once

struct CAMERA;

// Makes the race's camera (one camera over the whole screen) and hangs the camera frame on it.
void GameInit();
// The per-frame camera step: places the current camera and gives its viewport the view.
void UpdateRaceCameras();
void FreeRaceCameras();
CAMERA* GetCurrentCamera();
// View 0..10.
void SetView(int view);
int GetView();
// The full-screen fade towards a level at a rate per second, and its drawing.
void FadeScreen(int level, int rate);
void DrawScreenFade();
// Reads the fixed trackside cameras of a CAMERA layer ("%s.env" of the layer file).
void FixedCamLoad(const char* layerFile);
