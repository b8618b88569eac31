// Icons and type names for the import dialog's file list.
#pragma once

class QAbstractFileIconProvider;

namespace quorvel {

// An icon provider that tells a file's icon and type from its name and kind (folder or
// file) alone. Qt's own provider reads the start of every listed file to guess its
// type, and a read in /proc or of a device can block the program for good. The
// provider lives until the program ends.
QAbstractFileIconProvider* NameOnlyIconProvider();

} // namespace quorvel
