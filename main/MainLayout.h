// The arithmetic of the main window's layout, kept apart from the widgets: a pure
// function from the main panel's size to where the layout puts each control, so that
// its values can be checked even where the toolkit shows them clipped.
#pragma once

#include <QPoint>
#include <QRect>

#include <array>

namespace quorvel {

// The height of each of the three views for a main panel `panelHeight` pixels high:
// (panelHeight - 90) / 3 to the nearest integer. A third rounds down, two thirds
// round up; below 89 the result is negative and is used as it is.
int ViewShare(int panelHeight);

// Where the layout puts the controls of the main panel, per base (hex, dec, bin).
// Heights and widths may be negative in a very small panel; they are handed on as they
// are. Labels and buttons keep their own sizes.
struct TPanelLayout {
    std::array<QRect, 3> views;
    std::array<QPoint, 3> labels;  // top-left corners
    std::array<QPoint, 3> buttons; // top-left corners of the Convert buttons
};

inline constexpr int kConvertButtonWidth = 97;
inline constexpr int kRightGap = 4; // Convert buttons and Exit keep this distance from the right

TPanelLayout LayOutMainPanel(int panelWidth, int panelHeight);

} // namespace quorvel
