#include "main/MainLayout.h"
#include "main/MainUnit.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace quorvel {

namespace {

// Each write changes one edge of one control at once, as the layout describes it.
void SetTop(QWidget* w, int top) {
    w->move(w->x(), top);
}
void SetLeft(QWidget* w, int left) {
    w->move(left, w->y());
}
void SetWidth(QWidget* w, int width) {
    w->resize(width, w->height());
}
void SetHeight(QWidget* w, int height) {
    w->resize(w->width(), height);
}

// Floor division, also for negative numerators.
int FloorDiv(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

// 90 pixels of the panel's height go to the space above, between and below the views.
// In whole numbers, rounding (H - 90) / 3 to the nearest is flooring (H - 89) / 3.
int ViewShare(int panelHeight) {
    return FloorDiv(panelHeight - 89, 3);
}

// The views stand 25 pixels below the panel's top, 30 apart, each `share` high and
// the panel's width less 5 wide from the left edge 2. Each label ends where its view
// begins (13 above it); each Convert button stands 21 above its view.
TPanelLayout LayOutMainPanel(int panelWidth, int panelHeight) {
    const int share = ViewShare(panelHeight);
    TPanelLayout layout;
    int top = 25;
    for (std::size_t i = 0; i < 3; ++i) {
        layout.views[i] = QRect(2, top, panelWidth - 5, share);
        layout.labels[i] = QPoint(2, top - 13);
        layout.buttons[i] = QPoint(panelWidth - kRightGap - kConvertButtonWidth, top - 21);
        top += share + 30;
    }
    return layout;
}

void TMainForm::ApplyAnchors() {
    for (QPushButton* button : {BtnConvFromHex, BtnConvFromDec, BtnConvFromBin}) {
        SetLeft(button, PnlMain->width() - kRightGap - button->width());
    }
    SetLeft(BtnExit, PnlBottom->width() - kRightGap - BtnExit->width());
}

// Lays out the three views in equal shares of PnlMain's height, each label and Convert
// button at a fixed distance above its view. Each edge is written on its own, in the
// order the layout has always used, so that every control sees the same changes.
void TMainForm::FormResize() {
    const TPanelLayout l = LayOutMainPanel(PnlMain->width(), PnlMain->height());
    QWidget* views[3] = {MemoHex, MemoDec, MemoBin};
    QLabel* labels[3] = {LblHex, LblDec, LblBin};
    QPushButton* buttons[3] = {BtnConvFromHex, BtnConvFromDec, BtnConvFromBin};

    for (std::size_t i = 0; i < 3; ++i) {
        const QRect& r = l.views[i];
        SetTop(views[i], r.top());
        SetLeft(views[i], r.left());
        if (i == 0) {
            SetWidth(views[i], r.width());
            SetHeight(views[i], r.height());
        } else {
            SetHeight(views[i], r.height());
            SetWidth(views[i], r.width());
        }
        SetTop(labels[i], l.labels[i].y());
        SetLeft(labels[i], l.labels[i].x());
    }
    SetTop(BtnClear, BtnExit->y());
    for (std::size_t i = 0; i < 3; ++i) {
        SetTop(buttons[i], l.buttons[i].y());
    }
}

} // namespace quorvel
