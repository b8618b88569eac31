// The link between the three views after a conversion: the values that the selection
// or caret of the focused view covers are highlighted in the other two views.
//
// A conversion writes the same values into all three views, each in its own layout. The
// link keeps a value map of each view and, whenever the focused view's selection or
// caret moves, maps it to value numbers and those to characters in the other views. It
// lasts until any of the three views is edited or written again. The values lit in a
// view are scrolled into its sight, unless the user scrolled that view since.
#pragma once

#include "engine/BaseKind.h"
#include "engine/ValueMap.h"

#include <QBasicTimer>
#include <QObject>

#include <array>
#include <cstddef>
#include <optional>

class QWidget;

namespace quorvel {

class TByteEdit;

class TViewLink : public QObject {
    Q_OBJECT
public:
    // The views of the three bases, in the order of TBaseKind.
    TViewLink(QWidget* parent, std::array<TByteEdit*, 3> views);

    // Links the views after a conversion from `source` that wrote `values` values into
    // each of the other two views.
    void Link(TBaseKind source, std::size_t values);
    void Unlink();
    bool IsLinked() const { return linked_; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Runs `work`; a failure unlinks the views and is reported over `window_`.
    template <class Work> void Guarded(Work&& work) noexcept;
    void Follow(TByteEdit* view);
    void FocusChanged(QWidget* now);
    std::optional<std::size_t> IndexOf(const QObject* view) const;

    // The view and the selection that the highlights show.
    struct TFollowed {
        std::size_t view;
        std::size_t start;
        std::size_t end;
        bool operator==(const TFollowed&) const = default;
    };

    QWidget* window_;
    std::array<TByteEdit*, 3> views_;
    std::array<std::optional<TValueMap>, 3> maps_;
    std::size_t values_ = 0; // linked: those the conversion wrote
    std::optional<TFollowed> followed_;
    bool linked_ = false;
    // The views the user scrolled while another had the focus, since the link was made
    // or they had the focus: the values lit in them are not scrolled into sight.
    std::array<bool, 3> scrolledAway_{};
    bool bringing_ = false; // the link scrolls a view to its lit values
    QBasicTimer building_;  // makes the maps' steps while idle
};

} // namespace quorvel
