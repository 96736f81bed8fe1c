// Players, channel handles and their generations, the channel and instance strategies, the
// channel calls and the sound lookups, on the simulating driver.
#include <functional>

#include "tests/qvaudio/sim_driver.h"

namespace {
using aesim::header;
using aesim::ssBlock;

// These tests create players from small scripts, allocate and play channels, and compare the
// results with the records of channels and sounds. A handle carries both a channel index and a
// generation: its remainder by channelCount is the index, and each allocation moves it on by
// channelCount. Allocation needs an instance of the sound as well as a channel, and a mask for
// each says which strategies may be tried. make must run before the other helpers, because they
// use the player it stores in p.
class AePlayer : public aesim::Fixture {
 public:
  aePlayer* p = nullptr;
  // A player with CHANNELS n and one bank: A (2 instances, pri 100), B (4, pri 200), C (1, pri -1).
  void make(int channels, const char* name = "p") {
    player(name, header(channels) + "[BeginBank]\nbank_name b\n" + ssBlock("a", 0, 2) + ssBlock("b", 0, 4, 200) +
                     ssBlock("c", 0, 1, -1) + "[EndBank]\n");
    ASSERT_EQ(aeCreatePlayer(&p, name), 0);
  }
  // Builds a handle into bank 0, where make puts its sounds: 1 is a, 2 is b and 3 is c.
  static SSHandle h(uint32_t n) { return aeMakeSSHandle(0, n); }
  // Mask 15 permits the four channel strategies. On failure the returned channel stays 0, which is
  // no valid handle, and the reason goes to result when one is given.
  uint16_t alloc(uint32_t ss, uint32_t chanMask = 15, uint32_t instMask = 15, int* result = nullptr) {
    int32_t how = -1;
    uint16_t ch = 0;
    const int r = aeAllocChannel(p, h(ss), chanMask, instMask, &how, &ch);
    if (result) *result = r;
    return ch;
  }
  uint16_t play(uint32_t ss) {
    uint16_t ch = alloc(ss);
    EXPECT_EQ(aePlayChannel(p, ch), 0);
    return ch;
  }
  // Takes the generation out of a handle: with 9 channels, handle 10 is index 1.
  int32_t index(uint16_t ch) const { return ch % p->channelCount; }
};

TEST_F(AePlayer, ChannelCountHandlesAndTheTable) {
  make(8);
  EXPECT_EQ(p->channelCount, 9);
  EXPECT_EQ(p->masterVolume, 127);
  EXPECT_EQ(aePlayerInSlot(0), p);
  for (int i = 1; i < 9; ++i) EXPECT_EQ(p->channels[i].handle, i);
  EXPECT_EQ(aeChannelIsFree(p, 0), aeERR_NO_CHANNEL);
  // With 9 channels, 9 leads to index 0, which is not usable, while 10 leads to index 1 but to a
  // generation it does not have yet. Hence the two different errors.
  EXPECT_EQ(aeChannelIsFree(p, 9), aeERR_NO_CHANNEL);
  EXPECT_EQ(aeChannelIsFree(p, 10), aeERR_STALE);
  EXPECT_EQ(aeChannelIsFree(nullptr, 1), aeERR_NO_PLAYER);
  EXPECT_EQ(aeChannelIsFree(p, 3), 1);
  EXPECT_EQ(aeDestroyPlayer(p), 0);
  EXPECT_EQ(aePlayerInSlot(0), nullptr);
  EXPECT_EQ(aeDestroyPlayer(nullptr), 1);
}

TEST_F(AePlayer, GenerationsMakeOldHandlesStaleAndWrapToTheIndex) {
  make(8);
  const uint16_t first = alloc(1);
  EXPECT_EQ(first, 1 + 9);  // allocation gives the channel its next generation
  EXPECT_EQ(aeChannelIsFree(p, 1), aeERR_STALE);
  // A stale handle must not touch the channel that now has another user, so the volume stays 0.
  EXPECT_EQ(aeSetChannelVolume(p, 1, -100), aeERR_STALE);
  EXPECT_EQ(p->channels[1].volume, 0);
  // Generations climb by the channel count until the next would pass 0xFFFF, then start again.
  uint16_t hnd = first;
  int steps = 0;
  // The step limit only ends the loop if the handle fails to come round.
  while (hnd != 1 && steps < 100000) {
    ASSERT_EQ(aeNextChannelHandle(p, &hnd), 0);
    ++steps;
    ASSERT_EQ(hnd % 9, 1);
  }
  // From 10 it takes 7280 steps to reach 65530 and one more to return to 1, so 7281, which is
  // 65530 / 9 rounded down. The next value, 65539, would not fit 16 bits.
  EXPECT_EQ(steps, 65530 / 9);
  EXPECT_EQ(p->channels[1].previousHandle, 65530);
  EXPECT_EQ(aeChannelIsFree(p, 65530), aeERR_STALE);
  // 1 is the current handle again, and the channel is still bound from the first allocation, so it
  // is valid but not free.
  EXPECT_EQ(aeChannelIsFree(p, 1), 0);
}

TEST_F(AePlayer, ThreeDPlayerTakesTheGrantedVoices) {
  struct Case {
    int channels, granted, mode, count;
  };
  // In mode 1 a grant of 20 gives 21 channels, and a grant of 32 raises a script's 8 to 33. In
  // mode 0, or with nothing granted, 32 channels stay 33.
  const Case cases[] = {{32, 20, 1, 21}, {32, 40, 1, 33}, {8, 32, 1, 33}, {32, 20, 0, 33}, {32, 0, 1, 33}, {32, 32, 2, 33}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " granted " + std::to_string(c.granted));
    aesim::g_grantVoices = c.granted;
    aesim::g_mode = c.mode;
    aesim::g_device.clear();
    make(c.channels, "3d");
    EXPECT_EQ(p->channelCount, c.count);
    EXPECT_EQ(aesim::g_device, std::vector<std::string>{"voices " + std::to_string(c.channels + 1)});
    aeDestroyPlayer(p);
  }
  // Other players keep their script's count.
  aesim::g_grantVoices = 4;
  aesim::g_mode = 1;
  make(32, "x");
  EXPECT_EQ(p->channelCount, 33);
}

