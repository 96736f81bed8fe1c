// The list of an effect family's live records (effect instances, emitters, particles, lights,
// flashes, animations, morphs): newest first, linked both ways through the records' own next and
// prev, and walked so that an update may end the record it is on, or any other.
#pragma once

template <typename T>
struct FxLiveList {
  T* first = nullptr;
  // The record the walk goes to next; unlinking that record moves it on.
  T* walkNext = nullptr;

  void push(T* r) {
    r->next = first;
    if (first) first->prev = r;
    first = r;
  }
  // Takes r out of the list; its own next and prev are left as they were.
  void unlink(T* r) {
    if (walkNext == r) walkNext = r->next;
    if (r->prev) {
      r->prev->next = r->next;
    } else {
      first = r->next;
    }
    if (r->next) r->next->prev = r->prev;
  }
  // Calls visit on every record, first to last, whatever visit unlinks on the way.
  template <typename F>
  void walk(F&& visit) {
    for (T* r = first; r; r = walkNext) {
      walkNext = r->next;
      visit(r);
    }
    walkNext = nullptr;
  }
};
