// Placeholder material system: accepts its start-up calls and holds no materials.
#include "engine/qvmats/qvmat.h"

int qvmatInit(int) { return 1; }
void qvmatShutdown() {}
int qvmatSetDefaultGroup(int) { return 1; }
int qvmatSetActiveGroup(int) { return 1; }
int qvmatSetStageDetail(int) { return 1; }
const char* qvmatInterpretErrorCode() { return "ERROR 0 (error interpretation is only available in debug builds)."; }
