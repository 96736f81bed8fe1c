// Stand-ins for the CD-audio and compressed-music notifications until those drivers are built:
// with no CD or music playing there is nothing to answer.
#include "engine/qvaudio/ae.h"

void aeMciNotify(uintptr_t, intptr_t) {}
void EventHandler(uintptr_t, intptr_t) {}
