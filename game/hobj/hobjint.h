// What the files of the hierarchy module share: list links and the pools' private state.
#pragma once
#include "game/hobj/hobj.h"

// Unlinks a record from a doubly linked list through its next/prev fields.
template <typename T>
void hobjUnlink(T** head, T* r) {
  if (r->prev) r->prev->next = r->next;
  else if (*head == r) *head = r->next;
  if (r->next) r->next->prev = r->prev;
  r->next = r->prev = nullptr;
}

// Links a record at the head of a list.
template <typename T>
void hobjPushHead(T** head, T* r) {
  r->prev = nullptr;
  r->next = *head;
  if (*head) (*head)->prev = r;
  *head = r;
}

// The used lists, for the template moves.
HOBJ** hobjUsedList();
HOBJECT** hobjectUsedList();
// The size of a node's user record (0: none).
int hobjNodeUserSize();
// Stores a name in a fixed field, cut to fit.
void hobjCopyName(char* dst, int size, const char* src);
// Sets a node's frame from its translation and angles in its parent frame's axes, the angles
// handed over as the rotation order says.
void hobjPlaceFrame(CRD* frame, const int32_t* translation, const uint16_t* angles, int order);
