// The display devices the settings tool offers: every adapter that renders 3-D with perspective-
// correct and alpha textures, with the display modes its device can render at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/plgfx.h"

enum { VIDEO_MAX_DEVICES = 32, VIDEO_MAX_MODES = 8192 };

struct VIDEOMODE {
  int32_t width, height, bpp;
};

struct VIDEODEVICE {
  std::string description;  // shown beside the list; at most 63 characters
  std::string listName;     // the entry of the device list
  int firstMode, endMode;   // the device's run of the mode table
  PLGFXDEVICEDESC d3d;      // the last accepted rendering device of the adapter
  int canRenderWindowed;
  uint8_t offscreen;        // off-screen plain surfaces: the dynamic-texture box may be used
  uint8_t primary;
  uint8_t guid[16];         // sixteen 0xFF for the primary adapter
};

struct VIDEOTABLE {
  std::vector<VIDEODEVICE> devices;
  std::vector<VIDEOMODE> modes;
};

// Fills the table from the graphics layer (once per run of the tool) and appends each counted
// device's list name to list.
void EnumDisplayDevices(VIDEOTABLE* table, std::vector<std::string>* list);
