// The configuration file TOLVAN.CFG: three fixed blocks back to back
// (settings 1024 bytes, aliases 64, archiver command lines 1536), kept as
// byte buffers with named accessors at their offsets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/record_bytes.h"

namespace tv {

constexpr size_t config_block_size = 1024;
constexpr size_t alias_block_size = 64;
constexpr size_t archiver_block_size = 1536;
constexpr size_t config_file_size = config_block_size + alias_block_size + archiver_block_size;
static_assert(config_file_size == 2624);

// The width of every char[71] path and file setting of config_block.
constexpr size_t config_path_width = 71;

enum swap_mode : uint8_t { swap_auto = 0, swap_ems = 1, swap_xms = 2, swap_disk = 3, swap_none = 240 };

// config_block: offset, type and field.
//   0 char[6] signature      6 u16 main_zone     8 u16 main_net
//  10 u16 main_node         12 u16 main_point   14 u8 main_address_set
//  15 char[71] pcboard_dat_path     86 inbound_dir       157 netmail_dir
// 228 semaphore_file               299 hatch_dir         370 unknown_area_dir
// 441 unknown_area_list            512 unknown_area_msgbase
// 583 test_batch_file              654 welcome_file      725 unauthorized_file
// 796 u8 test_batch_type   797 u16 average_cps   799 f32 cost_per_minute
// 803 i16 gmt_offset       805 u32 total_bytes   809 u8 new_node_allow
// 810 u16 new_node_aka     812 u16 new_node_level 814 u16 new_node_flags
// 816 u8 new_node_send_tic  817 u8 use_billing  818 u8 check_dups
// 819 u8 kill_dups  820 u8 use_archive_date  821 u8 add_received_by
// 822 u8 add_file_info  823 u8 use_file_id_diz  824 u8 check_crc
// 825 u8 allow_unknown_areas  826 u8 delete_maint_msgs  827 u8 delete_orphans
// 828 u8 allow_copy_over  829 u8 use_to_line  830 u8 allow_replace
// 831 u8 allow_wildcard_replace
// 832 u8 swap_mode         833 char[71] work_dir  904 u8 toss_when_hatching
// 905..1023 unused
struct config_block : record_bytes<config_block_size> {
  TV_REC_TEXT(signature, 0, 6)
  TV_REC_U16(main_zone, 6)
  TV_REC_U16(main_net, 8)
  TV_REC_U16(main_node, 10)
  TV_REC_U16(main_point, 12)
  fido_address main_address() const { return {main_zone(), main_net(), main_node(), main_point()}; }
  TV_REC_U8(main_address_set, 14)
  TV_REC_TEXT(pcboard_dat_path, 15, config_path_width)
  TV_REC_TEXT(inbound_dir, 86, config_path_width)
  TV_REC_TEXT(netmail_dir, 157, config_path_width)
  TV_REC_TEXT(semaphore_file, 228, config_path_width)
  TV_REC_TEXT(hatch_dir, 299, config_path_width)
  TV_REC_TEXT(unknown_area_dir, 370, config_path_width)
  TV_REC_TEXT(unknown_area_list, 441, config_path_width)
  TV_REC_TEXT(unknown_area_msgbase, 512, config_path_width)
  TV_REC_TEXT(test_batch_file, 583, config_path_width)
  TV_REC_TEXT(welcome_file, 654, config_path_width)
  TV_REC_TEXT(unauthorized_file, 725, config_path_width)
  TV_REC_U8(test_batch_type, 796)
  TV_REC_U16(average_cps, 797)
  TV_REC_F32(cost_per_minute, 799)
  TV_REC_I16(gmt_offset, 803)
  TV_REC_U32(total_bytes, 805)
  TV_REC_U8(new_node_allow, 809)
  TV_REC_U16(new_node_aka, 810)
  TV_REC_U16(new_node_level, 812)
  TV_REC_U16(new_node_flags, 814)
  TV_REC_U8(new_node_send_tic, 816)
  TV_REC_U8(use_billing, 817)
  TV_REC_U8(check_dups, 818)
  TV_REC_U8(kill_dups, 819)
  TV_REC_U8(use_archive_date, 820)
  TV_REC_U8(add_received_by, 821)
  TV_REC_U8(add_file_info, 822)
  TV_REC_U8(use_file_id_diz, 823)
  TV_REC_U8(check_crc, 824)
  TV_REC_U8(allow_unknown_areas, 825)
  TV_REC_U8(delete_maint_msgs, 826)
  TV_REC_U8(delete_orphans, 827)
  TV_REC_U8(allow_copy_over, 828)
  TV_REC_U8(use_to_line, 829)
  TV_REC_U8(allow_replace, 830)
  TV_REC_U8(allow_wildcard_replace, 831)
  TV_REC_U8(swap_mode, 832)
  TV_REC_TEXT(work_dir, 833, config_path_width)
  TV_REC_U8(toss_when_hatching, 904)
};

// alias_block: five char[11] names at 0, 11, 22, 33, 44; 9 bytes unused.
struct alias_block : record_bytes<alias_block_size> {
  static constexpr int count = 5;
  // Alias i, 0..4; another index reads "" and a set with it changes nothing and returns false.
  TV_REC_TEXT_ARRAY(alias, 0, 11, 11, count)
};

// The archivers in the order of their command lines.
enum archiver_index : int { arc_arc = 0, arc_arj, arc_lha, arc_pak, arc_rar, arc_sqz, arc_unzip, arc_zip, arc_zoo };

// archiver_block: DOS lines char[71] at 71*i, OS/2 lines at 639 + 71*i,
// DOS run-in-window bytes at 1278 + i, OS/2 ones at 1287 + i (i = 0..8);
// 240 bytes unused.
struct archiver_block : record_bytes<archiver_block_size> {
  static constexpr int count = 9;
  // Archiver i, 0..8, of each set below; another index reads "" or 0, and a
  // set with it changes nothing and returns false, so that no index reaches
  // into the neighbouring set.
  TV_REC_TEXT_ARRAY(dos_command, 0, 71, 71, count)
  TV_REC_TEXT_ARRAY(os2_command, 639, 71, 71, count)
  TV_REC_U8_ARRAY(dos_in_window, 1278, count)
  TV_REC_U8_ARRAY(os2_in_window, 1287, count)
};

// Each set of the archiver block ends where the next begins.
static_assert(archiver_block::dos_command_offset_of(archiver_block::count) == archiver_block::os2_command_base);
static_assert(archiver_block::os2_command_offset_of(archiver_block::count) == archiver_block::dos_in_window_base);
static_assert(archiver_block::dos_in_window_offset_of(archiver_block::count) == archiver_block::os2_in_window_base);
static_assert(alias_block::alias_offset_of(alias_block::count) <= alias_block_size);

static_assert(sizeof(config_block) == config_block_size && sizeof(alias_block) == alias_block_size &&
              sizeof(archiver_block) == archiver_block_size);

// The three blocks as each program holds them for its whole run.
struct configuration {
  config_block config;
  alias_block aliases;
  archiver_block archivers;
};

// The blocks a new configuration file receives.
configuration config_defaults();

// Reads the blocks back to back with a plain open ("rb"); a short file
// leaves the rest as it was. False when the file cannot be opened.
bool config_read(std::string_view path, configuration& cfg);

// Creates the file (mode 0600) with the three blocks. False on any failure.
bool config_create(std::string_view path, const configuration& cfg);

// Rewrites the three blocks in place from offset 0 ("r+b"); never
// truncates. False when the file cannot be opened or written.
bool config_write(std::string_view path, const configuration& cfg);

// Writes only the four bytes of total_bytes, in place, under a write lock
// on the file, so that settings saved meanwhile by the system manager stay.
bool config_write_total_bytes(std::string_view path, uint32_t total_bytes);

// The system manager's save: rewrites the three blocks in place (opened
// through share_open, deny-none) under the lock that
// config_write_total_bytes takes, so that no count the file processor
// writes meanwhile is put back. total_bytes stays as the file holds it,
// unless cfg's differs from `total_loaded` (the value read or created at
// start: the operator changed it); cfg then holds the total written.
// False when the file cannot be opened, locked or written.
bool config_write_keeping_total(std::string_view path, configuration& cfg, uint32_t total_loaded);

// Adds `added` to the total_bytes on disk (modulo 2^32) under the same
// lock, so that two runs that each add their bytes lose neither count.
// False when the file cannot be opened, read or written.
bool config_add_total_bytes(std::string_view path, uint32_t added);

// Reads total_bytes under the same lock and writes what `change` makes of
// it; none from `change` writes nothing. False when the file cannot be
// opened, read or written, or `change` gives up (its false below).
using total_bytes_change = std::function<bool(uint32_t on_disk, std::optional<uint32_t>& write)>;
bool config_total_bytes_update(std::string_view path, const total_bytes_change& change);

}  // namespace tv
