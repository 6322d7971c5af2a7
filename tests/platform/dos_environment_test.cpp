// The DOS-layer build's environment detection, time-slice release,
// shadow buffer and free memory, over fake DOS services.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <utility>

#include "lib/environment.h"
#include "platform/dos/dos_services.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

// Answers by (interrupt, AX); records every call.
class FakeDos final : public DosServices {
 public:
  std::map<std::pair<uint8_t, uint16_t>, DosRegs> answers;
  std::vector<std::pair<uint8_t, uint16_t>> calls;
  int64_t memory = 0;

  DosRegs interrupt(uint8_t number, const DosRegs& in) override {
    calls.emplace_back(number, in.ax);
    auto it = answers.find({number, in.ax});
    return it == answers.end() ? in : it->second;
  }
  int64_t free_memory() override { return memory; }
};

DosRegs ax(uint16_t v) {
  DosRegs r;
  r.ax = v;
  return r;
}

TEST(DosDetect, EveryCombinationInPriorityOrder) {
  struct Case {
    const char* name;
    uint8_t dos_major;
    uint8_t win_1600_al;   // answer of 2Fh/1600h in AL
    bool win_160a_zero;    // 2Fh/160Ah answers AX = 0
    bool desqview;
    int want;
  } cases[] = {
      {"plain DOS 6.22", 6, 0x00, false, false, os_dos},
      {"OS/2 2.x DOS session", 20, 0x00, false, false, os_os2},
      {"Windows 3.1 enhanced", 6, 0x03, false, false, os_windows_386},
      {"Windows 3.1 standard", 6, 0x00, true, false, os_windows_std},
      {"standard mode, 1600h answers 80h", 6, 0x80, true, false, os_windows_std},
      {"Windows/386 2.x (01h)", 6, 0x01, false, false, os_windows_386},
      {"Windows/386 2.x (FFh)", 6, 0xFF, false, false, os_windows_386},
      {"DESQview", 6, 0x00, false, true, os_desqview},
      {"DESQview inside enhanced Windows", 6, 0x03, false, true, os_desqview},
      {"DESQview inside standard Windows", 6, 0x00, true, true, os_desqview},
      {"OS/2 with DESQview answering", 20, 0x00, false, true, os_os2},
      {"OS/2 with Windows answering", 30, 0x03, false, false, os_os2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    dos.answers[{0x21, 0x3000}] = ax(static_cast<uint16_t>(0x0000 | c.dos_major));
    dos.answers[{0x2F, 0x1600}] = ax(static_cast<uint16_t>(0x1600 & 0xFF00) | c.win_1600_al);
    if (c.win_160a_zero) dos.answers[{0x2F, 0x160A}] = ax(0);
    dos.answers[{0x21, 0x2B01}] = ax(c.desqview ? 0x2B00 : 0x2BFF);
    EXPECT_EQ(os_detect_with(dos), c.want);
    EXPECT_STREQ(os_name(c.want), os_names[c.want]);
  }
}

TEST(DosDetect, LinuxAnswersAsPlainDos) {
  dos_services_set(nullptr);
  EXPECT_EQ(os_detect(), os_dos);
  EXPECT_TRUE(build_is_dos());
  EXPECT_GT(heap_free_bytes(), 0);
}

TEST(DosReleaseSlice, CallsTheEnvironmentsOwnService) {
  struct Case {
    int type;
    std::vector<std::pair<uint8_t, uint16_t>> calls;
  } cases[] = {
      {os_dos, {}},
      {os_os2, {{0x2F, 0x1680}}},
      {os_desqview, {{0x15, 0x1000}}},
      {os_windows_std, {{0x2F, 0x1680}}},
      {os_windows_386, {{0x2F, 0x1680}}},
      {7, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    FakeDos dos;
    dos_services_set(&dos);
    os_release_slice(c.type);
    EXPECT_EQ(dos.calls, c.calls);
  }
  dos_services_set(nullptr);
}

// share_open gives up the slice in the manner of the os_type the program
// detected and hands on through its hooks, not one of the library's own.
TEST(DosReleaseSlice, ShareOpenUsesTheProgramsOsType) {
  struct Hooks final : HostHooks {
    int os_type() override { return os_desqview; }
  } hooks;
  host_hooks_set(&hooks);
  FakeDos dos;
  dos_services_set(&dos);
  test::FakeClock fake;
  test::ScopedClock scoped(fake);
  test::TempDir dir;
  EXPECT_FALSE(share_open(dir / "missing", "rb", share_deny_none));
  const std::vector<std::pair<uint8_t, uint16_t>> desqview_releases(5, {0x15, 0x1000});
  EXPECT_EQ(dos.calls, desqview_releases);
  dos_services_set(nullptr);
  host_hooks_set(nullptr);
}

TEST(DosScreenBuffer, ShadowBufferOnlyUnderDesqview) {
  FakeDos dos;
  dos_services_set(&dos);
  dos.answers[{0x21, 0x3000}] = ax(6);
  dos.answers[{0x21, 0x2B01}] = ax(0x2BFF);
  os_detect();
  EXPECT_EQ(screen_buffer_get(0xB800), 0xB800u);

  dos.answers[{0x21, 0x2B01}] = ax(0x2B00);
  DosRegs shadow;
  shadow.ax = 0xFE00;
  shadow.es = 0x1234;
  dos.answers[{0x10, 0xFE00}] = shadow;
  ASSERT_EQ(os_detect(), os_desqview);
  EXPECT_EQ(screen_buffer_get(0xB800), 0x1234u);
  dos_services_set(nullptr);
  os_detect();
}

TEST(DosHeapFree, ClampedToTheFiguresType) {
  FakeDos dos;
  dos_services_set(&dos);
  struct Case {
    int64_t memory;
    int32_t want;
  } cases[] = {{655360, 655360}, {-1, 0}, {int64_t{5} << 32, std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) {
    dos.memory = c.memory;
    EXPECT_EQ(heap_free_bytes(), c.want);
  }
  dos_services_set(nullptr);
}

}  // namespace
}  // namespace tv
