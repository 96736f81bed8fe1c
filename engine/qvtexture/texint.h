// What the texture files share inside the module: the test record of binds and the placeholders.
#pragma once
#include <cstdint>

// Records a bind through the cache (the test record).
void qvtexTestNoteBind(uint32_t stage, const char* name);
// Counts sources made and freed.
void qvtexTestNoteSource(int delta);
// 1 when a name no file serves gets a placeholder image; *variant is the one set for it.
int qvtexTestPlaceholder(const char* name, uint32_t* variant);
