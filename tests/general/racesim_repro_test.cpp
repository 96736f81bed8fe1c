// The headless race reproduces bit for bit: a three-lap race of four cars with a scripted player
// on the sample set, run twice with one seed and step, and once more without a sound device,
// gives the same lap table and the same hashes of every frame's car states, race state and
// replay buffer; its replay, played twice, gives its cars the same poses.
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

namespace {
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buf{};
  size_t n = 0;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int rc = pclose(p);
  if (rc != 0) out += "\n(exit " + std::to_string(rc) + ")";
  return out;
}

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

TEST(RaceRepro, ScriptedThreeLapRaceRepeatsBitForBitWithAndWithoutSound) {
  const std::string home = TORVANE_TEST_HOME "/racerepro-" + std::to_string(getpid());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string made = std::string(TORVANE_SAMPLEDATA_TOOL) + " " + TORVANE_SOURCE_DIR "/data " + home + "/data >/dev/null";
  ASSERT_EQ(system(made.c_str()), 0) << made;
  // Each run has per-user folders of its own: the best times one run saves are not read by another.
  auto command = [&](const std::string& name, const std::string& options) {
    const std::string h = home + "/" + name;
    std::filesystem::create_directories(h + "/run");
    return "XDG_RUNTIME_DIR=" + h + "/run XDG_STATE_HOME=" + h + "/state XDG_DATA_HOME=" + h + "/share XDG_CONFIG_HOME=" +
           h + "/config LSAN_OPTIONS=detect_leaks=0 " + TORVANE_RACESIM + " " + options + " " + home +
           "/data 7 0.02 130 2 trk9 2>" + h + "/err";
  };
  // Game mode 2: the player's car and three computer drivers, three laps; the race is recorded.
  const char* const kScripted = "--script --replays 2";
  auto first = std::async(std::launch::async, run, command("first", kScripted));
  auto second = std::async(std::launch::async, run, command("second", kScripted));
  auto silent = std::async(std::launch::async, run, command("silent", std::string("--silent ") + kScripted));
  auto reseeded = std::async(std::launch::async, [&] {
    std::string c = command("seed8", kScripted);
    return run(c.replace(c.find(" 7 0.02 "), 8, " 8 0.02 "));
  });
  const std::string a = first.get(), b = second.get(), c = silent.get(), d = reseeded.get();
  EXPECT_EQ(a, b) << "the same seed, step and inputs give the same race";
  EXPECT_EQ(a, c) << "sound draws nothing from the race's generator";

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
  EXPECT_NE(parse(d).hash, o.hash) << "the hash follows the race: another seed gives another race\n" << d;

  ASSERT_EQ(o.plays.size(), 2u) << a;
  EXPECT_EQ(o.plays[0].frames, o.plays[1].frames);
  EXPECT_GT(o.plays[0].frames, 100);
  EXPECT_EQ(o.plays[0].given, o.plays[1].given) << "both plays give the cars the same poses, bit for bit";
  // The car update takes the given pose from the physics model and steps it once: a car stays
  // within a frame's travel of it instead of running on by itself.
  for (const Play& p : o.plays) EXPECT_LT(p.drift, 100.0) << a;
  if (!HasFailure()) std::filesystem::remove_all(home);
}
