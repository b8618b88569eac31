// The window's file dialogs (import and export), and the icons and type names of their
// file lists.
#pragma once

#include <QFileDialog>

#include <memory>

class QAbstractFileIconProvider;
class QString;
class QWidget;

namespace quorvel {

// An icon provider that tells a file's icon and type from its name and kind (folder or
// file) alone. Qt's own provider reads the start of every listed file to guess its
// type, and a read in /proc or of a device can block the program for good. The
// provider lives until the program ends.
QAbstractFileIconProvider* NameOnlyIconProvider();

// A file dialog of `parent` for opening or saving a file: resizable, listing every file
// (named pipes and devices too, as a file manager shows them), with the icons above.
// Its completion list of file names closes with it.
std::unique_ptr<QFileDialog> NewFileDialog(QWidget* parent, const QString& name,
                                           QFileDialog::AcceptMode mode);

} // namespace quorvel
