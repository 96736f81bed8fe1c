// The real program, drawn offscreen: a race recorded from the front end's "Race", its replay
// watched (the harness's TORVANE_REPLAY_AT) and watched again part-way through. The trace's lines
// give every stored sample, every played frame's sample and replay time, and every car's pose
// after each frame's update, which is the pose the frame draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/game_run.h"

namespace {

using gamerun::tail;

constexpr int kSlots = 4;
constexpr unsigned kFirstWatch = 560, kSecondWatch = 840;

struct Pose {
  float p[3];
  float heading;
};

struct Sample {
  unsigned frame;  // the race frame it was stored after
  float time;
  Pose pose;
};

struct Play {
  unsigned frame;  // race frame
  int sample;
  float time;
};

struct Trace {
  std::map<int, Sample> samples[kSlots];         // by sample number
  std::map<unsigned, Pose> drawn[kSlots];        // by race frame
  std::map<unsigned, Play> played;               // frames whose pose came from the replay
};

Trace parse(const std::string& log) {
  Trace t;
  std::istringstream in(log);
  std::string line;
  Play pending{~0u, -1, 0.0f};
  while (std::getline(in, line)) {
    const char* text = line.c_str();
    int n = 0, slot = 0;
    unsigned frame = 0;
    Sample s{};
    float angles[3];
    Pose pose{};
    if (const char* at = strstr(text, "replay sample ");
        at && sscanf(at, "replay sample %d frame %u slot %d time %f at %f %f %f angles %f %f %f", &n, &s.frame, &slot,
                     &s.time, &s.pose.p[0], &s.pose.p[1], &s.pose.p[2], &angles[0], &angles[1], &angles[2]) == 10) {
      s.pose.heading = angles[1];
      if (slot >= 0 && slot < kSlots) t.samples[slot][n] = s;
    } else if (const char* at2 = strstr(text, "replay play ");
               at2 && sscanf(at2, "replay play frame %u sample %d time %f", &pending.frame, &pending.sample,
                             &pending.time) == 3) {
    } else if (const char* at3 = strstr(text, "race frame ");
               at3 && sscanf(at3, "race frame %u car %d at %f %f %f heading %f", &frame, &slot, &pose.p[0], &pose.p[1],
                             &pose.p[2], &pose.heading) == 6) {
      if (slot < 0 || slot >= kSlots) continue;
      t.drawn[slot][frame] = pose;
      // A frame's car lines follow its playback: the frame the harness watched from prints its
      // cars before the replay starts.
      if (frame == pending.frame) t.played[frame] = pending;
    }
  }
  return t;
}

// How many floats lie between a and b.
int64_t floatsApart(float a, float b) {
  auto key = [](float v) {
    int32_t i;
    memcpy(&i, &v, sizeof i);
    return i < 0 ? static_cast<int64_t>(INT32_MIN) - i : static_cast<int64_t>(i);
  };
  return std::llabs(key(a) - key(b));
}

float wrap(float d) {
  if (d > 3.1415927f) return d - 6.2831855f;
  if (d < -3.1415927f) return d + 6.2831855f;
  return d;
}

TEST(ReplayDrawn, AWatchedReplayDrawsTheCarsOnTheirRecordedPosesAndAgainTheSame) {
  const std::string h = gamerun::freshHome("replay-drawn");
  const std::string data = gamerun::sampleData(h);
  ASSERT_FALSE(data.empty());
  // Presented frames: Canyon (trk1), the first car and "Race" from the main menu; Enter starts the
  // race from the pre-race menu and the throttle (the up arrow, extended 0x48) is held from then
  // on, so that the player's car at the front of the grid leads the field away; every car is
  // released at the green, some 7 s into the recording.
  const gamerun::Result r = gamerun::run(
      h, {},
      {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "TORVANE_SEED=7", "TORVANE_FIXED_STEP=0.04",
       "TORVANE_TRACE=2", "TORVANE_QUIT_AFTER=1000",
       "TORVANE_INPUT=20:click308x90,30:click336x340,40:click128x90,200:key28,210:down328",
       "TORVANE_REPLAY_AT=" + std::to_string(kFirstWatch) + "," + std::to_string(kSecondWatch), "QENAPPDATA=" + data});
  ASSERT_EQ(r.status, 0) << tail(r.log);
  EXPECT_EQ(r.log.find("Fatal"), std::string::npos) << tail(r.log);
  for (unsigned w : {kFirstWatch, kSecondWatch})
    ASSERT_NE(r.log.find("replay watched after frame " + std::to_string(w) + " "), std::string::npos) << tail(r.log);
  const Trace t = parse(r.log);

  // Recording samples each car after its update, as it is drawn that frame, bit for bit.
  for (int slot = 0; slot < kSlots; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot));
    ASSERT_GT(t.samples[slot].size(), 80u);
    for (const auto& [n, s] : t.samples[slot]) {
      const auto d = t.drawn[slot].find(s.frame);
      ASSERT_NE(d, t.drawn[slot].end()) << "sample " << n;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.pose.p[k], d->second.p[k]) << "sample " << n;
      EXPECT_EQ(s.pose.heading, d->second.heading) << "sample " << n;
    }
  }

  // Each played frame draws the cars on the straight line between the two samples around the
  // replay time, not where a physics step would take them from there.
  int compared = 0;
  float travelled = 0.0f;
  for (const auto& [frame, play] : t.played) {
    for (int slot = 0; slot < kSlots; ++slot) {
      const auto cur = t.samples[slot].find(play.sample);
      ASSERT_NE(cur, t.samples[slot].end()) << "frame " << frame;
      const auto next = t.samples[slot].find(play.sample + 1);
      const Pose& a = cur->second.pose;
      // On the last sample there is nothing to go towards.
      const bool last = next == t.samples[slot].end();
      const Pose& b = last ? a : next->second.pose;
      const float t0 = cur->second.time, t1 = last ? t0 + 1.0f : next->second.time;
      const float u = last ? 0.0f : (play.time - t0) / (t1 - t0);
      ASSERT_GE(u, 0.0f) << "frame " << frame;
      ASSERT_LE(u, 1.0f) << "frame " << frame;
      const Pose& seen = t.drawn[slot].at(frame);
      for (int k = 0; k < 3; ++k) {
        const float want = a.p[k] + u * (b.p[k] - a.p[k]);
        EXPECT_LE(floatsApart(seen.p[k], want), 2) << "frame " << frame << " slot " << slot << " axis " << k << ": "
                                                   << seen.p[k] << " drawn, " << want << " recorded";
      }
      const float heading = a.heading + u * wrap(b.heading - a.heading);
      EXPECT_LE(floatsApart(seen.heading, heading), 2) << "frame " << frame << " slot " << slot;
      const Pose& grid = t.samples[slot].begin()->second.pose;
      travelled = std::fmax(travelled, std::hypot(seen.p[0] - grid.p[0], seen.p[2] - grid.p[2]));
      ++compared;
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(compared, kSlots * 300);
  EXPECT_GT(travelled, 1000.0f) << "the cars drove in the part replayed";

  // Watched again, the replay draws every car exactly as the first time.
  int again = 0;
  for (unsigned f = kSecondWatch + 1; t.played.count(f); ++f, ++again) {
    const unsigned first = f - (kSecondWatch - kFirstWatch);
    ASSERT_TRUE(t.played.count(first)) << "frame " << f;
    EXPECT_EQ(t.played.at(f).sample, t.played.at(first).sample);
    for (int slot = 0; slot < kSlots; ++slot) {
      const Pose &x = t.drawn[slot].at(f), &y = t.drawn[slot].at(first);
      EXPECT_TRUE(memcmp(&x, &y, sizeof x) == 0) << "frame " << f << " slot " << slot;
    }
  }
  EXPECT_GT(again, 50);
  if (!HasFailure()) std::filesystem::remove_all(h);
}

}  // namespace
