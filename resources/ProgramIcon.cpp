/*
 * Builds the icon from one embedded PNG per size, named by its edge length.
 */
#include "resources/ProgramIcon.h"

#include <QString>

namespace quorvel {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : kProgramIconSizes) {
        icon.addFile(QStringLiteral(":/quorvel/icons/quorvel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace quorvel
