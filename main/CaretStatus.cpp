#include "main/CaretStatus.h"

#include "common/Failures.h"
#include "main/BaseTexts.h"
#include "main/StatusNotice.h"
#include "main/ViewText.h"
#include "textview/ByteEdit.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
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

QString ShownCharacter(char32_t c) {
    if (c <= 0x10FFFF && QChar::isPrint(c) && !QChar::isSpace(c)) {
        return QString::fromUcs4(&c, 1);
    }
    return QStringLiteral("U+%1").arg(static_cast<unsigned>(c), 4, 16, QLatin1Char('0')).toUpper();
}

QString FittingForm(const QStringList& forms, const QFontMetrics& metrics, int width) {
    for (const QString& form : forms) {
        if (metrics.horizontalAdvance(form) <= width) {
            return form;
        }
    }
    return forms.isEmpty() ? QString() : metrics.elidedText(forms.back(), Qt::ElideRight, width);
}

TCaretStatus::TCaretStatus(QStatusBar* bar, std::array<TByteEdit*, 3> views)
    : QObject(bar), views_(views) {
    field_ = new QLabel(bar);
    field_->setObjectName(QStringLiteral("StatusCaret"));
    field_->setTextFormat(Qt::PlainText);
    // Its text is its name to screen readers; this tells what the text is about.
    field_->setAccessibleDescription(tr("Caret position"));
    // Its width is what the status bar leaves, whatever its text: the text is chosen to
    // fit it.
    field_->setSizePolicy(QSizePolicy::Ignored, field_->sizePolicy().verticalPolicy());
    field_->setMinimumWidth(0);
    field_->installEventFilter(this);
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
            connect(view, signal, this, [this, i] {
                stop_.reset();
                files_[i].reset();
                building_.start(0, this);
            });
        }
        connect(view, &TByteEdit::caretMoved, this, &TCaretStatus::Changed);
    }
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
        const auto found = std::find(views_.begin(), views_.end(), now);
        if (found != views_.end()) {
            kind_ = static_cast<TBaseKind>(found - views_.begin());
            // At once, so that a reader that asks the newly focused view where its
            // caret is gets its own description; and heard with the focus, not again.
            RunGuarded(field_->window(), [this] { Update(); });
            announced_ = whole_;
        }
    });
}

bool TCaretStatus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::Resize) {
        ShowFitting();
    }
    return QObject::eventFilter(watched, event);
}

void TCaretStatus::ShowFitting() {
    const QString shown =
        FittingForm(forms_, field_->fontMetrics(), field_->contentsRect().width());
    if (shown != field_->text()) {
        field_->setText(shown);
    }
}

void TCaretStatus::ShowStop(TBaseKind kind, TConversionStop stop, std::size_t start,
                            std::size_t length) {
    kind_ = kind; // the view the stop is selected in, which has the focus
    const TByteEdit& view = *views_[static_cast<std::size_t>(kind)];
    const TTextDocument& doc = view.Document();
    // The line index answers in logarithmic time, whatever the size of the text.
    const std::size_t line = doc.Store().LineOf(start);
    const QString lineNumber = Grouped(line + 1);
    const QString column = Grouped(start - doc.Store().LineStart(line) + 1);
    const QString found =
        stop == TConversionStop::ValueAbove255
            ? QString::fromLatin1(doc.Store().Range(start, std::min(length, doc.Size() - start)))
            : ShownCharacter(doc.CharAt(start));
    const QString reason = StopReason(kind, stop, found);
    stop_ = TStopShown{kind,
                       view.AnchorPosition(),
                       view.CaretPosition(),
                       {tr("Stopped at line %1, column %2: %3").arg(lineNumber, column, reason),
                        tr("Line %1, column %2: %3").arg(lineNumber, column, reason),
                        tr("%1:%2: %3").arg(lineNumber, column, reason)}};
    Update();
    // Told after what the command tells at its end, even when it was told before.
    announced_.clear();
    announce_.start(kAnnounceMs, this);
}

void TCaretStatus::FilesChanged() {
    filesChanged_ = true;
    Changed();
}

void TCaretStatus::Changed() {
    if (!update_.isActive()) {
        update_.start(0, this);
    }
}

