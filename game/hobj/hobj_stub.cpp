// Stand-in for the object hierarchies until they are built: every call does nothing.
#include "game/hobj/hobj.h"

void InitShapes() {}
void FreeShapes() {}
void InitHOBJs(int, int, int, int, int) {}
void FreeHOBJs() {}
void SetHOBJECTReleaseHook(void (*)(void*)) {}
void UpdateHOBJECTs() {}
void RenderHOBJECTs(const float*) {}
void UpdateHAnims(int) {}
void SetRotationOrder(int) {}
void FreeHOBJTemplates() {}
void InitObjAttrs(int) {}
void FreeObjAttrs() {}
