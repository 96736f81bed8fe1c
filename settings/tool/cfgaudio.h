// The settings tool's sound lists: the output devices (entry 0 "None"), the mixer lines that can
// carry the CD input and the CD drives, and the system calls behind them, which tests replace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/plsndenum.h"

enum { AUDIO_MAX_DEVICES = 32, AUDIO_MAX_LINES = 256, AUDIO_MAX_DRIVES = 33, AUDIO_DRIVE_NAME = 512 };

// Where the lists come from and where the volume and the mixer program go.
struct AudioSource {
  virtual ~AudioSource() = default;
  // Appends output devices until out holds max; -1 when the devices cannot be listed.
  virtual int devices(std::vector<PLSNDDEVICE>* out, size_t max) = 0;
  // Appends mixer line names until out holds max.
  virtual void mixerLines(std::vector<std::string>* out, size_t max) = 0;
  // Sets the line's volume (0..65535); 1 when the line was found, -1 when not.
  virtual int setLineVolume(const char* line, uint32_t value) = 0;
  // The CD drives, in the order listed.
  virtual std::vector<std::string> cdDrives() = 0;
  // True when a mixer program can be started; startMixer starts it without waiting.
  virtual bool canStartMixer() = 0;
  virtual void startMixer() = 0;
};
// The system's: OpenAL Soft, the ALSA mixer, the data set's folder of CD tracks (found through the
// game's file system) and the CD layer's drives and disc images, and "alsamixer" in a terminal.
AudioSource* AudioSystemSource();

struct SOUNDDEVICE {
  uint8_t guid[16];
  std::string name, driverName;
  uint8_t hardware3d;
  uint32_t methodFlags;
};

struct AUDIOTABLE {
  bool built = false;
  std::vector<SOUNDDEVICE> devices;
  std::vector<std::string> lines;
  std::vector<std::string> drives;
};

// Builds the table on its first call: 0, or -1 when the devices could not be listed (then no lines
// or drives are looked for). A later call only reports the device count and 0.
int EnumSoundDevices(AUDIOTABLE* table, AudioSource* source, int* devices, int* lines, int* drives);
// Entry i's name (cut to size - 1 bytes) or GUID; -1 when i is not below the count.
int GetSoundDeviceName(const AUDIOTABLE& table, int i, char* buffer, size_t size);
int GetSoundDeviceGuid(const AUDIOTABLE& table, int i, uint8_t* guid);
int GetMixerLineName(const AUDIOTABLE& table, int i, char* buffer, size_t size);
// Drive i into buffer (size bytes): a drive's or disc image's path whole (cut to size - 1), the
// data set's folder as its two characters in upper case; -1 when i is not below the count.
int GetCDDriveName(const AUDIOTABLE& table, int i, char* buffer, size_t size);
// The first entry with hardware 3-D, else 1 (else 0 when "None" stands alone).
int GetDefaultSoundDevice(const AUDIOTABLE& table);
// 2 when entry i has hardware 3-D, else 1.
int GetDefaultMixMethod(const AUDIOTABLE& table, int i);
// Sets *method to 1 when entry i has hardware 3-D, else leaves it.
void GetDefaultSpatialMethod(const AUDIOTABLE& table, int i, int32_t* method);