void TCaretStatus::timerEvent(QTimerEvent* event) {
    if (event->timerId() == update_.timerId()) {
        update_.stop();
        RunGuarded(field_->window(), [this] { Update(); });
    } else if (event->timerId() == building_.timerId()) {
        // Enough for a tick to stay well within a frame.
        constexpr std::size_t kCharactersPerTick = 8U << 20;
        building_.stop(); // a failure ends the building, which the next edit starts again
        RunGuarded(field_->window(), [this] {
            for (std::size_t i = 0; i < views_.size(); ++i) {
                if (!maps_[i].BuildMore(TextOf(*views_[i]), kCharactersPerTick)) {
                    building_.start(0, this);
                    return;
                }
            }
        });
    } else if (event->timerId() == announce_.timerId()) {
        announce_.stop();
        const QString text = whole_;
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
    TByteEdit& view = View();
    if (stop_ && (stop_->kind != kind_ || stop_->anchor != view.AnchorPosition() ||
                  stop_->caret != view.CaretPosition())) {
        stop_.reset();
    }
    const auto state = DiskState();
    QStringList forms = stop_ ? stop_->forms : Describe(state.has_value());
    // The mark ends every form, and is the last form by itself: the field cuts the others
    // before it.
    if (state) {
        const bool changed = *state == TFileBytes::TState::Changed;
        const QString mark = changed ? tr(" · changed on disk") : tr(" · deleted on disk");
        for (QString& form : forms) {
            form += mark;
        }
        forms << (changed ? tr("Changed on disk") : tr("Deleted on disk"));
    }
    if (forms == forms_) {
        return;
    }
    forms_ = std::move(forms);
    whole_ = forms_.isEmpty() ? QString() : forms_.front();
    // Screen readers get the whole text, from the field and from the view.
    field_->setAccessibleName(whole_);
    ShowFitting();
    view.SetQuietDescription(whole_);
    // Screen readers hear the field when the caret rests, and every kAnnounceMs while
    // it keeps moving: not at every step of a repeating key.
    if (!announce_.isActive()) {
        announce_.start(kAnnounceMs, this);
    }
}

std::optional<TFileBytes::TState> TCaretStatus::DiskState() {
    if (!filesChanged_) {
        return {};
    }
    std::optional<TFiles>& files = files_[static_cast<std::size_t>(kind_)];
    if (!files) {
        TFiles found;
        for (const std::shared_ptr<const TFileBytes>& file : FilesOf(TextOf(View()))) {
            found.push_back(file);
        }
        files = std::move(found);
    }
    bool deleted = false;
    for (const std::weak_ptr<const TFileBytes>& weak : *files) {
        if (const std::shared_ptr<const TFileBytes> file = weak.lock()) {
            if (file->State() == TFileBytes::TState::Changed) {
                return TFileBytes::TState::Changed;
            }
            deleted = deleted || file->State() == TFileBytes::TState::Deleted;
        }
    }
    return deleted ? std::optional(TFileBytes::TState::Deleted) : std::nullopt;
}

// The field's text and its shorter forms: without the size, then without the offset
// in hexadecimal, then (`marked`, to leave room for the mark) without the byte; a
// selection without its count of bytes, then without its word.
QStringList TCaretStatus::Describe(bool marked) {
    TByteEdit& view = View();
    const TPieceText& text = TextOf(view);
    TValueMap& map = Map(kind_);
    const std::size_t start = view.SelStart();
    const auto values = map.ValuesAt(text, start, start + view.SelLength());
    if (!values) {
        return {};
    }
    const auto [first, last] = *values;
    if (first != last) {
        return {tr("Offsets %1–%2 (%3)")
                    .arg(Grouped(first), Grouped(last), ByteCount(last - first + 1)),
                tr("Offsets %1–%2").arg(Grouped(first), Grouped(last)),
                tr("%1–%2").arg(Grouped(first), Grouped(last))};
    }
    const std::optional<unsigned char> byte = map.ByteOf(text, first);
    const QString value =
        byte ? tr("%1 = %2 = %3")
                   .arg(Padded(*byte, 16, 2), Padded(*byte, 10, 3), Padded(*byte, 2, 8))
             : tr("not a byte");
    const QString offset = Grouped(first);
    const QString hex = QString::number(first, 16).toUpper();
    QStringList forms{
        tr("Offset %1 (0x%2) of %3: %4").arg(offset, hex, ByteCount(map.Count(text)), value),
        tr("Offset %1 (0x%2): %3").arg(offset, hex, value), tr("Offset %1: %2").arg(offset, value)};
    if (marked) {
        forms << tr("Offset %1").arg(offset);
    }
    return forms;
}

} // namespace quorvel
