#include "main/ViewRows.h"

#include <QEvent>

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

constexpr std::array<TBaseKind, 3> kBases = {TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin};
constexpr std::array<std::size_t, 3> kDigits = {2, 3, 8};

// The fixed-width face of rows: the one that comes with the program, others of the desktop
// after it.
QFont FixedFont() {
    QFont font(QStringLiteral("Liberation Mono"));
    font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Noto Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

// `font`'s size on `family`'s font.
QFont Sized(QFont family, const QFont& font) {
    if (font.pixelSize() > 0) {
        family.setPixelSize(font.pixelSize());
    } else {
        family.setPointSizeF(font.pointSizeF());
    }
    return family;
}

} // namespace

TViewRows::TViewRows(QObject* parent, std::array<TByteEdit*, 3> views)
    : QObject(parent), views_(views) {
    for (TByteEdit* view : views_) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        connect(view, &TByteEdit::topMoved, this, [this, view] { TopMoved(view); });
    }
}

void TViewRows::SetPerRow(std::size_t perRow) {
    perRow_ = perRow;
    Apply();
}

void TViewRows::SetMargins(TByteEdit::TRowMargins margins) {
    margins_ = margins;
    Apply();
}

std::size_t TViewRows::Fitting() const {
    std::size_t fit = kFit;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        fit = std::min(fit, views_[i]->ValuesThatFit(kDigits[i]));
    }
    return fit;
}

void TViewRows::Apply() {
    if (std::exchange(applying_, true)) {
        return;
    }
    // A count of values a row is set before the font and the margins: rows of values do
    // not depend on them, and the views need not wrap their text again at each on the
    // way. The caret is brought into sight once the font is in place, as the change of
    // rows brings it.
    const bool before = perRow_ != 0 && perRow_ != kFit;
    std::array<bool, 3> changed{};
    if (before) {
        for (std::size_t i = 0; i < views_.size(); ++i) {
            const TValueRows rows{kBases[i], perRow_};
            changed[i] = views_[i]->ValueRows() != rows;
            views_[i]->SetValueRows(rows);
        }
    }
    for (TByteEdit* view : views_) {
        const QFont family = perRow_ == 0 ? view->parentWidget()->font() : FixedFont();
        const QFont font = Sized(family, view->font());
        if (font != view->font()) {
            view->setFont(font);
        }
        view->SetRowMargins(margins_);
    }
    const std::size_t perRow = perRow_ == kFit ? Fitting() : perRow_;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        views_[i]->SetValueRows({kBases[i], perRow});
        if (changed[i]) {
            views_[i]->ScrollTo(views_[i]->CaretPosition());
        }
    }
    applying_ = false;
}

bool TViewRows::eventFilter(QObject* watched, QEvent* event) {
    // "As many as fit" follows the views' width and their font (the zoom).
    // Told before the view handles it: the count is made once the view has.
    if (perRow_ == kFit &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) {
        QMetaObject::invokeMethod(this, &TViewRows::Refit, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TViewRows::Refit() {
    if (perRow_ != kFit) {
        return;
    }
    const std::size_t fit = Fitting();
    for (std::size_t i = 0; i < views_.size(); ++i) {
        views_[i]->SetValueRows({kBases[i], fit});
    }
}

void TViewRows::TopMoved(TByteEdit* view) {
    if (perRow_ == 0 || stepping_) {
        return;
    }
    const std::optional<std::size_t> top = view->TopValue();
    if (!top) {
        return;
    }
    const bool was = std::exchange(stepping_, true);
    for (TByteEdit* other : views_) {
        if (other != view) {
            other->ScrollToValue(*top);
        }
    }
    stepping_ = was;
}

} // namespace quorvel
