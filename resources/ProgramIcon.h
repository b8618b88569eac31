// The program's icon, for the title bars of its windows.
#pragma once

#include <QIcon>

namespace quorvel {

// Sizes, in pixels, of the square images that the icon holds.
inline constexpr int kProgramIconSizes[] = {16, 32, 48, 64, 128, 256};

// The icon with one image per size of kProgramIconSizes.
QIcon ProgramIcon();

} // namespace quorvel
