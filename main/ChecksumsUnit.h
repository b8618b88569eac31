// The Checksums window (Edit, Checksums...): the checksums of the focused view's
// selection or of its whole text, every one of checksums/Checksums.h at once from one
// reading of the bytes. A long reading shows its progress and Cancel at the foot of
// the window. The values can be copied, each (Ctrl+C on its row) or all ("NAME: VALUE"
// lines, as quorvel-convert --checksum writes them).
#pragma once

#include "engine/BaseKind.h"

#include <QDialog>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTableWidget;

namespace quorvel {

class TPieceText;
class TStatusNotice;
class TTaskProgress;
class TValueMap;

class TChecksumsForm : public QDialog {
    Q_OBJECT
public:
    // The checksums of `text`, a view's text in `base` whose values `map` finds, which
    // must outlive the window; of the values [first, last] of `selection`, if any, at
    // first.
    // `changedFile`, asked after each reading: the message when the text read from a file
    // that changed on disk (the error dialog shows it instead of the values), or empty.
    TChecksumsForm(QWidget* parent, const TPieceText& text, TBaseKind base, TValueMap& map,
                   std::optional<std::pair<std::size_t, std::size_t>> selection,
                   std::function<QString()> changedFile = {});
    ~TChecksumsForm() override;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reads the bytes chosen and shows their checksums.
    void Compute();
    void CopyAll();

    QRadioButton* RbSelection;
    QRadioButton* RbWhole;
    QTableWidget* TblChecksums;
    QLabel* LblResult;
    QPushButton* BtnCopy;
    QPushButton* BtnClose;
    QStatusBar* ChecksumsStatus;
    TStatusNotice* ChecksumsNotice;

    const TPieceText& text_;
    TBaseKind base_;
    TValueMap& map_;
    std::optional<std::pair<std::size_t, std::size_t>> selection_;
    std::function<QString()> changedFile_;
    TTaskProgress* task_ = nullptr; // the reading that runs now
    bool shown_ = false;
};

} // namespace quorvel
