// The system clock and the replaceable clock in use.
#include "lib/clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tv {
namespace {

// Serves the time through a replaceable pointer that starts at the system clock, and applies TZ
// changes before each local conversion.
class SystemClock final : public Clock {
 public:
  std::time_t now() override { return std::time(nullptr); }
  void sleep_ms(unsigned milliseconds) override {
    timespec ts{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep stores the time left in ts, so a sleep interrupted by a signal continues with the
    // remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
  }
};

SystemClock system_clock;
Clock* current = &system_clock;

}  // namespace

void time_zone_refresh() {
  static bool set = false;
  static std::optional<std::string> last;
  const char* tz = std::getenv("TZ");
  std::optional<std::string> now = tz ? std::optional<std::string>(tz) : std::nullopt;
  // Without the flag, a first call with TZ unset would match the empty last and skip tzset.
  if (set && now == last) return;
  tzset();
  set = true;
  last = std::move(now);
}

Clock& clock() { return *current; }
void clock_set(Clock* c) { current = c ? c : &system_clock; }

std::tm local_time(std::time_t t) {
  std::tm out{};
  time_zone_refresh();
  localtime_r(&t, &out);
  return out;
}

}  // namespace tv
