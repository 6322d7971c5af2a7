// The start-up load inside the file processor: tolvan2 run from a program
// directory that holds only its configuration.
#include <gtest/gtest.h>

#include "store/config.h"
#include "tests/store/store_fixture.h"

namespace tv {
namespace {

TEST(StoreStartUp, TheProcessorCreatesEveryRecordFileAndIndex) {
  test::ProgramDir dir;
  // The address set below must stay 2:250/100, because fresh_data_files has it built into the
  // expected AKA 1.
  configuration cfg = config_defaults();
  cfg.config.set_main_zone(2);
  cfg.config.set_main_net(250);
  cfg.config.set_main_node(100);
  ASSERT_TRUE(config_create(dir / "TOLVAN.CFG", cfg));
  test::TempDir pcb;
  test::write_file(pcb / "PCBOARD.DAT", "x");
  // The run gets its PCBDAT path through this map, and both starts use the same one so that only
  // the data files differ between them.
  const std::map<std::string, std::string> env = {{"PCBDAT", pcb / "PCBOARD.DAT"}};

  test::RunResult r = dir.run("tolvan2", {"-D"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  const std::map<std::string, std::string> created = test::fresh_data_files();
  for (const auto& [name, bytes] : created) EXPECT_EQ(test::read_file(dir / name), bytes) << name;
  std::string log = test::read_file(dir / "TOLVAN.LOG");
  // The lines are searched for as one string, so their order matters and nothing may be logged
  // between them. The escape \376 is octal for the single byte 0xFE.
  EXPECT_NE(log.find(" \376 Config Read\r\n"
                     " \376 Unable to open Area File, Creating\r\n"
                     " \376 Unable to open Node File, Creating\r\n"
                     " \376 Unable to open Feed File, Creating\r\n"
                     " \376 Unable to open Drops File, Creating\r\n"
                     " \376 Unable to open Aka File, Creating\r\n"),
            std::string::npos)
      << log;

  // The next start reads what the first made and changes none of it.
  r = dir.run("tolvan2", {"-D"}, env);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  // The same bytes are expected again, so AKAS.DAT must still have count 1 and a single record; a
  // second AKA added at this start would show.
  for (const auto& [name, bytes] : created) EXPECT_EQ(test::read_file(dir / name), bytes) << name;
  log = test::read_file(dir / "TOLVAN.LOG");
  // Here "Config Read" is followed directly by "Area Header Read", whereas the first start's block
  // has "Unable to open Area File" in that place, so that block cannot satisfy this search.
  EXPECT_NE(log.find(" \376 Config Read\r\n \376 Area Header Read\r\n \376 Node Header Read\r\n"
                     " \376 Feed Header Read\r\n \376 Drop File Header Read\r\n \376 Aka Header Read\r\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace tv
