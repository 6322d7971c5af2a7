// The clock and the sleep, reached through one interface that tests replace.
#pragma once

#include <ctime>

namespace tv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970.
  virtual std::time_t now() = 0;
  virtual void sleep_ms(unsigned milliseconds) = 0;
};

// The clock in use: the system's, unless a test installed its own.
Clock& clock();
// Installs `c` (not owned); nullptr puts the system clock back.
void clock_set(Clock* c);

inline void sleep_seconds(unsigned seconds) { clock().sleep_ms(seconds * 1000u); }

// Applies the TZ setting (tzset) when it is not what it was at the last
// call: tzset reads the zone file again every time it is called.
void time_zone_refresh();

// Local broken-down time of `t` (TZ honoured).
std::tm local_time(std::time_t t);

}  // namespace tv
