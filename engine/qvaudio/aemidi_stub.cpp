// Stand-in for the MIDI driver's process-wide shutdown until the music drivers are built: no
// synthesiser is ever opened, so there is nothing to close.
#include "engine/qvaudio/ae.h"

void aeMidiShutdown() {}
