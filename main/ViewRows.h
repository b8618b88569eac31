// How the three views lay out their text: as it runs (wrapped at each view's width, the
// default) or in rows of N values, the same N in all three, with a fixed-width font at
// the zoomed size; the offsets and characters beside the rows; and, with rows, the views
// in step: a scroll of one scrolls the others to the same first value. Nothing of it is
// kept for the next start.
#pragma once

#include "textview/ByteEdit.h"

#include <QObject>

#include <array>
#include <cstddef>

namespace quorvel {

class TViewRows : public QObject {
    Q_OBJECT
public:
    // The views of the three bases, in the order of TBaseKind.
    TViewRows(QObject* parent, std::array<TByteEdit*, 3> views);

    // Values a row: 0 as the text runs, kFit as many as fit the narrowest view.
    static constexpr std::size_t kFit = static_cast<std::size_t>(-1);
    void SetPerRow(std::size_t perRow);
    std::size_t PerRow() const { return perRow_; }
    void SetMargins(TByteEdit::TRowMargins margins);
    const TByteEdit::TRowMargins& Margins() const { return margins_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays the views out anew: font, rows, margins.
    void Apply();
    // The count of "as many as fit": the fewest whole values any view shows a row.
    std::size_t Fitting() const;
    void Refit();
    void TopMoved(TByteEdit* view);

    std::array<TByteEdit*, 3> views_;
    std::size_t perRow_ = 0;
    TByteEdit::TRowMargins margins_;
    bool applying_ = false;
    bool stepping_ = false; // the views are scrolled in step
};

} // namespace quorvel
