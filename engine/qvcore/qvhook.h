// The built-in entries of the hook tables through which a module reaches the rooms above it. An
// entry that the program's start-up or a race's load should have filled says so, once, when the
// running program reaches it: a built-in entry does nothing, and without this line a missing fill
// would go unseen. Entries for which doing nothing is a right answer stay silent.
#pragma once

// Traces "Hook not filled: <table>.<entry>" at level 0, once per entry in the process.
void qvHookNotFilled(const char* table, const char* entry);

// The entry when it is filled; else null, after qvHookNotFilled(table, name).
template <typename F>
F qvHookEntry(F entry, const char* table, const char* name) {
  if (!entry) qvHookNotFilled(table, name);
  return entry;
}
