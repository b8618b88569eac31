#include "main/ViewLink.h"
#include "main/ViewText.h"

#include "common/Failures.h"

#include "textview/ByteEdit.h"

#include <QApplication>
#include <QTimerEvent>

#include <algorithm>
#include <utility>

namespace quorvel {

TViewLink::TViewLink(QWidget* parent, std::array<TByteEdit*, 3> views)
    : QObject(parent), window_(parent), views_(views) {
    for (TByteEdit* view : views_) {
        connect(view, &TByteEdit::selectionChanged, this,
                [this, view] { Guarded([&] { Follow(view); }); });
        connect(view, &TByteEdit::caretMoved, this,
                [this, view] { Guarded([&] { Follow(view); }); });
        // Any change of any view's text ends the link.
        connect(view, &TByteEdit::TextEdited, this, &TViewLink::Unlink);
        connect(view, &TByteEdit::TextWritten, this, &TViewLink::Unlink);
        // A view the user scrolled while another one had the focus stays where it is.
        connect(view, &TByteEdit::topMoved, this, [this, view] {
            if (!bringing_ && !view->hasFocus()) {
                scrolledAway_[*IndexOf(view)] = true;
            }
        });
    }
    // Qt tells of a change of focus outside the dispatch of an event too (when a window
    // is activated), where no handler further up would catch a failure.
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* /*old*/, QWidget* now) { Guarded([&] { FocusChanged(now); }); });
}

template <class Work> void TViewLink::Guarded(Work&& work) noexcept {
    RunGuarded(window_, [&] {
        try {
            work();
        } catch (...) {
            Unlink(); // the highlights may be half made: none is better than wrong ones
            throw;
        }
    });
}

std::optional<std::size_t> TViewLink::IndexOf(const QObject* view) const {
    const auto found = std::find(views_.begin(), views_.end(), view);
    if (found == views_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - views_.begin());
}

void TViewLink::Link(TBaseKind /*source*/, std::size_t values) {
    Unlink();
    // Each view's map groups its digits as the caret field's does: the values a
    // conversion writes into a target are the same under either grouping.
    for (const TBaseKind kind : kAllBases) {
        maps_[static_cast<std::size_t>(kind)].emplace(kind);
    }
    values_ = values;
    linked_ = true;
    scrolledAway_ = {};
    followed_.reset();
    building_.start(0, this);
    Follow(qobject_cast<TByteEdit*>(QApplication::focusWidget()));
}

void TViewLink::Unlink() {
    if (!linked_) {
        return;
    }
    linked_ = false;
    building_.stop();
    for (std::size_t i = 0; i < views_.size(); ++i) {
        maps_[i].reset();
        views_[i]->SetExtraHighlights({});
    }
}

// The maps' steps are made while the program is idle, a few megabytes at a time, so that
// the conversion is not held up and a selection made meanwhile builds only what it needs.
void TViewLink::timerEvent(QTimerEvent* event) {
    if (event->timerId() != building_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    constexpr std::size_t kCharactersPerStep = 8U << 20;
    Guarded([&] {
        for (std::size_t i = 0; i < views_.size(); ++i) {
            if (!maps_[i]->BuildMore(TextOf(*views_[i]), kCharactersPerStep)) {
                return;
            }
        }
        building_.stop();
    });
}

void TViewLink::FocusChanged(QWidget* now) {
    if (const std::optional<std::size_t> index = IndexOf(now)) {
        scrolledAway_[*index] = false;
    }
    if (linked_ && IndexOf(now)) {
        Follow(static_cast<TByteEdit*>(now));
    }
}

void TViewLink::Follow(TByteEdit* view) {
    const std::optional<std::size_t> from = IndexOf(view);
    if (!linked_ || !from || !view->hasFocus()) {
        return;
    }
    const std::size_t start = view->SelStart();
    const TFollowed followed{*from, start, start + view->SelLength()};
    // A move of the selection reports both its caret and its selection: map it once.
    if (followed == followed_) {
        return;
    }
    followed_ = followed;
    const auto values =
        maps_[*from]->ValuesAt(TextOf(*view), followed.start, followed.end, values_);
    for (std::size_t i = 0; i < views_.size(); ++i) {
        if (i == *from || !values) {
            views_[i]->SetExtraHighlights({});
            continue;
        }
        const auto [begin, end] =
            maps_[i]->CharsOf(TextOf(*views_[i]), values->first, values->second);
        views_[i]->SetExtraHighlights({{begin, end - begin}});
        if (!scrolledAway_[i]) {
            const bool was = std::exchange(bringing_, true);
            views_[i]->ScrollTo(begin);
            bringing_ = was;
        }
    }
}

} // namespace quorvel
