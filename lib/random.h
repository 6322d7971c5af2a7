// The pseudo-random source of the netmail serials, reached through one
// interface that tests replace, like the clock.
#pragma once

#include <cstdint>

namespace tv {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Starts the sequence from `seed`.
  virtual void seed(uint32_t seed) = 0;
  // The next number of the sequence, 0 to 32767 as the run-time rand() gives.
  virtual unsigned next() = 0;

  // Seeds the source on the first call only; later calls change nothing.
  void seed_once(uint32_t seed_value) {
    if (seeded_) return;
    seeded_ = true;
    seed(seed_value);
  }

 private:
  bool seeded_ = false;
};

// The linear congruential generator of the C standard's sample rand().
class LcgRandom final : public RandomSource {
 public:
  explicit LcgRandom(uint32_t seed_value = 1) : state_(seed_value) {}
  void seed(uint32_t seed_value) override { state_ = seed_value; }
  unsigned next() override {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) & 0x7FFFu;
  }

 private:
  uint32_t state_;
};

// The source in use: the program's own, unless a test installed one.
RandomSource& random_source();
// Installs `source` (not owned); nullptr puts the program's own back.
void random_source_set(RandomSource* source);

}  // namespace tv
