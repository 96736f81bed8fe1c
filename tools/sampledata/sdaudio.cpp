// Sample sounds: "audio\bank.cfg", one script per player and the WAVE files of their banks,
// synthesised from the name list data/audio/sounds.txt (16-bit mono at 22050 Hz; the music
// stereo at 44100 Hz, streamed; the compressed race music a FLAC file under the "wma" name).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/qvcore/qvrand.h"
#include "tools/sampledata/sampledata.h"
#include "tools/sampledata/sdmusic.h"

namespace {
constexpr int kRate = 22050;
constexpr int kMusicRate = 44100;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Sound {
  std::string name, bank, kind;
  int inst = 1, pri = 100;
  double value = 0;
  int type = -1;  // the player's type, unless the kind has its own driver
};
struct Player {
  std::string name;
  int channels = 1, type = 0;
  bool fastLookup = false;
  std::vector<Sound> sounds;
};

// Noise from the project's generator, -1..1.
double noise() { return qvRand() / (QV_RAND_MAX / 2.0) - 1.0; }

std::vector<double> tone(double hz) {
  // One second holds a whole number of cycles, so the loop joins without a click.
  std::vector<double> s(kRate);
  for (int i = 0; i < kRate; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The four weights add up to 0.79, so the sum stays below full scale and wave() has nothing to
    // clip.
    s[i] = 0.4 * std::sin(kTwoPi * hz * t) + 0.22 * std::sin(kTwoPi * 2 * hz * t + 0.5) +
           0.12 * std::sin(kTwoPi * 3 * hz * t + 1.1) + 0.05 * std::sin(kTwoPi * 5 * hz * t);
  }
  return s;
}

std::vector<double> skid() {
  // A fixed seed restarts the shared generator, so the samples do not depend on which sounds were
  // made before.
  qvSrand(7);
  std::vector<double> s(kRate * 4 / 5);
  double low = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A one-pole low-pass filter: low moves 15% of the way to each new noise value, which dulls
    // the hiss.
    low += 0.15 * (noise() - low);
    // The inner sine swings the phase by 3 radians five times a second, so the pitch wavers by 3 *
    // 5 = 15 Hz, between 1385 and 1415 Hz.
    s[i] = 0.35 * std::sin(kTwoPi * 1400 * t + 3.0 * std::sin(kTwoPi * 5 * t)) + 0.3 * low;
  }
  return s;
}

// The seed sets both the noise and the character: a higher one gives a brighter filter and a
// higher thump, 45 Hz for 0 and 60 Hz for 1.
std::vector<double> crash(int seed) {
  qvSrand(static_cast<uint32_t>(100 + seed));
  std::vector<double> s(kRate * 6 / 5);
  double low = 0;
  const double thump = 45.0 + 15.0 * seed;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += (0.3 + 0.1 * seed) * (noise() - low);
    // The noise and the thump decay separately; the thump's faster rate leaves mostly noise in the
    // tail.
    s[i] = std::exp(-3.5 * t) * (0.6 * low + 0.25 * noise()) + 0.5 * std::exp(-8.0 * t) * std::sin(kTwoPi * thump * t);
  }
  return s;
}

std::vector<double> wind() {
  qvSrand(11);
  std::vector<double> s(kRate * 2);
  double low = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    low += 0.02 * (noise() - low);
    // Such heavy filtering leaves little amplitude, hence the gain of 4. The swell runs between
    // 0.2 and 1.0 and completes exactly one cycle in the two seconds, so it joins up when looped.
    s[i] = 4.0 * low * (0.6 + 0.4 * std::sin(kTwoPi * 0.5 * t));
  }
  return s;
}

std::vector<double> beep(double hz, double seconds) {
  std::vector<double> s(static_cast<size_t>(kRate * seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // A linear ramp of 1/200 s, or 5 ms, at each end keeps the tone from starting or stopping with
    // a click. The smaller of the time passed and the time left picks the ramp.
    const double fade = std::fmin(1.0, std::fmin(t, seconds - t) * 200.0);
    s[i] = 0.5 * fade * std::sin(kTwoPi * hz * t);
  }
  return s;
}

std::vector<double> click() {
  std::vector<double> s(kRate * 3 / 100);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    s[i] = 0.7 * std::exp(-180.0 * t) * std::sin(kTwoPi * 2000 * t);
  }
  return s;
}

