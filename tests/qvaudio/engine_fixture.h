// An audio engine on the "3d" player of the simulating driver, with helpers that place emitters
// and step the fake clock.
#pragma once
#include <vector>

#include "tests/qvaudio/sim_driver.h"

namespace aesim {
class Engine : public Fixture {
 public:
  aeEngine* en = nullptr;
  aePlayer* p = nullptr;
  DVEC3 listener{0, 0, 0};
  // The callers' emitter variables; never resized, so their addresses stay put.
  std::vector<emitter*> vars = std::vector<emitter*>(1100, nullptr);
  int used = 0;

  // ENG: 2-D, 32 instances; ONE: 2-D, one instance; CRASH: 2-D, two; W3D: 3-D, 32.
  void make(int channels, const aeEngineCreate* create = nullptr) {
    player("3d", header(channels) + "[BeginBank]\nbank_name fx\n" + ssBlock("eng", 0, 32) + ssBlock("one", 0, 1) +
                     ssBlock("crash", 0, 2) + ssBlock("w3d", 3, 32) + "[EndBank]\n");
    ASSERT_EQ(aeCreateEngine(&en, "3d", create), 0);
    ASSERT_TRUE(aeIsEngineActive(en));
    aeEnableSound(en, 1);
    ASSERT_EQ(aeGetPlayer(en, &p), 0);
  }
  SSHandle sound(const char* name) {
    SSHandle h = 0;
    EXPECT_EQ(aeFindSSByName(p, name, &h), 0) << name;
    return h;
  }
  SS* ssOf(const char* name) { return aeGetSS(p, sound(name)); }
  // An emitter at a world position (parameter 12, or 11 for one that frees itself), played.
  emitter* at(const char* name, double x, double y, double z, int trigger = 1, int param = 12) {
    emitter*& v = vars[used++];
    aeCreateEmitter(en, &v);
    aeSetEmitterSound(en, v, sound(name));
    aeSetEmitterParam(en, v, 0, trigger);
    const DVEC3 pos{x, y, z};
    aeSetEmitterParam(en, v, param, &pos);
    aePlayEmitter(en, v);
    return v;
  }
  void update(uint32_t ms = 16) {
    g_now += ms;
    aeUpdate(en, &listener);
  }
  aeChannel* channelOf(const emitter* e) {
    aeChannel* c = &p->channels[e->channel % p->channelCount];
    return c->handle == e->channel && e->channel ? c : nullptr;
  }
  Inst* instOf(const emitter* e) {
    aeChannel* c = channelOf(e);
    return c && c->source ? inst(c->source, c->instance) : nullptr;
  }
  int onList(int32_t list) {
    int n = 0;
    for (emitter* e = en->lists.lists[list].head; e; e = e->next) ++n;
    return n;
  }
  void TearDown() override {
    aeDestroyEngine(en);
    Fixture::TearDown();
  }
};
}  // namespace aesim
