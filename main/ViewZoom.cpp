/*
 * Keeps one index into kSizes for all three views. Step and Reset change the index, and Apply then
 * puts its pixel size into each view's font. Ctrl with the wheel reaches Step through an event
 * filter on the viewports, while other events pass on untouched.
 */
#include "main/ViewZoom.h"

#include "textview/ByteEdit.h"

#include <QWheelEvent>

#include <algorithm>

namespace quorvel {

namespace {

constexpr std::size_t DefaultIndex() {
    for (std::size_t i = 0; i < TViewZoom::kSizes.size(); ++i) {
        if (TViewZoom::kSizes[i] == TViewZoom::kDefaultSize) {
            return i;
        }
    }
    return 0;
}

} // namespace

TViewZoom::TViewZoom(QObject* parent, std::array<TByteEdit*, 3> views)
    : QObject(parent), views_(views), index_(DefaultIndex()) {
    for (TByteEdit* view : views_) {
        view->viewport()->installEventFilter(this);
    }
}

void TViewZoom::Reset() {
    index_ = DefaultIndex();
    Apply();
}

void TViewZoom::Step(int steps) {
    const auto last = static_cast<int>(kSizes.size()) - 1;
    // Added as int, so that index 1 with -3 steps gives 0 instead of wrapping round.
    index_ = static_cast<std::size_t>(std::clamp(static_cast<int>(index_) + steps, 0, last));
    Apply();
}

void TViewZoom::Apply() {
    for (TByteEdit* view : views_) {
        QFont font = view->font();
        if (font.pixelSize() != Size()) {
            font.setPixelSize(Size());
            view->setFont(font);
        }
    }
}

bool TViewZoom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel) {
        return QObject::eventFilter(watched, event);
    }
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) {
        return QObject::eventFilter(watched, event);
    }
    // A notch of the wheel is 120; wheels and touch pads that turn in parts add up.
    wheelRemainder_ += wheel->angleDelta().y();
    // Division drops the fraction towards zero: -150 is one step down and leaves -30 for the next
    // event.
    const int steps = wheelRemainder_ / 120;
    wheelRemainder_ -= steps * 120;
    if (steps != 0) {
        Step(steps);
    }
    // Taken even before a full step, so that the view does not scroll meanwhile.
    wheel->accept();
    return true;
}

} // namespace quorvel
