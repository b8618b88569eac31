// What is left of the line index, whose questions the text's tree of pieces now answers
// (engine/TextPieces.h): the sizes from which its lines are listed by several threads,
// and the hook that makes the store's next change run out of memory.
#pragma once

#include "engine/LineBreaks.h"

#include <cstddef>

namespace quorvel {

class TLineIndex {
public:
    // Test hook: the next Assign or ReplacePieces of a TPieceTextStore throws
    // std::bad_alloc, as if memory had run out.
    static void FailNextAllocationForTesting(bool fail);
    // Throws std::bad_alloc once when asked to.
    static void FailIfAsked();

    static constexpr std::size_t kThreadsFrom = TBreakList::kThreadsFrom;
    static constexpr std::size_t kMostThreads = TBreakList::kMostThreads;
};

} // namespace quorvel
