// New bytes written over the values of a text in place: each value's digits replaced
// by the digits of its new byte, the separators left where they stand. Plain C++, no
// toolkit.
#pragma once

#include "engine/BaseKind.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// The text of `text`, which starts at the first digit of a value of `base` and holds
// at least bytes.size() values, with its first bytes.size() values written as `bytes`
// in that base: two upper-case hex digits (each where a digit of the old value stood,
// separators between them kept), three decimal or eight binary digits in place of the
// old value's digits. What follows the last value is kept as it is.
std::string OverwriteValues(std::string_view text, TBaseKind base,
                            std::span<const unsigned char> bytes);

} // namespace quorvel
