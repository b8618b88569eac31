// The formats' readers on bad input, located as the command line reports it, and the
// detection's candidates and words.
#include "formats/Readers.h"
#include "tests/formats/FormatTools.h"

#include <gtest/gtest.h>

namespace quorvel::formats::test {
namespace {

TEST(Formats, Placeholder) {}

} // namespace
} // namespace quorvel::formats::test
