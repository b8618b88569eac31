// The arithmetic of the main window's layout, kept apart from the widgets so that the
// values it hands to them can be checked even where the toolkit shows them clipped.
#pragma once

namespace quorvel {

// The height of each of the three views for a main panel `panelHeight` pixels high:
// (panelHeight - 90) / 3 to the nearest integer. A third rounds down, two thirds
// round up; below 89 the result is negative and is used as it is.
int ViewShare(int panelHeight);

} // namespace quorvel
