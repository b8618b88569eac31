/*
 * Turns what the user types in the Find dialog into the bytes to look for, and remembers it
 * between searches. TFindState::Ask fills a fresh TFindForm from the last search and runs it
 * modally. A press of either find button goes through TFindForm::Find, which converts the text
 * with PatternBytes and closes the dialog only when that gave at least one byte and no error. Ask
 * then copies pattern, kind, bytes and direction out of the form; the search itself is left to its
 * caller.
 */
#include "main/FindUnit.h"

#include "common/ButtonKeys.h"
#include "common/Desktop.h"
#include "engine/ValueBytes.h"
#include "main/BaseTexts.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quorvel {

// Text gives one byte per character, its code: "é" (U+00E9) becomes the byte E9. Values are read
// by the same ReadAllBytes as a view's text. On an error `bytes` may still hold what was read
// before the bad place, so test `error` before using it; errorStart and errorLength count
// characters of `pattern`.
TPatternBytes PatternBytes(const QString& pattern, TPatternKind kind) {
    TPatternBytes out;
    if (kind == TPatternKind::pkText) {
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            if (pattern[i].unicode() > 0xFF) {
                out.error = TFindForm::tr("Only characters of one byte (codes 0 to 255) can be "
                                          "found as text.");
                out.errorStart = static_cast<int>(i);
                out.errorLength = 1;
                return out;
            }
            out.bytes += static_cast<char>(pattern[i].unicode());
        }
    } else {
        // One character of text per character of the pattern, so that positions agree;
        // one that is no byte stands as a byte that is no digit of any base.
        std::string text;
        // In UTF-8 a character such as U+0100 would take two bytes, and each error position after
        // it would be one too far to the right.
        for (const QChar c : pattern) {
            text += c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '\xFF';
        }
        TPieceText pieces;
        pieces.Assign({StoredPiece(TByteBlock::Adopt(std::move(text)))});
        auto collect = [&out](std::string_view run) {
            out.bytes += run;
            return true;
        };
        // Relies on the Hex, Dec and Bin values of TPatternKind being equal to those of TBaseKind;
        // pkText never gets here.
        const auto base = static_cast<TBaseKind>(kind);
        const TByteReading reading = ReadAllBytes(pieces, base, collect);
        if (reading.stop != TConversionStop::Completed) {
            out.error = StopText(base, reading.stop);
            out.errorStart = static_cast<int>(reading.errorStart);
            out.errorLength = static_cast<int>(reading.errorLength);
            return out;
        }
    }
    // No error so far, yet no bytes either, as with an empty pattern: the error covers the whole
    // pattern.
    if (out.bytes.empty()) {
        out.error = TFindForm::tr("Nothing to find...");
        out.errorLength = static_cast<int>(pattern.size());
    }
    return out;
}

namespace {

QPushButton* AddButton(QDialogButtonBox* box, const QString& name, const QString& caption,
                       QDialogButtonBox::ButtonRole role) {
    QPushButton* button = box->addButton(caption, role);
    button->setObjectName(name);
    // The "&" only marks the shortcut letter, so "Find &next" is announced as "Find next".
    button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    ClickOnEnter(button);
    return button;
}

} // namespace

