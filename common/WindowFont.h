// The font of every window: "MS Sans Serif" at 8 points (11 pixels), or a face of
// about its width where it is missing.
#pragma once

#include <QFont>

namespace quorvel {

QFont WindowFont();

} // namespace quorvel
