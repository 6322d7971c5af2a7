// Macro replacement in texts and in text files.
#include "processor/macros.h"

#include <ctime>

#include "kit/kit.h"
#include "lib/address.h"
#include "lib/fileio.h"
#include "lib/format.h"
#include "lib/pcboard.h"
#include "lib/host.h"
#include "lib/rewrite.h"
#include "processor/mail.h"
#include "processor/processor_state.h"

namespace tv {

// Each pass finds the next match from a moving offset, tests the resulting length and only then
// edits, so a refused replacement leaves no half-changed text.
bool macro_replace_all(std::string& text, std::string_view macro, std::string_view value, size_t size) {
  if (macro.empty() || size == 0 || macro == value) return true;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(macro, from);
    if (at == std::string::npos) return true;
    // The subtraction cannot wrap, since a match proves the text is at least as long as the macro.
    // With text "@DATE@" and an 8-character value the result is 8, so size 9 accepts it and size 8
    // refuses.
    if (text.size() - macro.size() + value.size() >= size) return false;
    text.replace(at, macro.size(), value);
    from = at + value.size();
  }
}

namespace {

// PCBOARD.DAT's line `n`, or empty text when the file or the line is missing.
std::string pcboard_line(processor_state& s, unsigned n) {
  std::optional<std::string> pcb = pcbdat_path(s.pcboard);
  FilePtr f = pcb ? File::open(*pcb, "rt") : nullptr;
  return f ? text_line_get(*f, n, false).value_or("") : std::string();
}

}  // namespace

system_macro_values system_macro_values_of(processor_state& s) {
  installation_names& names = s.installation;
  if (!names.loaded) {
    // Set before the reads, so a missing file or line is neither looked up nor logged again on
    // later calls.
    names.loaded = true;
    names.sysop = pcboard_line(s, 2);
    names.board = pcboard_line(s, 94);
    if (names.sysop.empty()) log_debug(msg_text_get(0xE41C), "@SYSOP@", 2u);
    if (names.board.empty()) log_debug(msg_text_get(0xE41C), "@BOARDNAME@", 94u);
  }
  const config_block& c = s.store.cfg.config;
  system_macro_values v;
  v.sysop = names.sysop;
  v.board = names.board;
  v.address = addr_to_text(c.main_address());
  char stamp[32] = "";
  std::strftime(stamp, sizeof stamp, "%m-%d-%y %H:%M", &s.now_local);
  const std::string text = stamp;
  // A stamp such as "03-09-24 17:05" has its date at offsets 0 to 7, a blank at 8 and its time
  // from 9.
  v.date = text.substr(0, 8);
  v.time = text.size() > 9 ? text.substr(9, 5) : std::string();
  v.processor = processor_pid_text();
  return v;
}

bool system_macros_expand(std::string& text, size_t size, const system_macro_values& values) {
  if (size == 0) return false;
  const std::pair<const char*, const std::string*> table[] = {
      {"@SYSOP@", &values.sysop}, {"@BOARDNAME@", &values.board}, {"@ADDRESS@", &values.address},
      {"@DATE@", &values.date},   {"@TIME@", &values.time},       {"@PROCESSOR@", &values.processor},
  };
  // The result is ignored so that one value that does not fit does not block the later macros. A
  // board name containing "@DATE@" is itself expanded, because that macro comes later.
  for (const auto& [macro, value] : table) macro_replace_all(text, macro, *value, size);
  return true;
}

bool text_file_expand(std::string_view path, const system_macro_values& values) {
  if (io_fail_point(FailPoint::text_expand)) return false;
  FilePtr in = File::open(path, "rt");
  if (!in) return false;
  FileRewrite out(path, "wt");
  if (!out.ok()) return false;
  std::string piece;
  while (in->gets(piece, text_expand_piece)) {
    // The extra byte is for the NUL: in a full 511-character piece "@DATE@" with an 8-character
    // value would give 513 and stays.
    system_macros_expand(piece, text_expand_piece + 1, values);
    if (!out.out().puts(piece)) return false;
  }
  // The loop ends on a read error as well as at the end of the file; without this test a shortened
  // copy would replace the original.
  if (in->error()) return false;
  in->close();
  return out.commit();
}

}  // namespace tv
