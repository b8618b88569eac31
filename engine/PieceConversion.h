// The conversions of a text held as pieces: the same walk as the whole-text
// conversions, fed the text run by run, so that the source never has to be in one
// piece of memory. Plain C++, no toolkit.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"
#include "engine/TextPieces.h"

namespace quorvel {

// The conversion from `from` of `source`: the complete texts of both targets, each
// allocated at its exact size.
TConversionResult ConvertPieces(TBaseKind from, const TPieceText& source);

} // namespace quorvel
