// The DOS-layer build's bodies of the environment service: detection of
// DOS, an OS/2 DOS session, DESQview and Windows, the time-slice release,
// the DESQview shadow buffer and the free-memory figure.
#include <limits>

#include "lib/environment.h"
#include "platform/dos/dos_services.h"

namespace tv {
namespace {

enum : uint16_t {
  env_dos = 0x01,
  env_os2 = 0x02,
  env_desqview = 0x04,
  env_windows_std = 0x08,
  env_windows_386 = 0x10,
};

}  // namespace

int os_detect_with(DosServices& dos) {
  uint16_t flags = 0;

  DosRegs r;
  r.ax = 0x3000;  // DOS version: major in AL, minor in AH
  flags |= dos.interrupt(0x21, r).al() < 10 ? env_dos : env_os2;

  r = DosRegs{};
  r.ax = 0x1600;  // Windows enhanced-mode installation check
  uint8_t win = dos.interrupt(0x2F, r).al();
  if (win == 0x00 || win == 0x80) {
    r = DosRegs{};
    r.ax = 0x160A;  // Windows 3.1 or later: AX = 0
    if (dos.interrupt(0x2F, r).ax == 0) flags |= env_windows_std;
  } else {
    flags |= env_windows_386;  // Windows/386 2.x (01h, FFh) or 3.x enhanced
  }

  r = DosRegs{};
  r.ax = 0x2B01;  // DESQview: "DESQ" in CX:DX
  r.cx = 0x4445;
  r.dx = 0x5153;
  if (dos.interrupt(0x21, r).al() != 0xFF) flags |= env_desqview;

  int type = os_dos;
  if (flags & env_windows_std) type = os_windows_std;
  if (flags & env_windows_386) type = os_windows_386;
  if (flags & env_desqview) type = os_desqview;
  if (flags & env_os2) type = os_os2;
  return type;
}

int os_detect() { return os_detect_with(dos_services()); }

void os_release_slice(int type) {
  DosRegs r;
  switch (type) {
    case os_os2:
    case os_windows_std:
    case os_windows_386:
      r.ax = 0x1680;  // release the virtual machine's time slice
      dos_services().interrupt(0x2F, r);
      break;
    case os_desqview:
      r.ax = 0x1000;  // DESQview: give up the time slice
      dos_services().interrupt(0x15, r);
      break;
    default:
      break;
  }
}

// Asks the services again rather than keep a copy of the program's os_type.
uint32_t screen_buffer_get(uint32_t segment) {
  if (os_detect() != os_desqview) return segment;
  DosRegs r;
  r.ax = 0xFE00;
  r.es = static_cast<uint16_t>(segment);
  r.di = 0;
  return dos_services().interrupt(0x10, r).es;
}

int32_t heap_free_bytes() {
  int64_t bytes = dos_services().free_memory();
  if (bytes < 0) return 0;
  if (bytes > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(bytes);
}

bool build_is_dos() { return true; }

}  // namespace tv
