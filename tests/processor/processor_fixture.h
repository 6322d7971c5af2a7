// A program directory with TV_SM.HLP, a fake clock and the scripted
// backend, for running the processor inside the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "processor/processor_main.h"
#include "store/config.h"
#include "tests/support/test_support.h"

namespace tv::test {

class ProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>();
    be = b.get();
    ui_backend_use(std::move(b));
  }
  void TearDown() override {
    ui_shutdown();
  }
  // A configuration file and a PCBOARD.DAT in the program directory.
  void system_make(const configuration& cfg = config_defaults()) {
    ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", cfg));
    write_file(dir / "PCBOARD.DAT", "PCBoard\n");
  }
  std::string pcb_option() const { return "-P" + dir / "PCBOARD.DAT"; }
  // Runs the processor as dir/tolvan2 with `args`, from the program directory.
  int run(std::vector<std::string> args) {
    ScopedCwd cwd(dir.path());
    args.insert(args.begin(), dir / "tolvan2");
    return processor_run(state, args);
  }
  std::string log() const { return read_file(dir / "TOLVAN.LOG"); }

  ProgramDir dir;
  FakeClock fake;
  ScopedClock scoped{fake};
  ScopedEnv pcbdat{"PCBDAT", std::nullopt}, pcbdrive{"PCBDRIVE", std::nullopt}, pcbdir{"PCBDIR", std::nullopt};
  ScopedEnv tz{"TZ", "UTC"};
  scripted_backend* be = nullptr;
  processor_state state;
  // The texts that the test reads are the run's own.
  scoped_message_file messages{state.messages};
};

// The index of each of `wanted` in `lines`, in order; fails when one is
// missing or out of order.
inline ::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  size_t from = 0;
  for (const std::string& w : wanted) {
    auto it = std::find(lines.begin() + static_cast<long>(from), lines.end(), w);
    if (it == lines.end()) {
      std::string all;
      for (const auto& l : lines) all += "  [" + l + "]\n";
      return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order in\n" << all;
    }
    from = static_cast<size_t>(it - lines.begin()) + 1;
  }
  return ::testing::AssertionSuccess();
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace tv::test