TEST_F(AePlayer, FailedLoadGives400AndFreesTheSlot) {
  aesim::g_loadResult = 5;
  player("p", header(4) + "[BeginBank]\nbank_name b\n" + ssBlock("a", 0, 1) + "[EndBank]\n");
  // A bogus value that is not null, so that the check below proves the failed call cleared it.
  p = reinterpret_cast<aePlayer*>(1);
  EXPECT_EQ(aeCreatePlayer(&p, "p"), aeERR_UNAVAILABLE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(aePlayerInSlot(0), nullptr);
  aesim::g_loadResult = 0;
  EXPECT_EQ(aeCreatePlayer(&p, "p"), 0);
  // The failed attempt gave its slot back, so the next player gets 0 again.
  EXPECT_EQ(p->slot, 0);
}

TEST_F(AePlayer, SeventeenthPlayerIsFatal) {
  write("bank.cfg", "max_banks 20\n");
  player("p", header(1));
  for (int i = 0; i < aeMAX_PLAYERS; ++i) ASSERT_EQ(aeCreatePlayer(&p, "p"), 0);
  EXPECT_EXIT(aeCreatePlayer(&p, "p"), testing::ExitedWithCode(255), "Max players exceeded");
}

// Each row prepares the channels, then allocates sound `ss` with the two masks.
TEST_F(AePlayer, StrategyPairs) {
  // The channel mask bits are 1 free, 2 priority, 4 quietest and 8 oldest; the instance bits are 1
  // idle, 2 quietest and 4 oldest. The strategy reported is the bit's position, and when an
  // instance is taken over it is the instance's, so 1 can mean priority or quietest instance.
  struct Case {
    const char* what;
    std::function<void(AePlayer*)> setup;
    uint32_t ss, chanMask, instMask;
    int result, strategy, channel;  // channel index; -1 = not checked
  };
  // Sound 2 has four instances for the four channels, so playing it fills them while both
  // instances of sound 1 stay idle. The channel strategy alone then decides.
  auto playAll = [](AePlayer* t, uint32_t ss) {
    for (int i = 1; i < t->p->channelCount; ++i) t->play(ss);
  };
  const Case cases[] = {
      {"free: the first", [](AePlayer*) {}, 1, 15, 15, 0, 0, 1},
      {"free: reserved skipped",
       [](AePlayer* t) { aeReserveChannel(t->p, 1); }, 1, 1, 1, 0, 0, 2},
      {"free: all busy, free only", [&](AePlayer* t) { playAll(t, 2); }, 1, 1, 1, aeERR_NO_FREE_CHANNEL, -1, -1},
      {"priority: largest pri, later on ties",
       [](AePlayer* t) {
         // Channels 1 to 4 hold priorities 100, 200, 200 and 100. The largest is 200 and the later
         // of the two wins, so channel 3.
         t->play(1), t->play(2), t->play(2), t->play(1);
       },
       3, 2, 1, 0, 1, 3},
      {"priority: negative pri never counts",
       [](AePlayer* t) {
         // Sound 3 with priority -1 goes on channel 1 and sound 2 on the other three; the last of
         // those 200s is channel 4.
         for (int i = 0; i < 4; ++i) t->play(3 - (i > 0));
       },
       1, 2, 1, 0, 1, 4},
      {"quietest: the first lowest",
       [&](AePlayer* t) {
         playAll(t, 2);
         aeSetChannelVolume(t->p, t->p->channels[2].handle, -500);
         aeSetChannelVolume(t->p, t->p->channels[3].handle, -500);
         aeSetChannelVolume(t->p, t->p->channels[4].handle, -100);
       },
       1, 4, 1, 0, 2, 2},
      {"quietest: all at 0", [&](AePlayer* t) { playAll(t, 2); }, 1, 4, 1, aeERR_NO_FREE_CHANNEL, -1, -1},
      {"quietest: all equal, the first (channel 0 counts in the mean, so it is above them)",
       [&](AePlayer* t) {
         playAll(t, 2);
         // Channel 0 adds a volume of 0, so the mean is -2000 / 5 = -400 and -500 lies below it.
         // With every volume at 0 nothing is below the mean, and the row above fails.
         for (int i = 1; i <= 4; ++i) aeSetChannelVolume(t->p, t->p->channels[i].handle, -500);
       },
       1, 4, 1, 0, 2, 1},
      {"oldest: smallest start time, first on ties",
       [&](AePlayer* t) {
         playAll(t, 2);
         // The first entry stands for channel 0 and is skipped. The smallest time, 20, is on
         // channels 2 and 3, and the first is taken.
         const uint32_t times[] = {0, 50, 20, 20, 90};
         for (int i = 1; i <= 4; ++i) t->p->channels[i].startTime = times[i];
       },
       1, 8, 1, 0, 3, 2},
      {"oldest: every channel reserved",
       [&](AePlayer* t) {
         playAll(t, 2);
         for (int i = 1; i <= 4; ++i) aeReserveChannel(t->p, t->p->channels[i].handle);
       },
       1, 15, 1, aeERR_NO_FREE_CHANNEL, -1, -1},
      {"channel mask 33", [](AePlayer*) {}, 1, 33, 1, aeERR_MASK, -1, -1},
      {"channel mask 32 tries nothing", [](AePlayer*) {}, 1, 32, 1, aeERR_NO_FREE_CHANNEL, -1, -1},
      {"channel mask 17 uses bit 0 only", [](AePlayer*) {}, 1, 17, 1, 0, 0, 1},
      {"instance mask 33", [](AePlayer*) {}, 1, 15, 33, aeERR_MASK, -1, -1},
      {"instance mask 32 tries nothing", [](AePlayer*) {}, 1, 15, 32, aeERR_NO_IDLE, -1, -1},
      {"instance mask 0", [](AePlayer*) {}, 1, 15, 0, aeERR_NO_IDLE, -1, -1},
      {"idle only, every instance busy",
       [](AePlayer* t) { t->play(1), t->play(1); }, 1, 15, 1, aeERR_NO_IDLE, -1, -1},
      {"quietest instance: its channel is taken over",
       [](AePlayer* t) {
         t->play(1), t->play(1);
         // The two instances have volumes -300 and 0, so the mean is -150 and the first lies below
         // it. Its channel 1 is taken over although channels 3 and 4 are free.
         aeSetChannelVolume(t->p, t->p->channels[1].handle, -300);
       },
       1, 15, 2, 0, 1, 1},
      {"quietest instance: lowest equal to the mean",
       [](AePlayer* t) {
         // Both are -300 and so is their mean. Instances have no extra silent entry as the
         // channels do, so none counts as quieter than the rest.
         aeSetChannelVolume(t->p, t->play(1), -300);
         aeSetChannelVolume(t->p, t->play(1), -300);
       },
       1, 15, 2, aeERR_NO_IDLE, -1, -1},
      {"quietest instance: all at 0", [](AePlayer* t) { t->play(1), t->play(1); }, 1, 15, 2, aeERR_NO_IDLE, -1, -1},
      {"oldest instance: its channel is taken over",
       [](AePlayer* t) {
         // The clock is turned back between the plays, so the second instance has the smaller
         // start time. This tells age by time from age by order.
         aesim::g_now = 10;
         t->play(1);
         aesim::g_now = 5;
         t->play(1);
       },
       1, 15, 4, 0, 2, 2},
      {"oldest instance: all reserved",
       [](AePlayer* t) {
         aeReserveChannel(t->p, t->play(1));
         aeReserveChannel(t->p, t->play(1));
       },
       1, 15, 4, aeERR_NO_IDLE, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(4);
    c.setup(this);
    aesim::g_log.clear();
    int32_t how = -1;
    uint16_t ch = 0;
    EXPECT_EQ(aeAllocChannel(p, h(c.ss), c.chanMask, c.instMask, &how, &ch), c.result);
    if (c.result == 0) {
      // On failure the strategy is not looked at, so the -1 in those rows is only a filler.
      EXPECT_EQ(how, c.strategy);
      if (c.channel >= 0) {
        // Allocation raises the generation, so the handle must be reduced to its index before
        // comparing.
        EXPECT_EQ(index(ch), c.channel);
      }
      EXPECT_EQ(p->channels[index(ch)].source, aeGetSS(p, h(c.ss)));
      EXPECT_EQ(aeChannelIsFree(p, ch), 0);
    }
    aeDestroyPlayer(p);
    // The banks are dropped with the player so that the next row does not meet sounds still marked
    // as busy or reserved.
    aeBankShutdown();
  }
}

TEST_F(AePlayer, PlayStopAndReservationsKeepTheInstanceBooks) {
  make(4);
  SS* a = aeGetSS(p, h(1));
  const uint16_t ch = alloc(1);
  // Allocated but never played: stopping changes nothing and the channel stays bound.
  EXPECT_EQ(aeStopChannel(p, ch), 0);
  EXPECT_EQ(aeChannelIsFree(p, ch), 0);
  EXPECT_EQ(a->busyCount, 0);
  // The simulated clock gives the instance its start time, read back as 77 below.
  aesim::g_now = 77;
  ASSERT_EQ(aePlayChannel(p, ch), 0);
  EXPECT_EQ(a->busyCount, 1);
  // Bit 0 stands for instance 0, the first idle one.
  EXPECT_EQ(a->busyMask, 1u);
  EXPECT_EQ(a->useCount, 1);
  EXPECT_EQ(a->instStartTimes[0], 77u);
  uint16_t playing = 0;
  EXPECT_EQ(aeGetInstanceChannel(p, h(1), 0, &playing), 0);
  EXPECT_EQ(playing, ch);
  int32_t status = 0;
  EXPECT_EQ(aeGetChannelStatus(p, ch, &status), 0);
  EXPECT_EQ(status, 3);
  // Volume reaches the driver with the master volume; the player volume is clamped and reapplied.
  EXPECT_EQ(aeSetChannelVolume(p, ch, -250), 0);
  EXPECT_EQ(a->instVolumes[0], -250);
  // Volumes are held within 0 to 127: 500 becomes 127 and -3 becomes 0. The playing instance gets
  // the new master volume at once and keeps its own -250.
  EXPECT_EQ(aeSetPlayerVolume(p, 500), 0);
  EXPECT_EQ(aesim::inst(a, 0)->master, 127);
  EXPECT_EQ(aeSetPlayerVolume(p, -3), 0);
  EXPECT_EQ(aesim::inst(a, 0)->master, 0);
  EXPECT_EQ(aesim::inst(a, 0)->volume, -250);
  // Reserving a playing channel also marks its instance, so stopping has to clear both records.
  aeReserveChannel(p, ch);
  EXPECT_EQ(a->reservedMask, 1u);
  EXPECT_EQ(aeStopChannel(p, ch), 0);
  EXPECT_EQ(a->busyCount, 0);
  EXPECT_EQ(a->busyMask, 0u);
  EXPECT_EQ(a->reservedMask, 0u);
  EXPECT_EQ(a->instChannels[0], 0);
  EXPECT_EQ(p->channels[index(ch)].reserved, 0);
  // Stopping a played channel frees it but does not change its generation, so the old handle still
  // answers.
  EXPECT_EQ(aeChannelIsFree(p, ch), 1);
  // Stop all leaves channels bound.
  const uint16_t c2 = play(2);
  EXPECT_EQ(aeStopAllChannels(p), 0);
  EXPECT_EQ(p->channels[index(c2)].state, 0);
  EXPECT_EQ(aeChannelIsFree(p, c2), 0);
  // The value 99 shows that the position is set to 0 even when the call fails.
  uint32_t pos = 99;
  EXPECT_EQ(aeGetChannelPos(p, 0, &pos), aeERR_NO_CHANNEL);
  EXPECT_EQ(pos, 0u);
}

TEST_F(AePlayer, ReservationsOfChannelsAbove32StayTheirOwn) {
  make(40);
  // In a 32-bit mask, channel 33 would share a bit with channel 1, since 33 - 32 = 1; reservations
  // must keep the two apart.
  uint16_t hnd = 33;
  EXPECT_EQ(aeReserveChannel(p, hnd), 0);
  int32_t how = -1;
  uint16_t ch = 0;
  ASSERT_EQ(aeFindChannel(p, 1, &ch, &how), 0);
  EXPECT_EQ(ch, 1);  // channel 1 is not reserved by channel 33's bit
  // The indexes serve as handles here because finding a channel, unlike allocating one, does not
  // move its generation on.
  for (int i = 1; i <= 32; ++i) aeReserveChannel(p, static_cast<uint16_t>(i));
  ASSERT_EQ(aeFindChannel(p, 1, &ch, &how), 0);
  EXPECT_EQ(ch, 34);
  aeClearReservations(p);
  ASSERT_EQ(aeFindChannel(p, 1, &ch, &how), 0);
  EXPECT_EQ(ch, 1);
}

// 32 is the most instances the 32-bit busy mask can hold, and the point at which a shift by the
// count would be undefined.
TEST_F(AePlayer, InstanceCountsOneAnd32) {
  player("p", header(40) + "[BeginBank]\nbank_name b\n" + ssBlock("one", 0, 1) + ssBlock("many", 0, 32) +
                  "[EndBank]\n");
  ASSERT_EQ(aeCreatePlayer(&p, "p"), 0);
  int r = 0;
  ASSERT_EQ(aePlayChannel(p, alloc(1, 15, 1, &r)), 0);
  // The only instance is busy and the mask permits idle ones only, so the call fails although
  // channels are left.
  EXPECT_EQ(alloc(1, 15, 1, &r), 0);
  EXPECT_EQ(r, aeERR_NO_IDLE);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(aePlayChannel(p, alloc(2, 15, 1, &r)), 0) << i;
  SS* many = aeGetSS(p, h(2));
  EXPECT_EQ(many->busyCount, 32);
  EXPECT_EQ(many->busyMask, 0xFFFFFFFFu);
  alloc(2, 15, 1, &r);
  EXPECT_EQ(r, aeERR_NO_IDLE);
}

TEST_F(AePlayer, FindByNameTreeAndLinear) {
  player("p", header(4) + "[BeginBank]\nbank_name plain\n" + ssBlock("Skid", 0, 1) + "[EndBank]\n" +
                  "[BeginBank]\nbank_name fast\nfastlookup\n" + ssBlock("click", 0, 1) + "[EndBank]\n");
  ASSERT_EQ(aeCreatePlayer(&p, "p"), 0);
  struct Case {
    const char* name;
    int result;
    SSHandle h;
  };
  // "Skid" is found in the plain bank only as "SKID", so names are held in upper case and compared
  // exactly there. The fastlookup bank accepts any mix of case. Its sound is number 2 because
  // numbers run on across banks.
  const Case cases[] = {{"SKID", 0, aeMakeSSHandle(0, 1)},  {"Skid", aeERR_NO_NAME, 0}, {"CLICK", 0, aeMakeSSHandle(1, 2)},
                        {"cLiCk", 0, aeMakeSSHandle(1, 2)}, {"click", 0, aeMakeSSHandle(1, 2)}, {"none", aeERR_NO_NAME, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A writable copy, so that a lookup that changed the text in place would be noticed.
    char name[16] = {};
    snprintf(name, sizeof name, "%s", c.name);
    SSHandle found = 0;
    EXPECT_EQ(aeFindSSByName(p, name, &found), c.result);
    if (c.result == 0) {
      EXPECT_EQ(found, c.h);
    }
    EXPECT_STREQ(name, c.name);  // the caller's text is left as it was
  }
  // A const literal in mixed case goes through the tree too.
  static const char kName[] = "Click";
  SSHandle found = 0;
  EXPECT_EQ(aeFindSSByName(p, kName, &found), 0);
  EXPECT_EQ(aeFindSSByName(nullptr, kName, &found), aeERR_NO_PLAYER);
  // Valid numbers here are 1 and 2. The message gives the number without the bank, so a bank that
  // does not exist reports 1.
  EXPECT_EXIT(aeGetSSSize(p, aeMakeSSHandle(0, 3), &found), testing::ExitedWithCode(255), "Invalid SS desc : 3");
  EXPECT_EXIT(aeGetSSSize(p, aeMakeSSHandle(0, 0), &found), testing::ExitedWithCode(255), "Invalid SS desc : 0");
  EXPECT_EXIT(aeGetSSSize(p, aeMakeSSHandle(5, 1), &found), testing::ExitedWithCode(255), "Invalid SS desc : 1");
}

TEST_F(AePlayer, FrameUseCountsStopAtTheInstanceCount) {
  make(4);
  EXPECT_EQ(aeSetSSFrameUse(p, h(1), 0), 0);
  EXPECT_EQ(aeCheckSSFrameUse(p, h(1)), 0);
  aeIncSSFrameUse(p, h(1));
  EXPECT_EQ(aeCheckSSFrameUse(p, h(1)), 0);
  // Sound a has two instances, so the first use leaves one over and the second reaches the limit.
  aeIncSSFrameUse(p, h(1));
  EXPECT_EQ(aeCheckSSFrameUse(p, h(1)), aeERR_FRAME_USED);
  uint32_t v = 0;
  EXPECT_EQ(aeGetSSRecordedFreq(p, h(1), &v), 0);
  EXPECT_EQ(v, 22050u);
  EXPECT_EQ(aeGetSSDuration(p, h(1), &v), 0);
  EXPECT_EQ(v, 1000u);
}
}  // namespace

namespace {
// Stands in for a driver that cannot start: it gives an error code and leaves the table pointer
// unset.
int refuse(aeDriver**) { return 501; }

TEST_F(AePlayer, FailedRegistrationIsReturnedAndTriedAgain) {
  player("p", header(4) + "[BeginBank]\nbank_name b\n" + ssBlock("a", 0, 1) + "[EndBank]\n");
  aeSetDriverRegister(aeTYPE_SAMP3D, refuse);
  // The driver's own code comes back unchanged, while a failed bank load is reported as
  // aeERR_UNAVAILABLE.
  EXPECT_EQ(aeCreatePlayer(&p, "p"), 501);
  EXPECT_EQ(p, nullptr);
  aeEngine* en = nullptr;
  // For an engine a failed registration is fatal, whereas a failed bank load only leaves it
  // inactive.
  EXPECT_EXIT(aeCreateEngine(&en, "p", nullptr), testing::ExitedWithCode(255), "Can't create p player");
  aeSetDriverRegister(aeTYPE_SAMP3D, aesim::registerSim);
  // The failure is not remembered: with a working register function the same call succeeds.
  EXPECT_EQ(aeCreatePlayer(&p, "p"), 0);
  EXPECT_NE(aeGetDriver(aeTYPE_SAMP3D), nullptr);
}
}  // namespace
