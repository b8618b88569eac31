// The main window's layouts. The arithmetic is kept apart from the widgets: a pure
// function from the main panel's size to where each control goes, so that its values
// can be checked even where the toolkit shows them clipped. The two layouts place the
// controls of the main panel and of the bottom strip by it, and give the designed
// sizes of the panels as their size hints.
#pragma once

#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <array>
#include <vector>

namespace quorvel {

// The height of each of the three views for a main panel `panelHeight` pixels high:
// (panelHeight - 90) / 3 to the nearest integer. A third rounds down, two thirds
// round up; below 89 the result is negative and is used as it is.
int ViewShare(int panelHeight);

// Where the layout puts the controls of the main panel, per base (hex, dec, bin).
// Heights and widths may be negative in a very small panel; they are handed on as they
// are. Labels and buttons keep their own sizes.
struct TPanelLayout {
    std::array<QRect, 3> views;
    std::array<QPoint, 3> labels;  // top-left corners
    std::array<QPoint, 3> buttons; // top-left corners of the Convert buttons
};

inline constexpr int kConvertButtonWidth = 97;
inline constexpr int kRightGap = 4; // Convert buttons and Exit keep this distance from the right

TPanelLayout LayOutMainPanel(int panelWidth, int panelHeight);

// A layout that places each of its controls itself: it keeps the items that the
// toolkit hands it, and its subclasses say where each control goes.
class TPlacingLayout : public QLayout {
public:
    explicit TPlacingLayout(QWidget* parent);
    ~TPlacingLayout() override;

    // Asks for no minimum size: every size is laid out, and what no longer fits is
    // clipped.
    QSize minimumSize() const override { return HintWithin({0, 0}); }
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

protected:
    // `designed` less the frame of the parent, which the toolkit adds to the sizes a
    // layout asks for.
    QSize HintWithin(QSize designed) const;

private:
    std::vector<QLayoutItem*> items_;
};

// Lays out the main panel: the three views in equal shares of its height and the whole
// of its width, each label and Convert button at a fixed distance above its view, the
// buttons kRightGap from the right edge, by LayOutMainPanel. The panel's frame lies
// inside the rectangle laid out.
class TMainPanelLayout : public TPlacingLayout {
public:
    // The controls per base, in the order hex, dec, bin.
    struct TControls {
        std::array<QWidget*, 3> views;
        std::array<QWidget*, 3> labels;
        std::array<QWidget*, 3> buttons;
    };

    TMainPanelLayout(QWidget* panel, const TControls& controls);

    QSize sizeHint() const override; // the designed panel, 602 x 380
    void setGeometry(const QRect& rect) override;

private:
    TControls controls_;
};

// Lays out the bottom strip: Clear all at its left, Exit kRightGap from its right edge.
class TBottomStripLayout : public TPlacingLayout {
public:
    TBottomStripLayout(QWidget* strip, QWidget* left, QWidget* right);

    QSize sizeHint() const override; // as wide as the main panel, 22 high
    void setGeometry(const QRect& rect) override;

private:
    QWidget* left_;
    QWidget* right_;
};

} // namespace quorvel
