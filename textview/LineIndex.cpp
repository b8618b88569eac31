/*
 * A flag shared by the whole program makes one later check throw as if memory ran out.
 */
#include "textview/LineIndex.h"

#include <new>

namespace quorvel {

namespace {

bool failNextAllocation = false;

} // namespace

void TLineIndex::FailNextAllocationForTesting(bool fail) {
    failNextAllocation = fail;
}

void TLineIndex::FailIfAsked() {
    if (failNextAllocation) {
        // Cleared before the throw, so that the next call passes.
        failNextAllocation = false;
        throw std::bad_alloc();
    }
}

} // namespace quorvel
