// A compressing FLAC writer for the sample set's long music: blocks of 4096 frames, stereo as left
// and right or as mid and side (whichever is smaller), each channel predicted by the best of the
// fixed predictors of order 0 to 4 and its residual Rice-coded in partitions.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/sampledata/sdflac.h"
#include "tools/sampledata/sdracetunes.h"

namespace {

using sdflac::Bits;

constexpr uint32_t kBlock = 4096;

// The residual of the fixed predictor of an order, for samples order .. n - 1.
std::vector<int32_t> residual(const std::vector<int32_t>& x, int order) {
  std::vector<int32_t> r(x.size() > static_cast<size_t>(order) ? x.size() - order : 0);
  for (size_t i = order; i < x.size(); ++i) {
    int32_t e = x[i];
    switch (order) {
      case 1: e = x[i] - x[i - 1]; break;
      case 2: e = x[i] - 2 * x[i - 1] + x[i - 2]; break;
      case 3: e = x[i] - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3]; break;
      case 4: e = x[i] - 4 * x[i - 1] + 6 * x[i - 2] - 4 * x[i - 3] + x[i - 4]; break;
      default: break;
    }
    r[i - order] = e;
  }
  return r;
}

uint32_t zigzag(int32_t v) { return v >= 0 ? static_cast<uint32_t>(v) << 1 : (static_cast<uint32_t>(-(v + 1)) << 1) | 1u; }

// The Rice parameter of a run of n residuals whose folded values add up to sum, and its cost in
// bits (estimated from the sum, as the quotients add up to about sum >> k).
void bestParameter(uint64_t sum, size_t n, int* k, uint64_t* bits) {
  *k = 0;
  *bits = UINT64_MAX;
  for (int p = 0; p <= 14; ++p) {
    const uint64_t b = static_cast<uint64_t>(n) * (p + 1) + (sum >> p);
    if (b < *bits) {
      *bits = b;
      *k = p;
    }
  }
}

struct Plan {
  int order = 0;
  int partitionOrder = 0;
  std::vector<int> parameters;
  uint64_t bits = UINT64_MAX;
  std::vector<int32_t> residual;
};

// The cheapest fixed predictor and partitioning of one channel of a block: the order whose
// residual is smallest, then the partition order that codes it in the fewest bits.
// The folded residual's sum for each fixed order, in one pass.
void orderSumsOf(const std::vector<int32_t>& x, uint64_t orderSums[5]) {
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    const int32_t e0 = x[i];
    orderSums[0] += zigzag(e0);
    if (i >= 1) orderSums[1] += zigzag(e0 - x[i - 1]);
    if (i >= 2) orderSums[2] += zigzag(e0 - 2 * x[i - 1] + x[i - 2]);
    if (i >= 3) orderSums[3] += zigzag(e0 - 3 * x[i - 1] + 3 * x[i - 2] - x[i - 3]);
    if (i >= 4) orderSums[4] += zigzag(e0 - 4 * x[i - 1] + 6 * x[i - 2] - 4 * x[i - 3] + x[i - 4]);
  }
}

// The smallest of those sums: how well the channel predicts.
uint64_t leastResidual(const std::vector<int32_t>& x) {
  uint64_t sums[5] = {};
  orderSumsOf(x, sums);
  uint64_t least = sums[0];
  for (size_t o = 1; o < 5 && o < x.size(); ++o) least = sums[o] < least ? sums[o] : least;
  return least;
}

Plan plan(const std::vector<int32_t>& x, int bps) {
  Plan best;
  const size_t n = x.size();
  uint64_t orderSums[5] = {};
  orderSumsOf(x, orderSums);
  uint64_t leastSum = UINT64_MAX;
  for (int order = 0; order <= 4 && static_cast<size_t>(order) < n; ++order) {
    if (orderSums[order] < leastSum) {
      leastSum = orderSums[order];
      best.order = order;
    }
  }
  best.residual = residual(x, best.order);
  const int order = best.order;
  // Sums of the finest partitions, merged for the coarser orders.
  int finest = 0;
  while (finest < 8 && (n & ((size_t{1} << (finest + 1)) - 1)) == 0 && (n >> (finest + 1)) > static_cast<size_t>(order)) ++finest;
  const size_t parts = size_t{1} << finest, part = n >> finest;
  std::vector<uint64_t> sums(parts, 0);
  for (size_t q = 0, at = 0; q < parts; ++q) {
    const size_t count = q == 0 ? part - order : part;
    for (size_t i = 0; i < count; ++i) sums[q] += zigzag(best.residual[at + i]);
    at += count;
  }
  for (int po = finest; po >= 0; --po) {
    const size_t pn = size_t{1} << po, plen = n >> po;
    std::vector<int> parameters;
    uint64_t bits = static_cast<uint64_t>(order) * bps + 6;
    for (size_t q = 0; q < pn; ++q) {
      int k = 0;
      uint64_t b = 0;
      bestParameter(sums[q], q == 0 ? plen - order : plen, &k, &b);
      parameters.push_back(k);
      bits += 4 + b;
    }
    if (bits < best.bits) {
      best.bits = bits;
      best.partitionOrder = po;
      best.parameters = std::move(parameters);
    }
    for (size_t q = 0; q + 1 < pn; q += 2) sums[q / 2] = sums[q] + sums[q + 1];
  }
  return best;
}

