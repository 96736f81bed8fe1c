// Notifications of the music drivers: workers that finish post a message to the main window,
// whose procedure hands it back to the drivers on the main thread; and the table that routes
// device notifications by device id.
#pragma once
#include <cstdint>

// How a worker posts: the message, its two parameters; 1 on success. The game installs one that
// posts to its main window (the audio engine itself knows no windows); tests install their own.
using AEPOSTMESSAGE = int (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);
// Installs the post function (null: notifications go nowhere).
void aeSetPostFunction(AEPOSTMESSAGE fn);
// Posts through the installed function; 0 when there is nowhere to post to.
int aePostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

// A device's notification handler, with the notification flags (1: successful completion).
using AEDEVICECALLBACK = void (*)(uintptr_t flags);
// Appends an entry to the notification table; an 11th is fatal "MAX_DEV_IDS too small".
void aeRegisterDeviceCallback(uint32_t deviceId, AEDEVICECALLBACK callback);
// Test-only: empties the notification table.
void aeResetDeviceCallbacks();

enum : uint32_t {
  aeMAX_DEV_IDS = 10,
  aeMCI_NOTIFY_SUCCESSFUL = 1,
  aeMCI_NOTIFY_FAILURE = 8,  // a device that could not go on (a disc that is gone)
  aeWM_MEDIA_EVENT = 0x0400 + 200,  // the compressed-music player's event
  aeMM_MCINOTIFY = 0x03B9,          // a device's end (the window layer's MM_MCINOTIFY)
};
