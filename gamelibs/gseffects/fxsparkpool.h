// A fixed pool of records with a free list and a used list, shared by the sparks and the debris:
// records are taken from the free list and appended to the used list, so that the used list keeps
// the order in which they were taken.
#pragma once
#include <cstdint>
#include <cstring>

template <typename T, int N>
struct FxPool {
  T items[N];
  T* freeList;
  T* used;
  T* usedTail;
  int live;

  void reset() {
    memset(items, 0, sizeof items);
    freeList = nullptr;
    for (int i = N - 1; i >= 0; --i) {
      items[i].next = freeList;
      freeList = &items[i];
    }
    used = usedTail = nullptr;
    live = 0;
  }
  // A zeroed record on the used list's end, or null when none is free.
  T* take() {
    T* r = freeList;
    if (!r) return nullptr;
    freeList = r->next;
    memset(r, 0, sizeof *r);
    r->prev = usedTail;
    if (usedTail) {
      usedTail->next = r;
    } else {
      used = r;
    }
    usedTail = r;
    ++live;
    return r;
  }
  void give(T* r) {
    if (r->prev) {
      r->prev->next = r->next;
    } else {
      used = r->next;
    }
    if (r->next) {
      r->next->prev = r->prev;
    } else {
      usedTail = r->prev;
    }
    r->prev = nullptr;
    r->next = freeList;
    freeList = r;
    --live;
  }
};

// The generator that regenerates a burst from its seed: the same sequence every frame, apart
// from the project generator, so that drawing never disturbs the game's draws.
struct FxBurstRng {
  uint32_t s;
  float next() {
    s = 214013u * s + 2531011u;
    return static_cast<float>((s >> 16) & 0x7FFF) * 3.0518509e-5f;
  }
};

// The alpha byte of 255 - a^2 * fade, rounded, 0 when negative (the inputs come from scripts, so a
// value that is not a number is 0 as well).
inline uint32_t fxBurstAlpha(float a, float fade) {
  float x = 255.0f - a * a * fade;
  if (!(x > 0.0f)) return 0;
  if (x >= 255.0f) return 255;
  return static_cast<uint32_t>(x + 0.5f);
}
