/*
 * Picks a piece's reader by its kind from a table of shared objects, built once on the first call
 * and kept until exit.
 */
#include "engine/PieceSource.h"

#include "engine/ConvertedSource.h"
#include "engine/DumpSource.h"
#include "engine/StoredSource.h"

#include <array>

namespace quorvel {

const TPieceSource& SourceOf(const TPiece& piece) {
    // In the order of TPieceKind.
    static const TStoredSource stored;
    static const TDumpSource dump;
    static const TConvertedSource converted;
    static const std::array<const TPieceSource*, 3> sources = {&stored, &dump, &converted};
    // The index is not checked: the kind's value must be below 3.
    return *sources[static_cast<std::size_t>(piece.kind)];
}

} // namespace quorvel