// The low bits every sample of a channel's block has clear (0 for a silent block).
int wastedBits(const std::vector<int32_t>& x) {
  uint32_t any = 0;
  for (int32_t v : x) any |= static_cast<uint32_t>(v);
  int w = 0;
  while (any && !(any & 1u) && w < 15) {
    any >>= 1;
    ++w;
  }
  return w;
}

// A subframe of samples already shifted by wasted bits (bps counts what is left): fixed
// prediction, or verbatim when prediction does not pay.
void writeSubframe(Bits& w, const std::vector<int32_t>& x, int bps, const Plan& p, int wasted) {
  const bool verbatim = p.bits >= static_cast<uint64_t>(x.size()) * bps;
  w.put(0, 1);
  w.put(verbatim ? 1 : 8 | p.order, 6);
  if (wasted) {
    w.put(1, 1);
    w.zeros(static_cast<uint32_t>(wasted - 1));
    w.put(1, 1);
  } else {
    w.put(0, 1);
  }
  const uint32_t mask = (1u << bps) - 1;
  if (verbatim) {
    for (int32_t v : x) w.put(static_cast<uint32_t>(v) & mask, bps);
    return;
  }
  for (int i = 0; i < p.order; ++i) w.put(static_cast<uint32_t>(x[i]) & mask, bps);
  w.put(0, 2);  // Rice coding with 4-bit parameters
  w.put(p.partitionOrder, 4);
  size_t at = 0;
  const size_t part = x.size() >> p.partitionOrder;
  for (size_t q = 0; q < p.parameters.size(); ++q) {
    const size_t count = q == 0 ? part - p.order : part;
    const int k = p.parameters[q];
    w.put(k, 4);
    for (size_t i = 0; i < count; ++i) {
      // The quotient in unary (zeros and a one), then the k low bits: one write when it fits.
      const uint32_t u = zigzag(p.residual[at + i]);
      const uint32_t q = u >> k;
      const uint64_t code = uint64_t{1} << k | (u & ((1u << k) - 1));
      if (q + 1 + k <= 32) {
        w.put(code, static_cast<int>(q + 1 + k));
      } else {
        w.zeros(q);
        w.put(code, k + 1);
      }
    }
    at += count;
  }
}

// One channel of a block as it is coded: silent (one constant), or its samples shifted right by the
// low bits they all have clear, with their plan.
struct Channel {
  std::vector<int32_t> samples;
  int bps = 16;
  int wasted = 0;
  bool silent = false;
  Plan plan;
};

Channel prepare(const std::vector<int32_t>& x, int bps) {
  Channel c;
  c.bps = bps;
  c.silent = true;
  for (int32_t v : x) c.silent = c.silent && v == 0;
  if (c.silent) {
    c.plan.bits = static_cast<uint64_t>(bps) + 8;
    return c;
  }
  c.wasted = wastedBits(x);
  c.samples = x;
  for (int32_t& v : c.samples) v >>= c.wasted;
  c.plan = plan(c.samples, bps - c.wasted);
  return c;
}

void writeChannel(Bits& w, const Channel& c) {
  if (c.silent) {
    w.put(0, 8);  // a constant subframe, no wasted bits
    w.put(0, c.bps);
    return;
  }
  writeSubframe(w, c.samples, c.bps - c.wasted, c.plan, c.wasted);
}

}  // namespace

std::string sdFlacPacked(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate) {
  const uint64_t frames = samples.size() / channels;
  Bits w;
  w.out.reserve(samples.size() + 64);
  sdflac::streamHeader(w, kBlock, channels, rate, frames);
  uint32_t number = 0;
  for (uint64_t at = 0; at < frames; at += kBlock, ++number) {
    const uint32_t n = static_cast<uint32_t>(frames - at < kBlock ? frames - at : kBlock);
    std::vector<std::vector<int32_t>> ch(channels, std::vector<int32_t>(n));
    for (uint32_t c = 0; c < channels; ++c)
      for (uint32_t i = 0; i < n; ++i) ch[c][i] = samples[(at + i) * channels + c];
    std::vector<Channel> coded;
    uint32_t assignment = channels - 1;  // independent
    if (channels == 2) {
      // Mid and side where their residuals are the smaller pair.
      std::vector<int32_t> mid(n), side(n);
      for (uint32_t i = 0; i < n; ++i) {
        mid[i] = (ch[0][i] + ch[1][i]) >> 1;
        side[i] = ch[0][i] - ch[1][i];
      }
      if (leastResidual(mid) + leastResidual(side) < leastResidual(ch[0]) + leastResidual(ch[1])) {
        assignment = 10;
        coded.push_back(prepare(mid, 16));
        coded.push_back(prepare(side, 17));
      }
    }
    if (coded.empty())
      for (uint32_t c = 0; c < channels; ++c) coded.push_back(prepare(ch[c], 16));
    const size_t start = sdflac::frameHeader(w, number, n, rate, assignment);
    for (const Channel& c : coded) writeChannel(w, c);
    sdflac::frameEnd(w, start);
  }
  return w.out;
}
