// The save question at the end of a run: only Y or N ends it, N leaves
// the file alone, Y writes the blocks and keeps the counter that the file
// processor wrote meanwhile, and a failed write gives errorlevel 6.
#include "manager/files.h"

#include <gtest/gtest.h>

#include "manager/log.h"
#include "manager/manager_main.h"
#include "store/config.h"
#include "tests/manager/manager_fixture.h"

namespace tv {
namespace {

class ManagerSave : public test::ManagerTest {
 protected:
  // The configuration on disk and in memory as a run loaded it, changed
  // in memory by a form, with the log open.
  void prepare(std::vector<int> keys) {
    started(std::move(keys));
    ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", config_defaults()));
    ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", state.store.cfg));
    state.total_bytes_loaded = state.store.cfg.config.total_bytes();
    state.store.run_options = sm_run_log;
    sm_log_open(state);
    state.store.cfg.config.set_inbound_dir("C:\\FIDO\\IN\\");
    state.config_modified = true;
    on_disk = file("TOLVAN.CFG");
  }
  std::string on_disk;
};

TEST_F(ManagerSave, OnlyYOrNEndsTheQuestion) {
  prepare({key_esc, key_enter, test::typed("x")[0], key_from_char('n')});
  EXPECT_EQ(sm_config_save(state), 1);
  std::string question = be->screen_at_key(0).text(13, 9, 62);
  EXPECT_NE(question.find(msg_text_get(0xE01C)), std::string::npos) << question;
  EXPECT_FALSE(be->keys_possible());  // every key was read: Esc, Enter and x did not end it
  EXPECT_EQ(file("TOLVAN.CFG"), on_disk);
  EXPECT_NE(log().find(" \376 Configuration changes not saved\r\n"), std::string::npos) << log();
  EXPECT_EQ(window_active(), 0);
}

TEST_F(ManagerSave, YesKeepsTheCounterOnDisk) {
  struct Case {
    const char* name;
    bool operator_changed;  // the total was edited in this run
    uint32_t want;
  } cases[] = {{"untouched in memory", false, 1234567}, {"set by the operator", true, 42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prepare({key_from_char('y')});
    if (c.operator_changed) state.store.cfg.config.set_total_bytes(42);
    // The file processor adds received bytes while the manager runs.
    ASSERT_TRUE(config_write_total_bytes(dir / "TOLVAN.CFG", 1234567));
    EXPECT_EQ(sm_config_save(state), 1);
    configuration saved;
    ASSERT_TRUE(config_read(dir / "TOLVAN.CFG", saved));
    EXPECT_EQ(saved.config.inbound_dir(), "C:\\FIDO\\IN\\");
    EXPECT_EQ(saved.config.total_bytes(), c.want);
    EXPECT_EQ(state.store.cfg.config.total_bytes(), c.want);
    EXPECT_EQ(file("TOLVAN.CFG").size(), 2624u);
    EXPECT_NE(log().find(" \376 Configuration saved\r\n"), std::string::npos);
    sm_log_close(state);
    file_remove(dir / "TV_SM.LOG");
  }
}

TEST_F(ManagerSave, AFailedWriteIsReportedAndGivesErrorlevel6) {
  for (IoOp op : {IoOp::open, IoOp::write}) {
    SCOPED_TRACE(op == IoOp::open ? "open" : "write");
    prepare({key_from_char('Y')});
    io_fail_clear();
    io_fail(op, "TOLVAN.CFG");
    std::string shown;
    // The last sleeps are the 5 seconds that the message stands.
    fake.on_sleep = [&](size_t) { shown = be->screen().text(14, 9, 62); };
    EXPECT_EQ(sm_leave(state), 6);
    fake.on_sleep = nullptr;
    io_fail_clear();
    EXPECT_EQ(file("TOLVAN.CFG"), on_disk);
    EXPECT_NE(shown.find("The configuration file could not be written"), std::string::npos) << shown;
    EXPECT_NE(log().find("\r\n \376 The configuration file could not be written\r\n"), std::string::npos) << log();
    EXPECT_EQ(log().find("Configuration saved"), std::string::npos);
    sm_log_close(state);
    file_remove(dir / "TV_SM.LOG");
  }
}

TEST_F(ManagerSave, NothingIsAskedWithoutAnAcceptedForm) {
  prepare({key_from_char('y')});
  state.config_modified = false;
  EXPECT_EQ(sm_leave(state), 0);
  EXPECT_TRUE(be->keys_possible());  // the Y was never read
  EXPECT_EQ(file("TOLVAN.CFG"), on_disk);
}

}  // namespace
}  // namespace tv
