// The program's own pseudo-random source and the replaceable one in use.
#include "lib/random.h"

#include <unistd.h>

namespace tv {
namespace {

// Two programs started in the same second seed from the same time; the
// process number keeps their sequences (and so their serials) apart.
class ProcessRandom final : public RandomSource {
 public:
  void seed(uint32_t seed_value) override { lcg_.seed(seed_value ^ (static_cast<uint32_t>(getpid()) << 16)); }
  unsigned next() override { return lcg_.next(); }

 private:
  LcgRandom lcg_;
};

ProcessRandom process_random;
RandomSource* current = &process_random;

}  // namespace

RandomSource& random_source() { return *current; }
void random_source_set(RandomSource* source) { current = source ? source : &process_random; }

}  // namespace tv
