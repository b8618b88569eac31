#include "MainLayout.h"
#include "MainUnit.h"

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

constexpr int kRightGap = 4; // Convert buttons and Exit keep this distance from the right

} // namespace

// 90 pixels of the panel's height go to the space above, between and below the views.
// In whole numbers, rounding (H - 90) / 3 to the nearest is flooring (H - 89) / 3.
int ViewShare(int panelHeight) {
    return FloorDiv(panelHeight - 89, 3);
}

void TMainForm::ApplyAnchors() {
    for (QPushButton* button : {BtnConvFromHex, BtnConvFromDec, BtnConvFromBin}) {
        SetLeft(button, PnlMain->width() - kRightGap - button->width());
    }
    SetLeft(BtnExit, PnlBottom->width() - kRightGap - BtnExit->width());
}

// Lays out the three views in equal shares of PnlMain's height, each label and Convert
// button at a fixed distance above its view.
void TMainForm::FormResize(QObject* /*sender*/) {
    const int W = PnlMain->width();
    const int H = PnlMain->height();
    const int share = ViewShare(H);

    QWidget* hex = MemoHex->Widget();
    QWidget* dec = MemoDec->Widget();
    QWidget* bin = MemoBin->Widget();

    SetTop(hex, 25);
    SetLeft(hex, 2);
    SetWidth(hex, W - 5);
    SetHeight(hex, share);
    SetTop(LblHex, hex->y() - 13);
    SetLeft(LblHex, hex->x());
    SetTop(dec, hex->y() + share + 30);
    SetLeft(dec, hex->x());
    SetHeight(dec, share);
    SetWidth(dec, W - 5);
    SetTop(LblDec, dec->y() - 13);
    SetLeft(LblDec, dec->x());
    SetTop(bin, dec->y() + share + 30);
    SetLeft(bin, hex->x());
    SetHeight(bin, share);
    SetWidth(bin, W - 5);
    SetTop(LblBin, bin->y() - 13);
    SetLeft(LblBin, bin->x());
    SetTop(BtnClear, BtnExit->y());
    SetTop(BtnConvFromHex, hex->y() - 21);
    SetTop(BtnConvFromDec, dec->y() - 21);
    SetTop(BtnConvFromBin, bin->y() - 21);
}

} // namespace quorvel
