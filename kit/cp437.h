// The PC character set (code page 437) mapped to Unicode for display.
#pragma once

#include <string>
#include <string_view>

namespace tv {

char32_t cp437_to_unicode(unsigned char c);
// The PC byte that shows `u` (printable ASCII and 0x80..0xFF), or -1.
int cp437_from_unicode(char32_t u);
// PC bytes as UTF-8 text.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace tv
