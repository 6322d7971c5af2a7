// A program directory with TV_SM.HLP, a fake clock and the scripted
// backend, for running the system manager inside the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "manager/manager_main.h"
#include "tests/support/keys.h"
#include "tests/support/test_support.h"

namespace tv::test {

// True when each of `wanted` stands in `lines`, in that order.
inline ::testing::AssertionResult lines_in_order(const std::vector<std::string>& lines,
                                                 const std::vector<std::string>& wanted) {
  auto from = lines.begin();
  for (const std::string& w : wanted) {
    from = std::find(from, lines.end(), w);
    if (from == lines.end()) {
      std::string all;
      for (const auto& l : lines) all += "  [" + l + "]\n";
      return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order in\n" << all;
    }
    ++from;
  }
  return ::testing::AssertionSuccess();
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { keys({}); }
  void TearDown() override {
    ui_shutdown();
    msg_file_use(nullptr);
  }
  // A fresh scripted kit with the key script `k`; not started yet, so that
  // manager_run starts it.
  void keys(std::vector<int> k) {
    ui_shutdown();
    auto b = std::make_unique<scripted_backend>(std::move(k));
    be = b.get();
    ui_backend_use(std::move(b));
  }
  // The same, started, with the shipped message file and the state's
  // paths in the program directory, for calling the manager's parts.
  void started(std::vector<int> k) {
    keys(std::move(k));
    ASSERT_TRUE(state.messages.load(dir / "TV_SM.HLP"));
    msg_file_use(&state.messages);
    ui_init();
    sm_paths_set(state, dir / "tv_sm2");
    state.kit_running = true;
  }
  // Runs the manager as dir/tv_sm2 with `args`, from the program directory.
  int run(std::vector<std::string> args) {
    ScopedCwd cwd(dir.path());
    args.insert(args.begin(), dir / "tv_sm2");
    return manager_run(state, args);
  }
  std::string file(const std::string& name) const { return read_file(dir / name); }
  std::string log() const { return file("TV_SM.LOG"); }

  ProgramDir dir;
  FakeClock fake{1783069500};  // 2026-07-03 09:05 UTC
  ScopedClock scoped{fake};
  ScopedEnv tz{"TZ", "UTC"};
  IoFailGuard io_guard;
  scripted_backend* be = nullptr;
  sm_state state;
};

}  // namespace tv::test
