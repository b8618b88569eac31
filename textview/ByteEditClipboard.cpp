// The clipboard and the X11 selection of the text view: copy, cut and paste, and the
// selection offered to a middle click. Text handed to other programs is bounded.
#include "textview/ByteEdit.h"

#include "common/Desktop.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>

namespace quorvel {

namespace {

QClipboard* Clipboard() {
    return QGuiApplication::clipboard();
}

} // namespace

void TByteEdit::CutToClipboard() {
    if (HasSelection()) {
        CopyToClipboard(); // throws before anything changes when it is too large
        ClearSelection();
    }
}

namespace {

// Refuses a selection too large for the clipboard, saying why.
void CheckClipboardSize(std::size_t length) {
    if (length <= TByteEdit::kMaxClipboardText) {
        return;
    }
    const QString message =
        QCoreApplication::translate(
            "TByteEdit",
            "The selection is too large for the clipboard: %1 characters, "
            "of at most %2.\rSelect less, or write it to a file with File, Export to file.")
            .arg(QLocale::system().toString(static_cast<qulonglong>(length)),
                 QLocale::system().toString(static_cast<qulonglong>(TByteEdit::kMaxClipboardText)));
    throw TTooLargeToCopy(message.toLocal8Bit().toStdString());
}

} // namespace

void TByteEdit::CopyToClipboard() {
    if (HasSelection()) {
        CheckClipboardSize(SelLength());
        Clipboard()->setText(doc_.Shown(SelStart(), SelLength()));
    }
}

void TByteEdit::PasteFromClipboard() {
    const QString text = Clipboard()->text();
    if (!text.isEmpty()) {
        controller_->InsertFromUser(text);
    }
}

void TByteEdit::UpdateX11Selection() {
    x11Timer_.stop();
    TDesktop& desktop = Desktop();
    if (!desktop.HasX11Selection() || !HasSelection() || SelLength() > kMaxX11Selection) {
        return;
    }
    desktop.OfferX11Selection(doc_.Shown(SelStart(), SelLength()));
}

// A selection made with the keys is offered once it has stopped changing for a moment,
// not on each repeat of the key.
void TByteEdit::UpdateX11SelectionSoon() {
    x11Timer_.start(kSelectionSettleMs, this);
}

} // namespace quorvel
