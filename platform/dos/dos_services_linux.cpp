// The DOS services on Linux: they answer as plain DOS with no Windows and
// no DESQview, and report the system's available memory.
#include <sched.h>

#include <cstdio>
#include <cstring>

#include "platform/dos/dos_services.h"

namespace tv {
namespace {

class LinuxDos final : public DosServices {
 public:
  DosRegs interrupt(uint8_t number, const DosRegs& in) override {
    DosRegs out = in;
    if (number == 0x21 && in.ah() == 0x30) {
      out.ax = 0x1606;  // DOS 6.22: major 6 in AL, minor 22 in AH
    } else if (number == 0x21 && in.ax == 0x2B01) {
      out.ax = (in.ax & 0xFF00) | 0xFF;  // set date rejects the DESQview call
    } else if (number == 0x2F && in.ax == 0x1600) {
      out.ax = 0x1600;  // AL = 0: no Windows in enhanced mode
    } else if (number == 0x2F && in.ax == 0x1680) {
      sched_yield();
    } else if (number == 0x15 && in.ax == 0x1000) {
      sched_yield();
    }
    return out;  // 160Ah and anything else: unsupported, registers unchanged
  }

  int64_t free_memory() override {
    FILE* f = std::fopen("/proc/meminfo", "r");
    if (!f) return 0;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) break;
    }
    std::fclose(f);
    return kb < 0 ? 0 : kb * 1024;
  }
};

LinuxDos linux_dos;
DosServices* current = &linux_dos;

}  // namespace

DosServices& dos_services() { return *current; }
void dos_services_set(DosServices* services) { current = services ? services : &linux_dos; }

}  // namespace tv
