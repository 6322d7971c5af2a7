// Every field of the configuration blocks, the record-file headers, the
// records and the index entries, each with a value of its own, against
// the offsets and widths of the layout tables: two fields that trade
// places, or a field one byte off, fail here.
#include <gtest/gtest.h>

#include "store/config.h"
#include "store/records.h"
#include "tests/support/layout_table.h"

namespace tv {
namespace {

using namespace test;

// The rows run without gaps: each offset is the previous offset plus its width, and 905 + 119
// closes the block at 1024 bytes, where the aliases start in the file. A new field has to come out
// of the unused tail, or everything behind it moves.
TEST(Layout, ConfigBlock) {
  using C = config_block;
  // A text width includes the closing NUL, so a field of 71 holds 70 characters. Several numbers
  // start at odd offsets, such as average_cps at 797 and total_bytes at 805, so a plain struct
  // with natural alignment would not match this table.
  check_layout<C>({
      text("signature", 0, 6, &C::signature, &C::set_signature),
      u16("main_zone", 6, &C::main_zone, &C::set_main_zone),
      u16("main_net", 8, &C::main_net, &C::set_main_net),
      u16("main_node", 10, &C::main_node, &C::set_main_node),
      u16("main_point", 12, &C::main_point, &C::set_main_point),
      u8("main_address_set", 14, &C::main_address_set, &C::set_main_address_set),
      text("pcboard_dat_path", 15, 71, &C::pcboard_dat_path, &C::set_pcboard_dat_path),
      text("inbound_dir", 86, 71, &C::inbound_dir, &C::set_inbound_dir),
      text("netmail_dir", 157, 71, &C::netmail_dir, &C::set_netmail_dir),
      text("semaphore_file", 228, 71, &C::semaphore_file, &C::set_semaphore_file),
      text("hatch_dir", 299, 71, &C::hatch_dir, &C::set_hatch_dir),
      text("unknown_area_dir", 370, 71, &C::unknown_area_dir, &C::set_unknown_area_dir),
      text("unknown_area_list", 441, 71, &C::unknown_area_list, &C::set_unknown_area_list),
      text("unknown_area_msgbase", 512, 71, &C::unknown_area_msgbase, &C::set_unknown_area_msgbase),
      text("test_batch_file", 583, 71, &C::test_batch_file, &C::set_test_batch_file),
      text("welcome_file", 654, 71, &C::welcome_file, &C::set_welcome_file),
      text("unauthorized_file", 725, 71, &C::unauthorized_file, &C::set_unauthorized_file),
      u8("test_batch_type", 796, &C::test_batch_type, &C::set_test_batch_type),
      u16("average_cps", 797, &C::average_cps, &C::set_average_cps),
      f32("cost_per_minute", 799, &C::cost_per_minute, &C::set_cost_per_minute),
      i16("gmt_offset", 803, &C::gmt_offset, &C::set_gmt_offset),
      u32("total_bytes", 805, &C::total_bytes, &C::set_total_bytes),
      u8("new_node_allow", 809, &C::new_node_allow, &C::set_new_node_allow),
      u16("new_node_aka", 810, &C::new_node_aka, &C::set_new_node_aka),
      u16("new_node_level", 812, &C::new_node_level, &C::set_new_node_level),
      u16("new_node_flags", 814, &C::new_node_flags, &C::set_new_node_flags),
      u8("new_node_send_tic", 816, &C::new_node_send_tic, &C::set_new_node_send_tic),
      u8("use_billing", 817, &C::use_billing, &C::set_use_billing),
      u8("check_dups", 818, &C::check_dups, &C::set_check_dups),
      u8("kill_dups", 819, &C::kill_dups, &C::set_kill_dups),
      u8("use_archive_date", 820, &C::use_archive_date, &C::set_use_archive_date),
      u8("add_received_by", 821, &C::add_received_by, &C::set_add_received_by),
      u8("add_file_info", 822, &C::add_file_info, &C::set_add_file_info),
      u8("use_file_id_diz", 823, &C::use_file_id_diz, &C::set_use_file_id_diz),
      u8("check_crc", 824, &C::check_crc, &C::set_check_crc),
      u8("allow_unknown_areas", 825, &C::allow_unknown_areas, &C::set_allow_unknown_areas),
      u8("delete_maint_msgs", 826, &C::delete_maint_msgs, &C::set_delete_maint_msgs),
      u8("delete_orphans", 827, &C::delete_orphans, &C::set_delete_orphans),
      u8("allow_copy_over", 828, &C::allow_copy_over, &C::set_allow_copy_over),
      u8("use_to_line", 829, &C::use_to_line, &C::set_use_to_line),
      u8("allow_replace", 830, &C::allow_replace, &C::set_allow_replace),
      u8("allow_wildcard_replace", 831, &C::allow_wildcard_replace, &C::set_allow_wildcard_replace),
      u8("swap_mode", 832, &C::swap_mode, &C::set_swap_mode),
      text("work_dir", 833, 71, &C::work_dir, &C::set_work_dir),
      u8("toss_when_hatching", 904, &C::toss_when_hatching, &C::set_toss_when_hatching),
      unused<C>(905, 119),
  });
}

TEST(Layout, AliasBlock) {
  using A = alias_block;
  // The rows are collected in a vector because the repeated fields are generated by a loop.
  std::vector<layout_row<A>> rows;
  // Each alias takes 11 bytes, ten characters and a NUL. The index goes into the row next to the
  // offset, so an accessor that multiplies by the wrong width fails from alias 1 on; alias 0 alone
  // would not show it.
  for (int i = 0; i < 5; ++i) rows.push_back(text_at("alias", 11 * i, 11, i, &A::alias, &A::set_alias));
  // Alias 4 starts at 44 and ends at 54, so the tail starts at 55 and fills the block up to 64
  // bytes.
  rows.push_back(unused<A>(55, 9));
  check_layout(rows);
}

// Four arrays of nine lie back to back, so an index of 9 in one would land on the first element of
// the next. The block is 1536 bytes long; with 1024 for the settings and 64 for the aliases, that
// makes the 2624 bytes of a default file.
TEST(Layout, ArchiverBlock) {
  using A = archiver_block;
  std::vector<layout_row<A>> rows;
  for (int i = 0; i < 9; ++i) rows.push_back(text_at("dos_command", 71 * i, 71, i, &A::dos_command, &A::set_dos_command));
  // The OS/2 lines start at 639, which is 9 * 71, right behind the last DOS line.
  for (int i = 0; i < 9; ++i)
    rows.push_back(text_at("os2_command", 639 + 71 * i, 71, i, &A::os2_command, &A::set_os2_command));
  // Both sets of lines take 2 * 639 = 1278 bytes, and the single-byte flags follow.
  for (int i = 0; i < 9; ++i) rows.push_back(u8_at("dos_in_window", 1278 + i, i, &A::dos_in_window, &A::set_dos_in_window));
  // 1287 is 1278 + 9. The last flag sits at 1295, just before the unused tail.
  for (int i = 0; i < 9; ++i) rows.push_back(u8_at("os2_in_window", 1287 + i, i, &A::os2_in_window, &A::set_os2_in_window));
  rows.push_back(unused<A>(1296, 240));
  check_layout(rows);
}

// The headers differ in size and in the width of their count, so they are not interchangeable.
TEST(Layout, FileHeaders) {
  // This header is 16 bytes long, so the first area record is at offset 16.
  check_layout<area_file_header>(
      {u32("count", 0, &area_file_header::count, &area_file_header::set_count), unused<area_file_header>(4, 12)});
  // With 62 unused bytes the header is 64 bytes, as long as a node record, so record n starts at
  // 64 * n.
  check_layout<node_file_header>(
      {u16("count", 0, &node_file_header::count, &node_file_header::set_count), unused<node_file_header>(2, 62)});
  check_layout<feed_file_header>(
      {u16("count", 0, &feed_file_header::count, &feed_file_header::set_count), unused<feed_file_header>(2, 62)});
  // Areas and link blocks are counted in 32 bits, nodes, feeds and akas in 16.
  check_layout<drops_file_header>(
      {u32("count", 0, &drops_file_header::count, &drops_file_header::set_count), unused<drops_file_header>(4, 4)});
  // The header is 14 bytes, two less than an aka record, so it cannot be counted as one record
  // when an offset is worked out.
  check_layout<aka_file_header>(
      {u16("count", 0, &aka_file_header::count, &aka_file_header::set_count), unused<aka_file_header>(2, 12)});
}

TEST(Layout, AreaRecord) {
  using R = area_record;
  // The record is 384 bytes long, 338 used and 46 spare. The accessor is is_private because
  // private is a C++ keyword; the row's name is only a label.
  check_layout<R>({
      u32("number", 0, &R::number, &R::set_number),
      text("tag", 4, 16, &R::tag, &R::set_tag),
      text("description", 20, 66, &R::description, &R::set_description),
      text("password", 86, 9, &R::password, &R::set_password),
      u16("level", 95, &R::level, &R::set_level),
      u16("feed", 97, &R::feed, &R::set_feed),
      u16("group", 99, &R::group, &R::set_group),
      text("file_dir", 101, 66, &R::file_dir, &R::set_file_dir),
      text("list_file", 167, 66, &R::list_file, &R::set_list_file),
      text("msg_base", 233, 66, &R::msg_base, &R::set_msg_base),
      text("to_name", 299, 26, &R::to_name, &R::set_to_name),
      u8("private", 325, &R::is_private, &R::set_is_private),
      u8("echoed", 326, &R::echoed, &R::set_echoed),
      u32("bytes", 327, &R::bytes, &R::set_bytes),
      u8("active", 331, &R::active, &R::set_active),
      u8("hatch_lane", 332, &R::hatch_lane, &R::set_hatch_lane),
      u8("passthru", 333, &R::passthru, &R::set_passthru),
      u16("aka", 334, &R::aka, &R::set_aka),
      u8("deleted", 336, &R::deleted, &R::set_deleted),
      u8("no_downlinks", 337, &R::no_downlinks, &R::set_no_downlinks),
      unused<R>(338, 46),
  });
}

// The entry repeats number, tag, level, feed, group and the deleted mark from the area record, so
// a change to one of them has to reach both places. The positions differ: level is at 95 in the
// record and at 20 here.
TEST(Layout, AreaIndexEntry) {
  using E = area_index_entry;
  // The offset field is 32 bits at position 26, not a multiple of four. The entry is 32 bytes
  // long.
  check_layout<E>({
      u32("number", 0, &E::number, &E::set_number),
      text("tag", 4, 16, &E::tag, &E::set_tag),
      u16("level", 20, &E::level, &E::set_level),
      u16("feed", 22, &E::feed, &E::set_feed),
      u16("group", 24, &E::group, &E::set_group),
      u32("offset", 26, &E::offset, &E::set_offset),
      u8("deleted", 30, &E::deleted, &E::set_deleted),
      unused<E>(31, 1),
  });
}

TEST(Layout, NodeRecord) {
  using R = node_record;
  // The one byte of send_tic at 16 puts the password at 17, and its nine bytes bring the next
  // number to 26. The seven spare bytes round the record up to 64.
  check_layout<R>({
      u16("number", 0, &R::number, &R::set_number),
      u16("zone", 2, &R::zone, &R::set_zone),
      u16("net", 4, &R::net, &R::set_net),
      u16("node", 6, &R::node, &R::set_node),
      u16("point", 8, &R::point, &R::set_point),
      u16("aka", 10, &R::aka, &R::set_aka),
      u16("level", 12, &R::level, &R::set_level),
      u16("flags", 14, &R::flags, &R::set_flags),
      u8("send_tic", 16, &R::send_tic, &R::set_send_tic),
      text("password", 17, 9, &R::password, &R::set_password),
      u32("bytes", 26, &R::bytes, &R::set_bytes),
      text("sysop", 30, 25, &R::sysop, &R::set_sysop),
      u8("skip", 55, &R::skip, &R::set_skip),
      u8("deleted", 56, &R::deleted, &R::set_deleted),
      unused<R>(57, 7),
  });
}

// A feed matches a node record in size and up to aka at 10, then they part: offset 12 holds the
// flags here but the level in a node, and offset 16 holds skip instead of send_tic. Code that
// reads one type as the other goes wrong from there on.
TEST(Layout, FeedRecord) {
  using R = feed_record;
  check_layout<R>({
      u16("number", 0, &R::number, &R::set_number),
      u16("zone", 2, &R::zone, &R::set_zone),
      u16("net", 4, &R::net, &R::set_net),
      u16("node", 6, &R::node, &R::set_node),
      u16("point", 8, &R::point, &R::set_point),
      u16("aka", 10, &R::aka, &R::set_aka),
      u16("flags", 12, &R::flags, &R::set_flags),
      u16("processor_type", 14, &R::processor_type, &R::set_processor_type),
      u8("skip", 16, &R::skip, &R::set_skip),
      text("password", 17, 9, &R::password, &R::set_password),
      text("processor_name", 26, 26, &R::processor_name, &R::set_processor_name),
      u32("bytes", 52, &R::bytes, &R::set_bytes),
      u8("deleted", 56, &R::deleted, &R::set_deleted),
      unused<R>(57, 7),
  });
}

TEST(Layout, AddressIndexEntry) {
  using E = address_index_entry;
  // The 32-bit offset sits between number and zone, so the address starts at 6 and not at 2 as in
  // the node and feed records. Copying the address as one run of bytes has to allow for that
  // shift.
  check_layout<E>({
      u16("number", 0, &E::number, &E::set_number),
      u32("offset", 2, &E::offset, &E::set_offset),
      u16("zone", 6, &E::zone, &E::set_zone),
      u16("net", 8, &E::net, &E::set_net),
      u16("node", 10, &E::node, &E::set_node),
      u16("point", 12, &E::point, &E::set_point),
      u8("deleted", 14, &E::deleted, &E::set_deleted),
      unused<E>(15, 9),
  });
}

TEST(Layout, DropsRecords) {
  // The count has 16 bits, so a block can hold at most 65535 links.
  check_layout<drop_block_head>({
      u32("area", 0, &drop_block_head::area, &drop_block_head::set_area),
      u16("count", 4, &drop_block_head::count, &drop_block_head::set_count),
      unused<drop_block_head>(6, 2),
  });
  // An entry is eight bytes like the head, and nothing in it tells the two apart. Only the head's
  // count says where the next block begins, so a wrong count shifts the reading of everything
  // after it.
  check_layout<drop_entry>({
      u16("node", 0, &drop_entry::node, &drop_entry::set_node),
      unused<drop_entry>(2, 6),
  });
}

// The address fields sit at the same offsets as in a node record, but skip and deleted follow
// directly at 10 and 11, and the record is only 16 bytes long.
TEST(Layout, AkaRecord) {
  using R = aka_record;
  check_layout<R>({
      u16("number", 0, &R::number, &R::set_number),
      u16("zone", 2, &R::zone, &R::set_zone),
      u16("net", 4, &R::net, &R::set_net),
      u16("node", 6, &R::node, &R::set_node),
      u16("point", 8, &R::point, &R::set_point),
      u8("skip", 10, &R::skip, &R::set_skip),
      u8("deleted", 11, &R::deleted, &R::set_deleted),
      unused<R>(12, 4),
  });
}

}  // namespace
}  // namespace tv