TFindForm::TFindForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(tr("Find"));
    LblPattern = new QLabel(tr("&Find:"), this);
    LblPattern->setObjectName(QStringLiteral("LblPattern"));
    EditPattern = new QLineEdit(this);
    EditPattern->setObjectName(QStringLiteral("EditPattern"));
    EditPattern->setAccessibleName(tr("Find"));
    LblPattern->setBuddy(EditPattern);

    auto* kinds = new QGroupBox(tr("Written as"), this);
    kinds->setObjectName(QStringLiteral("GrpPatternKind"));
    auto* group = new QButtonGroup(this);
    const auto radio = [&](const char* name, const QString& caption, TPatternKind kind) {
        auto* button = new QRadioButton(caption, kinds);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        group->addButton(button, static_cast<int>(kind));
        return button;
    };
    RadHex = radio("RadHex", tr("&Hex values"), TPatternKind::pkHex);
    RadDec = radio("RadDec", tr("&Dec values"), TPatternKind::pkDec);
    RadBin = radio("RadBin", tr("&Bin values"), TPatternKind::pkBin);
    RadText = radio("RadText", tr("&Text"), TPatternKind::pkText);
    auto* kindLayout = new QHBoxLayout(kinds);
    for (QRadioButton* button : {RadHex, RadDec, RadBin, RadText}) {
        kindLayout->addWidget(button);
    }
    RadHex->setChecked(true);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("FindButtons"));
    // The action role keeps the button box from closing the dialog by itself, so that Find can
    // leave it open on a bad pattern.
    BtnFindNext = AddButton(buttons, QStringLiteral("BtnFindNext"), tr("Find &next"),
                            QDialogButtonBox::ActionRole);
    BtnFindNext->setDefault(true);
    BtnFindPrevious = AddButton(buttons, QStringLiteral("BtnFindPrevious"), tr("Find &previous"),
                                QDialogButtonBox::ActionRole);
    BtnCancel =
        AddButton(buttons, QStringLiteral("BtnCancel"), tr("Cancel"), QDialogButtonBox::RejectRole);
    connect(BtnFindNext, &QPushButton::clicked, this, [this] { Find(true); });
    connect(BtnFindPrevious, &QPushButton::clicked, this, [this] { Find(false); });
    connect(buttons, &QDialogButtonBox::rejected, this, &TFindForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblPattern);
    layout->addWidget(EditPattern);
    layout->addWidget(kinds);
    layout->addWidget(buttons);
    // The window's least size is set now, before it has a native window: changed later,
    // the offscreen platform would complain of it on the console.
    layout->activate();
    EditPattern->setFocus(Qt::OtherFocusReason);
}

QString TFindForm::Pattern() const {
    return EditPattern->text();
}

TPatternKind TFindForm::Kind() const {
    // In the order of TPatternKind's values, since the index is cast to the kind; Set indexes the
    // same order the other way.
    const QRadioButton* buttons[] = {RadHex, RadDec, RadBin, RadText};
    for (int i = 0; i < 4; ++i) {
        if (buttons[i]->isChecked()) {
            return static_cast<TPatternKind>(i);
        }
    }
    return TPatternKind::pkHex;
}

void TFindForm::Set(const QString& pattern, TPatternKind kind) {
    EditPattern->setText(pattern);
    // Selected whole, so that typing replaces the old pattern while Enter searches for it again.
    EditPattern->selectAll();
    QRadioButton* buttons[] = {RadHex, RadDec, RadBin, RadText};
    buttons[static_cast<int>(kind)]->setChecked(true);
}

// A bad pattern keeps the dialog open with the offending characters selected, ready to be retyped.
// The direction and bytes are stored only just before accept(), so they are meaningful only after
// the dialog was accepted.
void TFindForm::Find(bool forward) {
    const TPatternBytes pattern = PatternBytes(Pattern(), Kind());
    if (!pattern.error.isEmpty()) {
        Desktop().ShowError(this, pattern.error);
        EditPattern->setFocus(Qt::OtherFocusReason);
        EditPattern->setSelection(pattern.errorStart, pattern.errorLength);
        return;
    }
    forward_ = forward;
    bytes_ = pattern.bytes;
    accept();
}

// Returns false on a cancel, leaving `forward` and the remembered search as they were.
bool TFindState::Ask(QWidget* parent, TBaseKind viewKind, bool& forward) {
    TFindForm form(parent);
    // Text stays text in whichever view the search starts, but a values pattern is offered in the
    // kind of the current view: "11" last sought as Dec comes up as Hex when asked from a Hex
    // view, and then stands for another byte.
    const bool text = !pattern_.isEmpty() && kind_ == TPatternKind::pkText;
    form.Set(pattern_, text ? TPatternKind::pkText : PatternKindOf(viewKind));
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    pattern_ = form.Pattern();
    kind_ = form.Kind();
    bytes_ = form.Bytes();
    forward = form.Forward();
    return true;
}

} // namespace quorvel
