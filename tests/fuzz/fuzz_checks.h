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

}  // namespace tv::fuzz
