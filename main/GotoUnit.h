// The Go to offset window: asks for an offset, in decimal, in hexadecimal after "0x",
// or counted back from the end after "-", and checks it before it closes.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvel {

// An offset as typed: a value number, or one counted back from the end (-1 is the last
// value).
struct TOffset {
    std::uint64_t value = 0;
    bool fromEnd = false;
};

// Reads "1234", "1,234", "0x4D2" or "-3", with blanks around; nothing for anything else.
std::optional<TOffset> ParseOffset(const QString& typed);

class TGotoForm : public QDialog {
    Q_OBJECT
public:
    // Tells what is wrong with an offset as typed (the window then shows it in the error
    // dialog and stays open, its text selected), or an empty text when it is fine.
    using TCheck = std::function<QString(const QString& typed)>;

    TGotoForm(QWidget* parent, TCheck check);

    QString Typed() const;
    void SetTyped(const QString& typed);
    void accept() override;

private:
    QLabel* LblOffset;
    QLineEdit* EditOffset;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    TCheck check_;
};

// What Go to offset keeps from one use to the next: the offset last typed, which the
// next Go to offers again.
class TGotoState {
public:
    // Shows the Go to window with the last offset typed, checked by `check`; keeps what
    // was typed when the user chose OK, and tells whether they did.
    bool Ask(QWidget* parent, TGotoForm::TCheck check);

private:
    QString typed_;
};

} // namespace quorvel
