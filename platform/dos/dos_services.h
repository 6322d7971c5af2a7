// The DOS, BIOS and multiplex services that the DOS-layer build asks, as
// an interface: the Linux body answers as plain DOS, tests give fakes.
#pragma once

#include <cstdint>

namespace tv {

struct DosRegs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, di = 0, es = 0;
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
};

class DosServices {
 public:
  virtual ~DosServices() = default;
  // A software interrupt with the given registers; returns the registers after.
  virtual DosRegs interrupt(uint8_t number, const DosRegs& in) = 0;
  // Free bytes between the top of the far heap and the end of memory.
  virtual int64_t free_memory() = 0;
};

// The services in use: the Linux body unless a test installed its own.
DosServices& dos_services();
void dos_services_set(DosServices* services);  // not owned; nullptr restores

// The environment type that the services' answers describe, in the order
// DOS, Windows, DESQview; OS/2 over DESQview over Windows 386 over
// Windows Std over plain DOS.
int os_detect_with(DosServices& dos);

}  // namespace tv
