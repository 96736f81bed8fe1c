// The sample set's race music, composed here: four tunes, each with its own tempo, key, chord
// progressions, instruments and melody (drawn from a seeded generator of its own), laid out in
// sections (intro, verses, choruses, a break and an ending) that last over two minutes. Drums,
// bass, a chord pad, an arpeggio and a lead voice are synthesised and mixed to stereo.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tools/sampledata/sdracetunes.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A generator of the tunes' own, so that nothing else changes them.
struct Lcg {
  uint32_t state;
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
  double unit() { return (next() & 0xFFFF) / 65535.0 * 2.0 - 1.0; }
};

struct Style {
  double bpm;
  int root;         // MIDI note of the key's tonic
  bool minor;
  int verse[4];     // chord roots as scale degrees (0 = tonic), one chord a bar
  int chorus[4];
  double leadShape; // 0 a soft square, 1 a bright saw
  double padOpen;   // the pad's brightness
  uint32_t seed;
  int swing;        // 1: the hats on the off-beat are accented
};

const Style kStyles[kSdRaceTunes] = {
    {134, 50, true, {0, 5, 2, 6}, {5, 3, 0, 4}, 0.8, 0.35, 11, 0},   // D minor, driving
    {122, 55, false, {0, 4, 5, 3}, {3, 4, 0, 0}, 0.3, 0.5, 23, 1},   // G major, bright
    {146, 45, true, {0, 0, 5, 6}, {3, 5, 6, 4}, 1.0, 0.25, 37, 0},   // A minor, fast
    {128, 52, false, {0, 5, 3, 4}, {5, 4, 3, 4}, 0.55, 0.45, 41, 1}, // E major, rolling
};

const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};

double hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The note of a scale degree (any integer, octaves included) in the style's key.
int degreeNote(const Style& s, int degree) {
  const int* scale = s.minor ? kMinor : kMajor;
  int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  int d = degree - octave * 7;
  return s.root + 12 * octave + scale[d];
}

// Sections in bars: what plays in each.
enum Part { kIntro, kVerse, kChorus, kBreak, kOutro };
struct Section {
  Part part;
  int bars;
};
const Section kForm[] = {{kIntro, 4},  {kVerse, 8}, {kChorus, 8}, {kVerse, 8},  {kChorus, 8}, {kBreak, 4},
                         {kVerse, 8},  {kChorus, 8}, {kChorus, 8}, {kVerse, 4}, {kOutro, 4}};

struct Mix {
  std::vector<double> left, right;
  uint32_t rate;
  void add(size_t at, double l, double r) {
    if (at < left.size()) {
      left[at] += l;
      right[at] += r;
    }
  }
};

// One note of a voice: a waveform, an envelope (attack, decay to sustain, release at its end) and a
// one-pole low-pass, panned.
void note(Mix& m, double start, double length, double freq, double level, double pan, double bright, double shape,
          double attack, double sustain, double vibrato = 0.0) {
  const uint32_t rate = m.rate;
  const size_t from = static_cast<size_t>(start * rate);
  const double release = 0.06;
  const size_t count = static_cast<size_t>((length + release) * rate);
  const double cutoff = 1.0 - std::exp(-kTwoPi * (300.0 + bright * 5000.0) / rate);
  const double gl = level * std::sqrt(1.0 - pan), gr = level * std::sqrt(pan);
  // The decay and the vibrato's turn advance by one factor a sample.
  const double fall = std::exp(-6.0 / rate);
  const double turnC = std::cos(kTwoPi * 5.5 / rate), turnS = std::sin(kTwoPi * 5.5 / rate);
  double phase = 0, low = 0, decay = 1.0, vc = 1.0, vs = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    double env = 1.0;
    if (t < attack) {
      env = t / attack;
    } else {
      env = sustain + (1.0 - sustain) * decay;
      decay *= fall;
    }
    if (t > length) env *= std::fmax(0.0, 1.0 - (t - length) / release);
    double f = freq;
    if (vibrato != 0.0) {
      f *= 1.0 + vibrato * vs * std::fmin(1.0, t * 2.0);
      const double c = vc * turnC - vs * turnS;
      vs = vs * turnC + vc * turnS;
      vc = c;
    }
    phase += f / rate;
    phase -= std::floor(phase);
    const double saw = 2.0 * phase - 1.0;
    const double square = phase < 0.5 ? 1.0 : -1.0;
    const double wave = shape * saw + (1.0 - shape) * square;
    low += cutoff * (wave - low);
    m.add(from + i, low * env * gl, low * env * gr);
  }
}

