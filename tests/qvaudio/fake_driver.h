// A call-recording driver table per sound-source type, installed through the driver registry.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "engine/qvaudio/ae.h"
#include "engine/qvaudio/aedrv.h"

namespace aefake {
// Every recorded call, as "<type>:<slot>(<arguments>)", and the register calls, as "<type>:register".
inline std::vector<std::string> g_calls;
// The result each type's register function gives.
inline int g_registerResult[aeTYPE_COUNT] = {};

inline void record(int type, const char* text) { g_calls.push_back(std::to_string(type) + ":" + text); }

template <int T>
int fakePlay(aePlayer*, SS* ss, int32_t instance, aeChannel*) {
  char t[64];
  snprintf(t, sizeof t, "Play(%s,%d)", ss ? ss->name : "-", instance);
  record(T, t);
  return 0;
}
template <int T>
int fakePause(SS* ss, int32_t instance) {
  char t[64];
  snprintf(t, sizeof t, "Pause(%s,%d)", ss ? ss->name : "-", instance);
  record(T, t);
  return 0;
}
template <int T>
int fakeSetVolume(SS* ss, int32_t instance, int32_t* volume, int32_t master) {
  char t[64];
  snprintf(t, sizeof t, "SetVolume(%s,%d,%d,%d)", ss ? ss->name : "-", instance, volume ? *volume : 0, master);
  record(T, t);
  return 0;
}

// Null entries first, as every driver does, then the recorded slots.
template <int T>
int fakeRegister(aeDriver** out) {
  static aeDriver table;
  record(T, "register");
  if (g_registerResult[T]) return g_registerResult[T];
  aeNullRegister(&table);
  table.Play = &fakePlay<T>;
  table.Pause = &fakePause<T>;
  table.SetVolume = &fakeSetVolume<T>;
  *out = &table;
  return 0;
}

// Installs the recording table for every type, with every registration succeeding.
inline void installAll() {
  g_calls.clear();
  for (int& r : g_registerResult) r = 0;
  aeSetDriverRegister(0, &fakeRegister<0>);
  aeSetDriverRegister(1, &fakeRegister<1>);
  aeSetDriverRegister(2, &fakeRegister<2>);
  aeSetDriverRegister(3, &fakeRegister<3>);
  aeSetDriverRegister(4, &fakeRegister<4>);
  aeSetDriverRegister(5, &fakeRegister<5>);
}

// Gives every type its own driver back.
inline void removeAll() {
  for (int t = 0; t < aeTYPE_COUNT; ++t) aeSetDriverRegister(t, nullptr);
  aeClearDrivers();
}
}  // namespace aefake
