// Car descriptions: the cars that can race, read once from the "vehicles" keyword script.
#pragma once
#include <cstdint>

constexpr int MAXCARDESCS = 10;
constexpr int MAXSTRUTDESCS = 40;
constexpr int MAXMOVPARTDESCS = 10;
// Every word field holds 29 characters and its terminating zero; longer words are cut alike
// where they are defined and where they are looked up.
constexpr int CARDESC_WORD = 30;

struct EFFECT;
using SSHandle = uint32_t;

struct STRUTDESC {
  uint8_t wheel;  // 0 rear left, 1 rear right, 2 front left, 3 front right
  float value;
  int32_t steered;
  char component[CARDESC_WORD];
  STRUTDESC* next;
};

struct MOVPARTDESC {
  MOVPARTDESC* next;
  char component[CARDESC_WORD];
  int32_t moveFunction;  // index into the table of move functions
  int32_t external;      // 0 internal, 1 external
};

struct CARENGSOUND {
  SSHandle sound;
  int32_t baseFreq;
  int32_t factor;
  int32_t volume;
};

struct CARDESC {
  int32_t index;
  uint32_t vehicleType;  // 0 race car, 1 safety car
  char desc[CARDESC_WORD];
  char name[CARDESC_WORD];
  char shape[CARDESC_WORD];
  char internalShape[CARDESC_WORD];
  char driverShape[CARDESC_WORD];
  char shadowShape[CARDESC_WORD];
  char component[CARDESC_WORD];
  char complexModel[CARDESC_WORD];
  char aiComplexModel[CARDESC_WORD];
  char headLightOn[CARDESC_WORD];
  char rearLightOn[CARDESC_WORD];
  char brakeLightOn[CARDESC_WORD];
  char reverseLightOn[CARDESC_WORD];
  char bonnetComplex[CARDESC_WORD];
  STRUTDESC* struts;      // last read first
  MOVPARTDESC* movParts;  // last read first
  EFFECT* exhaustEffect;  // resolved by ResolveCarDescEffects, null when unknown
  EFFECT* strobeEffect;
  char exhaustEffectName[CARDESC_WORD];
  char strobeEffectName[CARDESC_WORD];
  float colStrut[2];
  CARENGSOUND intFx;
  CARENGSOUND extFx;
  CARENGSOUND idlFx;
  SSHandle splutterFx[5];
  CARENGSOUND whineFx;
  SSHandle hornFx;
};

// The sound look-up the sound keywords use; null (the default) means no player can be had, and
// the sound lines are then ignored whole. The game sets its 3-D sample look-up.
using CarDescSoundFinder = SSHandle (*)(const char* name);
void SetCarDescSoundFinder(CarDescSoundFinder finder);

const char* GETCARDESC(int index);
CARDESC* FindCarDescByName(const char* name);
CARDESC* FindCarDesc(int index);
const char* GetCarDescShape(const CARDESC* desc);
const char* GetCarDescComponent(const CARDESC* desc);
int FindMoveFunction(const char* name);
// Closes the script a fatal report left open (only for hosts whose fatal hook returns control).
void AbandonVehicleDescForRecovery();
