// The Read a dump window: which format a dump of another tool is in (the one found,
// or the one the user chooses when several read the text differently), what it reads
// as (the number of bytes, the first and the last of them), or where and why the text
// does not fit the format. Nothing is taken until OK, which stays disabled while the
// chosen format does not read the text.
#pragma once

#include "engine/BigBuffer.h"

#include <QDialog>
#include <QString>

#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace quorvel {

namespace formats {
struct TFormat;
}

class IByteSource;
class TStatusNotice;
class TTaskProgress;

class TDumpForm : public QDialog {
    Q_OBJECT
public:
    // Reads `text`, which must outlive the window, once it is shown.
    TDumpForm(QWidget* parent, std::string_view text);
    // Reads the file `file`, which must stay open while the window is, in blocks from its
    // start each time a format reads it: a dump's text is never held whole, only the
    // bytes it stands for. Throws what reading the file's start throws.
    TDumpForm(QWidget* parent, IByteSource& file);
    ~TDumpForm() override;

    // The bytes the chosen format reads, taken out of the window after OK.
    TBytes TakeBytes() { return std::move(bytes_); }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Makes the controls and chooses the format that detection finds in `head_`.
    void Build();
    // Reads the whole text with the chosen format, with its progress in the window's
    // own status bar, and shows what it reads.
    void Preview();
    // The one format whose marks the text carries, for a text that no format reads,
    // which it stops fitting furthest into; none when there is no such single format.
    const formats::TFormat* Nearest() const;
    void Show(const QString& found, const QString& count, const QString& ends, const QString& error,
              bool good);

    QLabel* LblFormat;
    QComboBox* CmbFormat;
    QLabel* LblFound;
    QLabel* LblBytes;
    QLabel* LblFirstLast;
    QLabel* LblError;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QStatusBar* DumpStatus;
    TStatusNotice* DumpNotice;

    std::string_view text_;
    IByteSource* file_ = nullptr; // the file read instead of text_, if any
    std::string fileHead_;        // the start of the file, for detection
    std::string_view head_;       // the start of the text that detection looks at
    bool whole_ = false;          // whether head_ is the whole text
    TBytes bytes_;
    QString detected_; // what detection found, until a format reads the text
    bool shown_ = false;
    TTaskProgress* task_ = nullptr; // the reading that runs now
};

} // namespace quorvel