void kick(Mix& m, double start, double level) {
  const size_t from = static_cast<size_t>(start * m.rate);
  double phase = 0;
  for (size_t i = 0; i < m.rate * 3 / 10; ++i) {
    const double t = static_cast<double>(i) / m.rate;
    phase += (45.0 + 90.0 * std::exp(-t * 30.0)) / m.rate;
    const double v = level * std::sin(kTwoPi * phase) * std::exp(-t * 9.0);
    m.add(from + i, v, v);
  }
}

void snare(Mix& m, Lcg& g, double start, double level) {
  const size_t from = static_cast<size_t>(start * m.rate);
  double prev = 0;
  for (size_t i = 0; i < m.rate / 5; ++i) {
    const double t = static_cast<double>(i) / m.rate;
    const double n = g.unit();
    const double high = n - prev;  // a first difference brightens the noise
    prev = n;
    const double v = level * (0.55 * high * std::exp(-t * 18.0) + 0.45 * std::sin(kTwoPi * 185.0 * t) * std::exp(-t * 25.0));
    m.add(from + i, v * 0.9, v);
  }
}

void hat(Mix& m, Lcg& g, double start, double level, double pan) {
  const size_t from = static_cast<size_t>(start * m.rate);
  double prev = 0;
  for (size_t i = 0; i < m.rate / 25; ++i) {
    const double t = static_cast<double>(i) / m.rate;
    const double n = g.unit();
    const double v = level * (n - prev) * std::exp(-t * 90.0);
    prev = n;
    m.add(from + i, v * (1.0 - pan), v * pan);
  }
}

// A bar's melody: a rhythm of eighths and quarters over the chord, walking on the scale near the
// chord's tones. The verse repeats its first bar's motif; the chorus climbs.
void melodyBar(Mix& m, const Style& s, Lcg& g, double start, double beat, int chordDegree, int bar, bool chorus,
               int* degree) {
  static const int kRhythms[][8] = {{2, 1, 1, 2, 2, 0, 0, 0}, {1, 1, 1, 1, 2, 2, 0, 0}, {3, 1, 2, 2, 0, 0, 0, 0},
                                    {1, 1, 2, 1, 1, 2, 0, 0}, {2, 2, 1, 1, 1, 1, 0, 0}, {4, 2, 1, 1, 0, 0, 0, 0}};
  const int* rhythm = kRhythms[(bar % 4 == 3) ? 5 : g.below(5)];
  double at = start;
  for (int i = 0; i < 8 && rhythm[i]; ++i) {
    const double len = rhythm[i] * beat / 2.0;
    // Chord tones on the strong steps, neighbours between.
    const int target = chordDegree + 7 + (chorus ? 2 : 0) + 2 * g.below(3);
    if (i == 0) {
      *degree = target;
    } else {
      *degree += g.below(3) - 1;
      if (*degree > target + 3) *degree -= 2;
      if (*degree < target - 3) *degree += 2;
    }
    if (bar % 4 == 3 && rhythm[i + 1] == 0) *degree = chordDegree + 7;  // phrases close on the chord's root
    if (g.below(9) != 0)
      note(m, at, len * 0.9, hz(degreeNote(s, *degree) + 12), chorus ? 0.13 : 0.11, 0.58, 0.55, s.leadShape, 0.01, 0.6, 0.006);
    at += len;
  }
}

}  // namespace

