// What the fuzz targets require of one input, shared with the regression
// test that runs their kept inputs in the normal suite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tv::fuzz {

// Each gives an empty text when the input was handled as it must be, else
// what went wrong.

// tic_parse over the bytes of a TIC file: a refusal leaves the empty
// record; a record read keeps its fields to their widths, and no text of
// it holds a line break, a NUL or a Ctrl-Z.
std::string tic_check(const uint8_t* data, size_t size);

// The stored-message header of the first 190 bytes (when there are that
// many), then netmail_line_get over the whole input: every line is at
// most 255 characters without CR or NUL, and the reader comes to the end
// in no more calls than there are bytes.
std::string netmail_check(const uint8_t* data, size_t size);

// The NA-list line reader over the bytes of a list (with the import's
// line limit and with a small one), and the judge of each line: every
// line comes without its line end and within the limit, the reader comes
// to the end, and an area line's tag, flags and description are as the
// import stores them.
std::string na_list_check(const uint8_t* data, size_t size);

// The hatch keyword file's reader over any bytes: a refusal leaves the
// inputs cleared; a file read keeps every value to its field without a
// line break, and the release text converts to a time.
std::string hatch_keywords_check(const uint8_t* data, size_t size);

}  // namespace tv::fuzz
