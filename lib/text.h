// Small text helpers that several parts of the system share.
#pragma once

#include <string>
#include <string_view>

namespace tv {

// A text from outside (a TIC, a netmail, a file name) as it may stand in a
// log line, a response or a message: every control character (below 0x20,
// and 0x7F) shown as "?", so it can make no line of its own.
std::string printable(std::string_view text);

// Equal letter by letter, ASCII letters folded to one case.
bool equal_nocase(std::string_view a, std::string_view b);

}  // namespace tv
