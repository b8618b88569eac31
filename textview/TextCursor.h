// The caret and the selection of a view, as a QTextCursor holds them: the position
// (where the caret is), the anchor (where the selection began; the position itself when
// nothing is selected) and the goal x that Up, Down, Page Up and Page Down keep across
// rows of other lengths. The view's controller owns it; a plain value, it tells nobody.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace quorvel {

class TTextCursor {
public:
    std::size_t Position() const { return position_; }
    std::size_t Anchor() const { return anchor_; }
    bool HasSelection() const { return anchor_ != position_; }
    std::size_t SelStart() const { return std::min(anchor_, position_); }
    std::size_t SelEnd() const { return std::max(anchor_, position_); }
    std::size_t SelLength() const { return SelEnd() - SelStart(); }

    // Selects from `anchor` to `position`; the goal x stays.
    void Select(std::size_t anchor, std::size_t position) {
        anchor_ = anchor;
        position_ = position;
    }
    // Nothing selected, the caret at `position`, no goal x.
    void Collapse(std::size_t position) {
        Select(position, position);
        goal_.reset();
    }

    const std::optional<qreal>& GoalX() const { return goal_; }
    void SetGoalX(qreal x) { goal_ = x; }
    void ForgetGoalX() { goal_.reset(); }

    // Whether the selected range differs (the caret moving within no selection does not
    // change it).
    bool SelectionDiffers(const TTextCursor& other) const {
        return (HasSelection() || other.HasSelection()) &&
               (SelStart() != other.SelStart() || SelEnd() != other.SelEnd());
    }

private:
    std::size_t position_ = 0;
    std::size_t anchor_ = 0;
    std::optional<qreal> goal_;
};

} // namespace quorvel
