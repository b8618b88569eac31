// How the window's commands read the text of a view: the one place that knows where a
// view keeps its pieces.
#pragma once

#include "engine/TextPieces.h"
#include "textview/ByteEdit.h"

namespace quorvel {

// The view's text as it stands: valid until the view's next edit, for reads that handle
// no events meanwhile.
inline const TPieceText& TextOf(const TByteEdit& view) {
    return view.Document().Store().Text();
}

// A copy of the view's piece list, which no later edit changes: for a command that reads
// it while the window handles events (a conversion, a search, an export).
inline TPieceText Snapshot(const TByteEdit& view) {
    return TextOf(view);
}

} // namespace quorvel
