// What every fuzz target checks with: a broken invariant ends the run at once, so that
// the fuzzer (or our own driver) keeps the input that broke it.
#pragma once

#include <cstdlib>

namespace quorvel::fuzz {

inline void Require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace quorvel::fuzz