// A looping stereo phrase, left and right interleaved: a slow chord whose notes move between the
// sides, so a wrong channel order or rate is heard at once. Thirty seconds of whole cycles.
std::vector<double> music() {
  // Over thirty seconds each pitch makes a whole number of cycles, 277.5 * 30 = 8325 for the odd
  // one, and the 0.2 Hz movement makes 6. A changed note or length must keep this or the loop will
  // click.
  const double notes[] = {220.0, 277.5, 330.0, 440.0};
  std::vector<double> s(static_cast<size_t>(kMusicRate) * 30 * 2);
  for (size_t i = 0; i < s.size() / 2; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    double left = 0, right = 0;
    for (int n = 0; n < 4; ++n) {
      const double v = 0.18 * std::sin(kTwoPi * notes[n] * t);
      // Each note is a quarter turn behind its neighbour in the movement. The two sides' gains add
      // up to 1, so a note shifts across without changing its summed level.
      const double side = 0.5 + 0.5 * std::sin(kTwoPi * 0.2 * t + n * std::numbers::pi / 2);
      left += v * side;
      right += v * (1.0 - side);
    }
    s[i * 2] = left;
    s[i * 2 + 1] = right;
  }
  return s;
}

std::vector<double> select() {
  std::vector<double> s = beep(660, 0.06), high = beep(990, 0.06);
  // Both beeps fade to zero at their ends, so they can be joined directly.
  s.insert(s.end(), high.begin(), high.end());
  return s;
}

// Writes the low byte first by shifting, so the files come out little-endian on any host.
void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// A canonical PCM WAVE file: RIFF header, 16-byte format chunk, data chunk; samples interleaved
// when there are two channels.
std::string wave(const std::vector<double>& samples, uint16_t channels = 1, uint32_t rate = kRate) {
  // Two bytes a sample; the vector already holds both channels, so the channel count must not be
  // multiplied in again.
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  put32(out, 36 + bytes);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, channels);
  put32(out, rate);
  // Bytes per second: 44100 * 2 * 2 = 176400 for the stereo music.
  put32(out, rate * channels * 2);
  put16(out, static_cast<uint16_t>(channels * 2));
  put16(out, 16);
  out += "data";
  put32(out, bytes);
  for (double v : samples) {
    // Clamping first keeps a loud sample from wrapping round to the opposite sign in the 16-bit
    // cast. Full scale is 32000, so -1.0 is stored as the bytes 00 83.
    const double c = std::fmax(-1.0, std::fmin(1.0, v));
    put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32000.0))));
  }
  return out;
}

// An empty result means an unknown kind, which readList reports as an error. Kinds whose samples
// are not made here return a single zero so that they pass that test.
std::vector<double> synthesise(const Sound& s) {
  if (s.kind == "tone") return tone(s.value);
  if (s.kind == "skid") return skid();
  if (s.kind == "crash") return crash(static_cast<int>(s.value));
  if (s.kind == "wind") return wind();
  if (s.kind == "beep") return beep(s.value, 0.25);
  if (s.kind == "click") return click();
  if (s.kind == "select") return select();
  if (s.kind == "music") return music();
  if (s.kind == "cmusic") return {0.0};  // written by the FLAC writer
  if (s.kind == "cd") return {0.0};      // a track of the disc (sdcdmusic.cpp)
  return {};
}

