// The headless race reproduces bit for bit: a three-lap race of four cars with a scripted player
// on the sample set, with one seed and step, gives the same lap table and the same hashes of
// every frame's car states, race state and replay buffer on the audio engine, without a sound
// device and twice on the recording audio double; its replay, played twice, gives its cars the
// same poses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command_output.h"
#include "tests/support/sample_set.h"

namespace {

struct Car {
  int index = -1, place = -1, raceLaps = -1, finished = -1;
  float raceLast = 0, raceBest = 0, raceTime = 0;
  std::string driver;
};

struct Play {
  int frames = 0;
  std::string given, shown;
  double drift = -1;
};

struct Output {
  std::vector<Car> cars;
  std::string hash;
  int replayFrames = 0, complete = 0;
  std::vector<Play> plays;
};

Output parse(const std::string& text) {
  Output o;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Car c;
    char driver[16] = {};
    int laps = 0;
    float last = 0, best = 0, distance = 0;
    char hash[32] = {}, given[32] = {}, shown[32] = {};
    Play p;
    if (sscanf(line.c_str(), "%d %d %f %f %f %15s %d %d %f %f %f %d", &c.index, &laps, &last, &best, &distance, driver,
               &c.place, &c.raceLaps, &c.raceLast, &c.raceBest, &c.raceTime, &c.finished) == 12) {
      c.driver = driver;
      o.cars.push_back(c);
    } else if (sscanf(line.c_str(), "frames %*d hash %31s", hash) == 1) {
      o.hash = hash;
    } else if (sscanf(line.c_str(), "states %*s race %*s replay %*s replay frames %d complete %d", &o.replayFrames,
                      &o.complete) == 2) {
    } else if (sscanf(line.c_str(), "play %*d frames %d given %31s shown %31s drift %lf", &p.frames, given, shown,
                      &p.drift) == 4) {
      p.given = given;
      p.shown = shown;
      o.plays.push_back(p);
    }
  }
  return o;
}
}  // namespace

TEST(RaceRepro, ScriptedThreeLapRaceRepeatsBitForBitOnEveryAudioEngine) {
  const std::string home = TORVANE_TEST_HOME "/racerepro-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  ASSERT_FALSE(gamerun::sampleData(home).empty());
  // Each run has per-user folders of its own: the best times one run saves are not read by another.
  auto command = [&](const std::string& name, const std::string& tool, const std::string& flags, const std::string& args) {
    const std::string h = home + "/" + name;
    std::filesystem::create_directories(h + "/run");
    return "XDG_RUNTIME_DIR=" + h + "/run XDG_STATE_HOME=" + h + "/state XDG_DATA_HOME=" + h + "/share XDG_CONFIG_HOME=" +
           h + "/config LSAN_OPTIONS=detect_leaks=0 " + tool + " " + flags + " " + home + "/data " + args + " 2>" + h + "/err";
  };
  // Game mode 2: the player's car and three computer drivers, three laps; the race is recorded. The
  // scripted player laps in about 80 s, so 280 s leave it a margin to finish in.
  const std::string race = "--script --replays 2", args = "7 0.02 280 2 trk9";
  const std::string engine = TORVANE_RACESIM, double_ = TORVANE_RACESIM_AUDIOREC;
  auto start = [&](const std::string& name, const std::string& tool, const std::string& flags, const std::string& a) {
    return std::async(std::launch::async, commandOutput, command(name, tool, flags, a));
  };
  auto onEngine = start("engine", engine, race, args);
  auto silent = start("silent", engine, "--silent " + race, args);
  auto first = start("double1", double_, race, args);
  auto second = start("double2", double_, race, args);
  auto reseeded = start("seed8", engine, race, "8 0.02 280 2 trk9");
  const std::string a = onEngine.get(), c = silent.get(), d1 = first.get(), d2 = second.get(), e = reseeded.get();
  // The recording double adds one line: the hash of every call the race made of the audio engine.
  const size_t audioLine = d1.find("audio calls ");
  ASSERT_NE(audioLine, std::string::npos) << d1;
  EXPECT_EQ(d1, d2) << "the same seed, step and inputs give the same race and the same sound calls";
  EXPECT_EQ(a, d1.substr(0, audioLine)) << "the race on the audio engine is the race on the recording double";
  EXPECT_EQ(a, c) << "without a sound device the race is the same: sound draws nothing from the race's generator";
  EXPECT_EQ(d1.find("audio calls 0 "), std::string::npos) << "the double was asked for sounds";

  const Output o = parse(a);
  ASSERT_EQ(o.cars.size(), 4u) << a;
  std::set<int> places;
  int players = 0;
  for (const Car& car : o.cars) {
    SCOPED_TRACE("car " + std::to_string(car.index));
    EXPECT_EQ(car.raceLaps, 3);
    EXPECT_EQ(car.finished, 1);
    EXPECT_GT(car.raceBest, 15.0f);
    EXPECT_GE(car.raceLast, car.raceBest);
    EXPECT_GT(car.raceTime, 3 * car.raceBest);
    places.insert(car.place);
    players += car.driver == "player";
  }
  EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(players, 1);
  EXPECT_EQ(o.complete, 1) << "the scripted player finishes the race";
  EXPECT_GT(o.replayFrames, 600) << "over 90 s of the race at 0.15 s a frame";
  EXPECT_NE(parse(e).hash, o.hash) << "the hash follows the race: another seed gives another race\n" << e;

  ASSERT_EQ(o.plays.size(), 2u) << a;
  EXPECT_EQ(o.plays[0].frames, o.plays[1].frames);
  EXPECT_GT(o.plays[0].frames, 100);
  EXPECT_EQ(o.plays[0].given, o.plays[1].given) << "both plays give the cars the same poses, bit for bit";
  // After its update each car stands on the pose the replay gave it, so both plays show the same.
  EXPECT_EQ(o.plays[0].shown, o.plays[1].shown) << "both plays show the cars on the same poses, bit for bit";
  for (const Play& p : o.plays) EXPECT_EQ(p.drift, 0.0) << a;
  if (!HasFailure()) std::filesystem::remove_all(home);
}