std::vector<int16_t> sdRaceTune(int tune, uint32_t rate) {
  const Style& s = kStyles[((tune % kSdRaceTunes) + kSdRaceTunes) % kSdRaceTunes];
  Lcg g{s.seed};
  const double beat = 60.0 / s.bpm, barLength = 4 * beat;
  int bars = 0;
  for (const Section& sec : kForm) bars += sec.bars;
  // Whole bars past two minutes: the form plays on its choruses until then.
  int extra = 0;
  while ((bars + extra) * barLength < 132.0) extra += 4;
  Mix m{std::vector<double>(static_cast<size_t>(((bars + extra) * barLength + 1.5) * rate)), {}, rate};
  m.right.assign(m.left.size(), 0.0);
  double t = 0;
  int degree = 7, barIndex = 0;
  std::vector<Section> form(std::begin(kForm), std::end(kForm));
  form.insert(form.end() - 1, Section{kChorus, extra});
  for (const Section& sec : form) {
    for (int bar = 0; bar < sec.bars; ++bar, ++barIndex) {
      const int* prog = sec.part == kChorus ? s.chorus : s.verse;
      const int chord = prog[bar % 4];
      const bool drums = sec.part != kBreak && !(sec.part == kIntro && bar < 2);
      const bool last = sec.part == kOutro && bar == sec.bars - 1;
      // Drums: four on the floor in the chorus, kick on one and three in the verse; snare on two
      // and four; eighth-note hats; a fill in the last bar of a section.
      if (drums && !last) {
        for (int b = 0; b < 4; ++b) {
          if (sec.part == kChorus || b % 2 == 0) kick(m, t + b * beat, 0.42);
          if (b % 2 == 1) snare(m, g, t + b * beat, 0.26);
          for (int h = 0; h < 2; ++h) hat(m, g, t + (b + h * 0.5) * beat, (h == s.swing ? 0.09 : 0.05), 0.65);
        }
        if (bar == sec.bars - 1 && sec.bars >= 4) {
          snare(m, g, t + 3.5 * beat, 0.18);
          snare(m, g, t + 3.75 * beat, 0.22);
        }
      }
      if (last) kick(m, t, 0.45);
      // Bass: the chord's root in eighths, the fifth on the off-beats of the chorus.
      if (sec.part != kBreak) {
        const int n = last ? 1 : 8;
        for (int e = 0; e < n; ++e) {
          const int deg = chord + ((sec.part == kChorus && e % 2) ? 4 : 0) - 14;
          note(m, t + e * beat / 2, last ? barLength : beat / 2 * 0.8, hz(degreeNote(s, deg)), 0.2, 0.5, 0.12, 0.7, 0.005, 0.5);
        }
      }
      // Pad: the chord's three tones held through the bar, spread over the sides.
      if (sec.part != kIntro || bar >= 2) {
        for (int v = 0; v < 3; ++v) {
          const int deg = chord + 2 * v;
          note(m, t, barLength * (last ? 1.5 : 0.98), hz(degreeNote(s, deg)), 0.05, 0.2 + 0.3 * v, s.padOpen, 0.8, 0.15, 0.8, 0.002);
        }
      }
      // Arpeggio in sixteenths in the chorus and the break: the chord's tones up an octave.
      if (sec.part == kChorus || sec.part == kBreak) {
        for (int e = 0; e < 16; ++e) {
          const int deg = chord + 7 + 2 * (e % 4 == 3 ? 1 : e % 4);
          note(m, t + e * beat / 4, beat / 4 * 0.6, hz(degreeNote(s, deg)), 0.045, e % 2 ? 0.25 : 0.75, 0.7, 0.3, 0.003, 0.2);
        }
      }
      if (sec.part == kVerse || sec.part == kChorus) {
        // The verse's phrase is a motif, a second motif, the motif again and a close (a b a c);
        // the chorus draws anew.
        Lcg motif{s.seed * 31u + static_cast<uint32_t>(bar % 4 == 3 ? 3 : bar % 2)};
        melodyBar(m, s, sec.part == kVerse ? motif : g, t, beat, chord, bar, sec.part == kChorus, &degree);
      }
      t += barLength;
    }
  }
  // A soft limit, a fade in over the first beat and out over the last two seconds, to 16-bit
  // samples of 12 bits' resolution (the low four bits clear, which FLAC stores for nothing).
  const size_t frames = m.left.size();
  std::vector<int16_t> out(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double time = static_cast<double>(i) / rate;
    const double fade = std::fmin(1.0, std::fmin(time / beat, (frames - i) / (2.0 * rate)));
    const double l = std::tanh(m.left[i] * 1.2) * fade, r = std::tanh(m.right[i] * 1.2) * fade;
    out[i * 2] = static_cast<int16_t>(std::lround(l * 1875.0) * 16);
    out[i * 2 + 1] = static_cast<int16_t>(std::lround(r * 1875.0) * 16);
  }
  return out;
}
