// The material system's interface.
#pragma once

// Starts the material system for the given number of materials; 1 on success.
int qvmatInit(int maxMaterials);
void qvmatShutdown();
int qvmatSetDefaultGroup(int group);
int qvmatSetActiveGroup(int group);
int qvmatSetStageDetail(int level);
// The text of the last material error.
const char* qvmatInterpretErrorCode();
