// The 32-bit build's bodies of the environment service: the environment
// is always OS/2, and the time slice is given up with a zero sleep.
#include <sched.h>
#include <sys/sysinfo.h>

#include <limits>

#include "lib/environment.h"

namespace tv {

int os_detect() { return os_os2; }
void os_release_slice(int) { sched_yield(); }
uint32_t screen_buffer_get(uint32_t segment) { return segment; }

int32_t heap_free_bytes() {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  unsigned long long bytes = static_cast<unsigned long long>(si.freeram) * si.mem_unit;
  return bytes > static_cast<unsigned long long>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(bytes);
}

bool build_is_dos() { return false; }

}  // namespace tv
