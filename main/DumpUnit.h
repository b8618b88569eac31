// The Read a dump window: which format a dump of another tool is in (the one found,
// or the one the user chooses when several read the text differently), what it reads
// as (the number of bytes, the first and the last of them), or where and why the text
// does not fit the format. Nothing is taken until OK, which stays disabled while the
// chosen format does not read the text.
#pragma once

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

class TStatusNotice;
class TTaskProgress;

class TDumpForm : public QDialog {
    Q_OBJECT
public:
    // Reads `text`, which must outlive the window, once it is shown.
    TDumpForm(QWidget* parent, std::string_view text);
    ~TDumpForm() override;

    // The bytes the chosen format reads, taken out of the window after OK.
    std::string TakeBytes() { return std::move(bytes_); }
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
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
    std::string bytes_;
    QString detected_; // what detection found, until a format reads the text
    bool shown_ = false;
    TTaskProgress* task_ = nullptr; // the reading that runs now
};

} // namespace quorvel
