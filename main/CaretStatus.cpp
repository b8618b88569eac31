/*
 * Turns caret moves, selections, edits and focus changes in three views into the text of one
 * label. The signals only start timers; timerEvent() then calls Update(), which asks Describe()
 * for the text and sets the label if it differs. A second timer sums the views' value maps in
 * portions after a text changed, and a third holds back what screen readers are told. kind_ picks
 * both the view and its map, so the views must come in the order of TBaseKind.
 */
#include "main/CaretStatus.h"

#include "common/Failures.h"
#include "main/StatusNotice.h"
#include "textview/ByteEdit.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTimerEvent>

#include <algorithm>

namespace quorvel {

namespace {

// Zeros fill up the left side: 77 gives "4D" in base 16 at width 2 and "077" in base 10 at width
// 3. A longer number is not cut.
QString Padded(unsigned value, int base, int width) {
    return QString::number(value, base).toUpper().rightJustified(width, QLatin1Char('0'));
}

} // namespace

QString Grouped(std::size_t n) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(static_cast<qulonglong>(n));
}

QString ByteCount(std::size_t n) {
    return n == 1 ? TCaretStatus::tr("%1 byte").arg(Grouped(n))
                  : TCaretStatus::tr("%1 bytes").arg(Grouped(n));
}

TCaretStatus::TCaretStatus(QStatusBar* bar, std::array<TByteEdit*, 3> views)
    : QObject(bar), views_(views) {
    field_ = new QLabel(bar);
    field_->setObjectName(QStringLiteral("StatusCaret"));
    field_->setTextFormat(Qt::PlainText);
    // Its text is its name to screen readers; this tells what the text is about.
    field_->setAccessibleDescription(tr("Caret position"));
    field_->setMinimumWidth(0);
    bar->addWidget(field_, 1);
    notice_ = new TStatusNotice(QString(), bar);
    notice_->setObjectName(QStringLiteral("CaretNotice"));

    for (std::size_t i = 0; i < views_.size(); ++i) {
        TByteEdit* view = views_[i];
        for (auto signal :
             {&TByteEdit::selectionChanged, &TByteEdit::TextEdited, &TByteEdit::TextWritten}) {
            connect(view, signal, this, &TCaretStatus::Changed);
        }
        for (auto signal : {&TByteEdit::TextEdited, &TByteEdit::TextWritten}) {
            connect(view, signal, this, [this] { building_.start(0, this); });
        }
        connect(view, &TByteEdit::caretMoved, this, &TCaretStatus::Changed);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
        // When the focus goes to another widget, or to none, kind_ stays as it was, so the last
        // view remains the one described.
        const auto found = std::find(views_.begin(), views_.end(), now);
        if (found != views_.end()) {
            kind_ = static_cast<TBaseKind>(found - views_.begin());
            Changed();
        }
    });
}

void TCaretStatus::Changed() {
    if (!update_.isActive()) {
        update_.start(0, this);
    }
}

void TCaretStatus::timerEvent(QTimerEvent* event) {
    if (event->timerId() == update_.timerId()) {
        // A QBasicTimer fires again and again until it is stopped, and while it is active
        // Changed() starts no new round.
        update_.stop();
        RunGuarded(field_->window(), [this] { Update(); });
    } else if (event->timerId() == building_.timerId()) {
        // Enough for a tick to stay well within a frame.
        constexpr std::size_t kCharactersPerTick = 8U << 20;
        building_.stop(); // a failure ends the building, which the next edit starts again
        RunGuarded(field_->window(), [this] {
            for (std::size_t i = 0; i < views_.size(); ++i) {
                // A map that is done answers true and the loop goes on to the next; the first
                // unfinished one ends the tick. The timer is started again only then, so it falls
                // silent once the maps are summed.
                if (!maps_[i].BuildMore(views_[i]->Document().Store().Text(), kCharactersPerTick)) {
                    building_.start(0, this);
                    return;
                }
            }
        });
    } else if (event->timerId() == announce_.timerId()) {
        announce_.stop();
        const QString text = field_->text();
        // A caret that moved and came back within the wait is not told twice. An empty text is
        // remembered but not spoken, so the same offset is told again after it.
        if (text != announced_) {
            announced_ = text;
            if (!text.isEmpty()) {
                notice_->Announce(text);
            }
        }
    } else {
        QObject::timerEvent(event);
    }
}

void TCaretStatus::Update() {
    update_.stop();
    const QString text = Describe();
    if (text == field_->text()) {
        return;
    }
    field_->setText(text);
    // Screen readers hear the field when the caret rests, and every kAnnounceMs while
    // it keeps moving: not at every step of a repeating key.
    if (!announce_.isActive()) {
        announce_.start(kAnnounceMs, this);
    }
}

QString TCaretStatus::Describe() {
    TByteEdit& view = View();
    const TPieceText& text = view.Document().Store().Text();
    TValueMap& map = Map(kind_);
    const std::size_t start = view.SelStart();
    const auto values = map.ValuesAt(text, start, start + view.SelLength());
    if (!values) {
        return {};
    }
    const auto [first, last] = *values;
    if (first != last) {
        return tr("Offsets %1–%2 (%3)")
            .arg(Grouped(first), Grouped(last), ByteCount(last - first + 1));
    }
    const QString where =
        tr("Offset %1 (0x%2) of %3")
            .arg(Grouped(first), QString::number(first, 16).toUpper(), ByteCount(map.Count(text)));
    // A decimal value such as 300 has an offset but no byte, so the offset is shown without the
    // three bases.
    const std::optional<unsigned char> byte = map.ByteOf(text, first);
    if (!byte) {
        return tr("%1: not a byte").arg(where);
    }
    return tr("%1: %2 = %3 = %4")
        .arg(where, Padded(*byte, 16, 2), Padded(*byte, 10, 3), Padded(*byte, 2, 8));
}

} // namespace quorvel
