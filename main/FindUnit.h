// The Find window: a byte sequence to look for, written as hexadecimal, decimal or
// binary values or as plain text, and the direction. A pattern is read by the rules of
// the conversion from its base, so that a bad value is named as a conversion names it.
#pragma once

#include "engine/BaseKind.h"

#include <QDialog>
#include <QString>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

// How a pattern is written.
enum class TPatternKind { pkHex = 0, pkDec = 1, pkBin = 2, pkText = 3 };

inline TPatternKind PatternKindOf(TBaseKind base) {
    return static_cast<TPatternKind>(base);
}

// The bytes a pattern stands for, or what is wrong with it and where.
struct TPatternBytes {
    std::string bytes;
    QString error; // empty when the pattern is fine
    int errorStart = 0;
    int errorLength = 0;
};

TPatternBytes PatternBytes(const QString& pattern, TPatternKind kind);

class TFindForm : public QDialog {
    Q_OBJECT
public:
    explicit TFindForm(QWidget* parent);

    QString Pattern() const;
    TPatternKind Kind() const;
    void Set(const QString& pattern, TPatternKind kind);
    // Whether the user asked for the next match (or the previous one).
    bool Forward() const { return forward_; }
    // The bytes of the pattern, once the window was accepted.
    const std::string& Bytes() const { return bytes_; }

private:
    // Reads the pattern; a bad one is shown in the error dialog and selected.
    void Find(bool forward);

    QLabel* LblPattern;
    QLineEdit* EditPattern;
    QRadioButton* RadHex;
    QRadioButton* RadDec;
    QRadioButton* RadBin;
    QRadioButton* RadText;
    QPushButton* BtnFindNext;
    QPushButton* BtnFindPrevious;
    QPushButton* BtnCancel;
    bool forward_ = true;
    std::string bytes_;
};

// What the last Find looked for, which Find next and Find previous look for again.
class TFindState {
public:
    // Shows the Find window with the last pattern, written in the base of `viewKind`
    // unless the last one was text. On Find next or Find previous, keeps the pattern and
    // tells the direction in `forward`; returns false when the user cancelled.
    bool Ask(QWidget* parent, TBaseKind viewKind, bool& forward);
    // The bytes of the last pattern; empty before the first Find.
    const std::string& Bytes() const { return bytes_; }

private:
    QString pattern_;
    TPatternKind kind_ = TPatternKind::pkHex;
    std::string bytes_;
};

} // namespace quorvel
