// A run of bytes as one number of any size: unsigned or two's-complement signed, the
// first byte most significant (big-endian) or least (little-endian), written in base
// 2, 10 or 16, and such a number read back into as many bytes. Arbitrary precision
// through GMP. Plain C++, no toolkit.
#pragma once

#include "engine/ByteValues.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// The number `bytes` stand for, in `radix` (2, 10 or 16; hex digits in upper case,
// negative numbers with a leading '-'), without leading zeros. Empty bytes are 0.
std::string BytesAsNumber(std::span<const unsigned char> bytes, TByteOrder order, bool isSigned,
                          int radix);

// The `count` bytes that the number `text` (in `radix`, an optional sign, spaces
// around ignored) stands for, or why it is none: out of range when `count` bytes
// cannot hold it unsigned (a negative number, or one of 8 * count bits or more) or
// signed.
TParsedValue NumberAsBytes(std::string_view text, std::size_t count, TByteOrder order,
                           bool isSigned, int radix);

} // namespace quorvel