// The name list: player lines, then their sounds.
bool readList(const std::string& path, std::vector<Player>* players) {
  std::ifstream in(path);
  if (!in) {
    fprintf(stderr, "sdaudio: cannot read %s\n", path.c_str());
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == ';') continue;
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "player") {
      Player p;
      std::string flag;
      // Words missing from the end of the line leave the defaults in place, and without the flag
      // fastLookup is false.
      words >> p.name >> p.channels >> p.type >> flag;
      p.fastLookup = flag == "fastlookup";
      players->push_back(p);
      continue;
    }
    Sound s;
    s.name = first;
    words >> s.bank >> s.inst >> s.pri >> s.kind;
    // The value may be left out, as "click" needs none; it then stays 0.
    words >> s.value;
    // Music has its own drivers: the menu music is streamed, the race music compressed.
    if (s.kind == "music") s.type = 2;
    if (s.kind == "cmusic") s.type = 5;
    if (s.kind == "cd") s.type = 4;
    // synthesise is called only to test the kind, and its samples are thrown away. The test for no
    // players also guards the back() below against a sound that comes before the first player
    // line.
    if (players->empty() || s.bank.empty() || s.name.size() > 12 || synthesise(s).empty()) {
      fprintf(stderr, "sdaudio: %s line %d: bad sound line\n", path.c_str(), number);
      return false;
    }
    players->back().sounds.push_back(s);
  }
  return true;
}

// Banks appear in the order of their first sound, and each gathers all its sounds even where the
// list mixes banks.
std::string playerScript(const Player& p) {
  std::string text = "[BeginPlayer]\nCHANNELS " + std::to_string(p.channels) + "\n[EndPlayer]\n";
  std::vector<std::string> banks;
  for (const Sound& s : p.sounds) {
    bool seen = false;
    for (const std::string& b : banks) seen = seen || b == s.bank;
    if (!seen) banks.push_back(s.bank);
  }
  for (const std::string& b : banks) {
    text += "[BeginBank]\nbank_name " + b + "\n";
    if (p.fastLookup) text += "fastlookup\n";
    for (const Sound& s : p.sounds) {
      if (s.bank != b) continue;
      // A type of -1 falls back to the player's, so with a player of type 0 a "music" sound still
      // gets 2 and a "beep" gets 0.
      text += "[BeginSS]\ntype " + std::to_string(s.type >= 0 ? s.type : p.type) + "\nname " + s.name + "\npri " + std::to_string(s.pri) +
              "\ninst " + std::to_string(s.inst) + "\n[EndSS]\n";
    }
    text += "[EndBank]\n";
  }
  return text;
}

int makeSounds(const std::string& sourceDir, const std::string& outDir) {
  std::vector<Player> players;
  // The whole list is read before anything is written, so a bad line leaves no sound files behind.
  if (!readList(sourceDir + "/audio/sounds.txt", &players)) return 1;
  const std::string bankCfg = "max_banks " + std::to_string(players.size() + 4) + "\n";
  if (sdWriteFile(outDir + "/audio/bank.cfg", bankCfg.data(), bankCfg.size()) != 0) return 1;
  for (const Player& p : players) {
    const std::string script = playerScript(p);
    if (sdWriteFile(outDir + "/audio/" + p.name + "/" + p.name + ".cfg", script.data(), script.size()) != 0) return 1;
    for (const Sound& s : p.sounds) {
      // The sound has its entry in the player's script already, but no file is made for it here.
      if (s.kind == "cd") continue;
      if (s.kind == "cmusic") {
        const std::string flac = sdFlac(sdRaceMusic(kRate, 20), 2, kRate);
        if (sdWriteFile(outDir + "/audio/" + s.bank + "/wma/" + s.name + ".wma", flac.data(), flac.size()) != 0) return 1;
        continue;
      }
      const bool stereo = s.kind == "music";
      // Only "music" is interleaved stereo at the higher rate; the rest rely on wave()'s mono
      // defaults. The header must match how synthesise laid out the samples, or the sound plays at
      // the wrong speed.
      const std::string file = stereo ? wave(synthesise(s), 2, kMusicRate) : wave(synthesise(s));
      if (sdWriteFile(outDir + "/audio/" + s.bank + "/wav/" + s.name + ".wav", file.data(), file.size()) != 0) return 1;
    }
  }
  return 0;
}

// Constructing this object enters makeSounds in the generator map before main starts.
SdRegister reg("audio", makeSounds);
}  // namespace
