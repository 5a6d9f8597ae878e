// Seeded uniform random numbers: every draw of a run comes from here, so a seed repeats a run.
#pragma once
#include <cstdint>

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { reseed(seed); }
  void reseed(uint64_t seed);
  uint64_t seed() const { return seed_; }
  // A float in [lo, hi], both bounds included.
  float range(float lo, float hi);
  // An int from lo to hi, both included.
  int range_int(int lo, int hi);
  // A fresh seed from the operating system.
  static uint64_t fresh_seed();

 private:
  uint64_t next();
  uint64_t seed_ = 1;
  uint64_t s_[4]{};
};

}  // namespace eng
