// The relative luminance of a colour and the contrast ratio of two, as WCAG 2 defines
// them: what the view's soft highlight is chosen by, and what its tests hold it to.
#pragma once

class QColor;

namespace quorvel {

// 0 for black to 1 for white.
double RelativeLuminance(const QColor& colour);

// From 1 (the same luminance) to 21 (black on white); the order does not matter.
double ContrastRatio(const QColor& a, const QColor& b);

} // namespace quorvel
