// What the options and editor files share: the checked look-up of gadgets by type, the window
// runner and the names of the game they call.
#pragma once
#include "game/car/car.h"
#include "game/car/cardesc.h"
#include "game/frontend/feoptions.h"
#include "game/general/controls.h"
#include "gamelibs/gsfmodel/gsfmodel.h"
#include "gamelibs/qvgui/gui.h"

// The gadget as type T, or null when it is none or of another type: a script may give a name
// to a gadget of any type, and its type data must not be taken for another's.
template <class T>
T* feAs(gadget* g) {
  return g && g->type == T::kType ? static_cast<T*>(g) : nullptr;
}
// Case-blind equality of two names.
bool feSameName(const char* a, const char* b);
// Runs the window (attached to nothing) until feEndWindow, over the darkened race or alone;
// afterFrame runs after each GUI frame.
void feRunWindow(gadget* window, int withRace, void (*afterFrame)());
// Ends the window loop with a result.
void feEndWindow(int result);
// The editor's fields and buttons but "QuitModelInfo" and "TryModelInfo".
void feRegisterEditor();
