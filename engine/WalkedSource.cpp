/*
 * Answers questions about a piece by moving its offsets into its block's coordinates and asking
 * the block, or by walking characters through ForEachRun. Steps of the value walk are joined from
 * left to right with Then: Stretch walks the uneven ends and takes the chunks between them from
 * Chunk, which asks the block first and hands it whatever had to be walked. MakeSteps fills in
 * those chunks ahead of time within a budget, and Locate uses them to skip to the part where a
 * value starts.
 */
#include "engine/WalkedSource.h"

#include <algorithm>
#include <optional>

namespace quorvel {

void TWalkedSource::ListLines(const TPiece& piece) const {
    if (piece.length > 0) {
        piece.block->ListLines(piece.base, piece.start + piece.length);
    }
}

TLineSum TWalkedSource::Lines(const TPiece& piece, std::size_t from, std::size_t to) const {
    return piece.block->LinesIn(piece.base, piece.start + from, piece.start + to);
}

TBreakPlace TWalkedSource::BreakAt(const TPiece& piece, std::size_t from, std::size_t to,
                                   std::size_t k) const {
    const TBreakPlace place =
        piece.block->BreakAt(piece.base, piece.start + from, piece.start + to, k);
    // The block answers in its own coordinates, so the piece's start comes off again.
    return {place.last - piece.start, place.crlf};
}

TGroupStep TWalkedSource::Walked(const TValueGrouping& grouping, const TPiece& piece,
                                 std::size_t from, std::size_t to) const {
    // Starts from the step of no characters. Order matters in Then, since a run may end inside a
    // value that the next run goes on with.
    TGroupStep step;
    ForEachRun(piece, from, to,
               [&](std::string_view run) { step = Then(grouping, step, StepOf(grouping, run)); });
    return step;
}

// Chunks are numbered from the block's start, not the piece's, so pieces of one block with the
// same base and grouping share the kept steps. The whole chunk must lie within the source.
TGroupStep TWalkedSource::Chunk(const TValueGrouping& grouping, const TPiece& piece,
                                std::size_t chunk) const {
    const std::size_t chunkSize = piece.block->StepChunk();
    if (const auto known = piece.block->KnownChunkStep(grouping, piece.base, chunk)) {
        return *known;
    }
    const TGroupStep step = Walked(grouping, piece, chunk * chunkSize, (chunk + 1) * chunkSize);
    piece.block->KeepChunkStep(grouping, piece.base, chunk, step);
    return step;
}

TGroupStep TWalkedSource::Stretch(const TValueGrouping& grouping, const TPiece& piece,
                                  std::size_t from, std::size_t to) const {
    const std::size_t chunkSize = piece.block->StepChunk();
    // From two chunks' length on, at least one whole chunk lies inside wherever the stretch
    // begins; a shorter one may hold none.
    if (to - from < 2 * chunkSize) {
        return Walked(grouping, piece, from, to);
    }
    // Rounded up here and down for the end: with chunks of 100, [150, 420) walks [150, 200), takes
    // chunks 2 and 3, and walks [400, 420).
    const std::size_t firstChunk = (from + chunkSize - 1) / chunkSize;
    const std::size_t endChunk = to / chunkSize;
    TGroupStep step = Walked(grouping, piece, from, firstChunk * chunkSize);
    for (std::size_t c = firstChunk; c < endChunk; ++c) {
        step = Then(grouping, step, Chunk(grouping, piece, c));
    }
    return Then(grouping, step, Walked(grouping, piece, endChunk * chunkSize, to));
}

TGroupStep TWalkedSource::Step(const TValueGrouping& grouping, const TPiece& piece,
                               std::size_t from, std::size_t to) const {
    return Stretch(grouping, piece, piece.start + from, piece.start + to);
}

// The budget counts characters still to be walked and stops at zero instead of wrapping. False
// means it ran out; a later call passes over the chunks the block knows by then without charge.
bool TWalkedSource::MakeSteps(const TValueGrouping& grouping, const TPiece& piece,
                              std::size_t& budget) const {
    const std::size_t chunkSize = piece.block->StepChunk();
    // Stretch would walk so short a piece directly, so there is no chunk to prepare.
    if (piece.length < 2 * chunkSize) {
        budget -= std::min(budget, piece.length);
        return true;
    }
    const std::size_t end = (piece.start + piece.length) / chunkSize;
    for (std::size_t c = (piece.start + chunkSize - 1) / chunkSize; c < end; ++c) {
        if (!piece.block->KnownChunkStep(grouping, piece.base, c)) {
            if (budget == 0) {
                return false;
            }
            Chunk(grouping, piece, c);
            budget -= std::min(budget, chunkSize);
        }
    }
    if (budget == 0) {
        return false;
    }
    // The piece's step is then made of its chunks and the ends walked.
    budget -= std::min(budget, 2 * chunkSize);
    return true;
}

// `state` is the walk's state at the piece's start, and `value` counts from 0 on the same scale as
// state.started, values before the piece included. Gives an offset within the piece, or its length
// when the value doesn't start in it.
std::size_t TWalkedSource::Locate(const TValueGrouping& grouping, const TPiece& piece,
                                  TValueState state, std::size_t value) const {
    const std::size_t chunkSize = piece.block->StepChunk();
    // Chunk by chunk to the one where the value starts, then walked.
    std::size_t offset = 0;
    while (offset < piece.length) {
        const std::size_t at = piece.start + offset;
        // Ends at the next chunk border or the piece's end: with chunks of 100, a start of 150 and
        // a length of 300, the offsets are 50, 150, 250 and 300.
        const std::size_t end =
            std::min(piece.start + piece.length, (at / chunkSize + 1) * chunkSize) - piece.start;
        const bool wholeChunk =
            at % chunkSize == 0 && end - offset == chunkSize && SourceSize(piece) >= at + chunkSize;
        const TGroupStep step = wholeChunk ? Chunk(grouping, piece, at / chunkSize)
                                           : Step(grouping, piece, offset, end);
        const TValueState next = Apply(grouping, state, step);
        if (next.started > value) {
            std::size_t p = offset;
            std::optional<std::size_t> found;
            ForEachRun(piece, at, piece.start + end, [&](std::string_view run) {
                for (const char c : run) {
                    // Once found, the rest of the runs still come, so the test on `found` keeps
                    // the first place and stops the stepping.
                    if (!found && StepValue(grouping, state.started, state.digits, c) &&
                        state.started - 1 == value) {
                        found = p;
                    }
                    ++p;
                }
            });
            if (found) {
                return *found;
            }
        }
        // Also undoes the character-by-character stepping above, which changed `state` in place.
        state = next;
        offset = end;
    }
    return piece.length;
}

} // namespace quorvel
