// The processor's netmails: PID and FLAGS texts, the semaphore, one writer.
#include "processor/mail.h"

#include <gtest/gtest.h>

#include "lib/messages.h"
#include "tests/support/msg_reader.h"
#include "tests/support/test_support.h"

namespace tv {
namespace {

// Sends two netmails through one state into an empty directory, then reads both files back to
// compare their kludges, attributes and body.
TEST(ProcessorMail, EveryMessageCarriesPidAndFlagsAndTouchesTheSemaphore) {
  message_file messages;
  // The expected FLAGS texts below come from msg_text_get, so the message file must be loaded and
  // installed first.
  ASSERT_TRUE(messages.load(std::string(TV_BIN_DIR) + "/TV_SM.HLP"));
  scoped_message_file installed(messages);
  test::TempDir dir;
  test::make_dirs(dir / "NETMAIL");
  processor_state s;
  s.store.cfg.config.set_netmail_dir(dir / "NETMAIL/");
  s.store.cfg.config.set_semaphore_file(dir / "MAIL.SEM");

  netmail_fields attach;
  attach.from = "Tolvan";
  attach.to = "Sysop";
  attach.subject = dir / "OUT/FILE.ZIP";
  attach.orig = {2, 201, 330, 0};
  attach.dest = {2, 201, 100, 0};
  attach.attribute = 0x0191;
  auto first = processor_netmail_send(s, attach, netmail_body::from_text(""));
  // A failed send must stop the test here, because the path is dereferenced further down.
  ASSERT_TRUE(first);
  // Checked before the second send, so only the first can have made the semaphore.
  EXPECT_TRUE(test::exists(dir / "MAIL.SEM"));

  // The reply keeps the names and addresses; subject, attribute and body differ, and so does the
  // FLAGS text expected.
  netmail_fields reply = attach;
  reply.subject = "Unauthorized File Response";
  reply.attribute = 0x0101;
  auto second = processor_netmail_send(s, reply, netmail_body::from_text("line one\nline two\n"));
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, dir / "NETMAIL/0.msg");
  EXPECT_EQ(*second, dir / "NETMAIL/1.msg");

  auto msgs = test::msgs_in(dir / "NETMAIL");
  ASSERT_EQ(msgs.size(), 2u);
  const std::string pid = processor_pid_text();
  // rfind with position 0 matches only at the start, so 0 means the PID begins with the product
  // name.
  EXPECT_EQ(pid.rfind(product_name, 0), 0u) << pid;
  EXPECT_EQ(msgs[0].kludge("PID"), pid);
  EXPECT_EQ(msgs[0].kludge("FLAGS"), msg_text_get(0xE117));
  EXPECT_EQ(msgs[1].kludge("FLAGS"), msg_text_get(0xE119));
  EXPECT_EQ(msgs[1].header.attribute(), 0x0101);
  EXPECT_EQ(msgs[1].body_lines(), (std::vector<std::string>{"line one", "line two"}));
}

TEST(ProcessorMail, AMessageThatCannotBeWrittenLeavesNoSemaphore) {
  test::TempDir dir;
  processor_state s;
  // This directory is never made, while the semaphore's own directory exists, so a missing
  // semaphore comes from the failed write.
  s.store.cfg.config.set_netmail_dir(dir / "MISSING/");
  s.store.cfg.config.set_semaphore_file(dir / "MAIL.SEM");
  netmail_fields f;
  f.attribute = 0x0101;
  EXPECT_FALSE(processor_netmail_send(s, f, netmail_body::from_text("x")));
  EXPECT_FALSE(test::exists(dir / "MAIL.SEM"));
}

}  // namespace
}  // namespace tv
