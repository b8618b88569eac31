/*
 * Turns a typed offset into a number and runs the modal window that asks for it. The window does
 * not parse the text itself: it hands it as typed to the check its caller gave, and closes as
 * accepted only when that check returns an empty message. The state object opens a new window for
 * each request, fills it with the text last accepted, and stores the new text only after
 * acceptance.
 */
#include "main/GotoUnit.h"

#include "common/ButtonKeys.h"
#include "common/Desktop.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace quorvel {

// The sign is taken off before the prefix, so "-0x10" gives 16 counted from the end, while "0x-10"
// is refused. Blanks are trimmed only at the ends: "- 3" gives nothing. "-0" is accepted, as value
// 0 with fromEnd set, so a caller has to handle it.
std::optional<TOffset> ParseOffset(const QString& typed) {
    QString text = typed.trimmed();
    TOffset offset;
    if (text.startsWith(QLatin1Char('-'))) {
        offset.fromEnd = true;
        text.remove(0, 1);
    }
    int radix = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        radix = 16;
        text.remove(0, 2);
    } else {
        // Groups of digits as the caret field writes them.
        text.remove(QLatin1Char(','));
    }
    // Reached by blank input, and by a lone "-", "0x" or ",", which would otherwise pass the loop
    // and read as 0.
    if (text.isEmpty()) {
        return std::nullopt;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const int digit = u >= u'0' && u <= u'9'   ? u - u'0'
                          : u >= u'a' && u <= u'f' ? u - u'a' + 10
                          : u >= u'A' && u <= u'F' ? u - u'A' + 10
                                                   : radix;
        // A character that is no digit was given the radix itself, so this one test refuses it as
        // well as a hexadecimal letter in a decimal number.
        if (digit >= radix) {
            return std::nullopt;
        }
        const auto d = static_cast<std::uint64_t>(digit);
        // Tested before multiplying, since unsigned arithmetic would wrap silently. In decimal,
        // 18446744073709551615 passes: before its last digit the value is 1844674407370955161,
        // equal to (kMax - 5) / 10. With a last digit of 6 the limit drops to 1844674407370955160
        // and the number is refused.
        if (offset.value > (kMax - d) / static_cast<std::uint64_t>(radix)) {
            return std::nullopt;
        }
        offset.value = offset.value * static_cast<std::uint64_t>(radix) + d;
    }
    return offset;
}

TGotoForm::TGotoForm(QWidget* parent, TCheck check) : QDialog(parent), check_(std::move(check)) {
    setObjectName(QStringLiteral("GotoForm"));
    setWindowTitle(tr("Go to offset"));
    LblOffset = new QLabel(tr("&Offset (decimal, 0x hexadecimal, -N from the end):"), this);
    LblOffset->setObjectName(QStringLiteral("LblOffset"));
    EditOffset = new QLineEdit(this);
    EditOffset->setObjectName(QStringLiteral("EditOffset"));
    EditOffset->setAccessibleName(tr("Offset"));
    LblOffset->setBuddy(EditOffset);

    auto* buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("GotoButtons"));
    BtnOk = buttons->addButton(tr("&Go"), QDialogButtonBox::AcceptRole);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setAccessibleName(tr("Go"));
    BtnOk->setDefault(true);
    BtnCancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAccessibleName(tr("Cancel"));
    ClickOnEnter(BtnCancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &TGotoForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TGotoForm::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LblOffset);
    layout->addWidget(EditOffset);
    layout->addWidget(buttons);
    // The window's least size is set now, before it has a native window: changed later,
    // the offscreen platform would complain of it on the console.
    layout->activate();
    EditOffset->setFocus(Qt::OtherFocusReason);
}

QString TGotoForm::Typed() const {
    return EditOffset->text();
}

void TGotoForm::SetTyped(const QString& typed) {
    EditOffset->setText(typed);
    EditOffset->selectAll();
}

// Returning without the base call keeps the modal loop running, so the user can correct the text.
// With no check set, any text is accepted.
void TGotoForm::accept() {
    if (check_) {
        if (const QString wrong = check_(Typed()); !wrong.isEmpty()) {
            Desktop().ShowError(this, wrong);
            EditOffset->setFocus(Qt::OtherFocusReason);
            EditOffset->selectAll();
            return;
        }
    }
    QDialog::accept();
}

bool TGotoState::Ask(QWidget* parent, TGotoForm::TCheck check) {
    TGotoForm form(parent, std::move(check));
    form.SetTyped(typed_);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    // Reached only after acceptance, so a cancelled window leaves the earlier text to be offered
    // next time.
    typed_ = form.Typed();
    return true;
}

} // namespace quorvel
