#include "main/MainLayout.h"

#include <QWidget>

namespace quorvel {

namespace {

// The designed main panel, and the designed sizes of the controls that the layouts
// place but do not stretch.
constexpr QSize kDesignedPanel(602, 380);
constexpr int kLabelHeight = 13;
constexpr int kConvertButtonHeight = 20;
constexpr int kBottomHeight = 22;
constexpr int kBottomButtonWidth = 70;
constexpr int kClearLeft = 3;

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
        layout.labels[i] = QPoint(2, top - kLabelHeight);
        layout.buttons[i] = QPoint(panelWidth - kRightGap - kConvertButtonWidth, top - 21);
        top += share + 30;
    }
    return layout;
}

// ---- TPlacingLayout -------------------------------------------------------------------------

TPlacingLayout::TPlacingLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    // The controls are placed in the parent's own coordinates, over its frame too.
    parent->setAttribute(Qt::WA_LayoutOnEntireRect);
}

TPlacingLayout::~TPlacingLayout() {
    for (QLayoutItem* item : items_) {
        delete item;
    }
}

void TPlacingLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

QLayoutItem* TPlacingLayout::itemAt(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < items_.size()
               ? items_[static_cast<std::size_t>(index)]
               : nullptr;
}

QLayoutItem* TPlacingLayout::takeAt(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) {
        return nullptr;
    }
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

int TPlacingLayout::count() const {
    return static_cast<int>(items_.size());
}

QSize TPlacingLayout::HintWithin(QSize designed) const {
    const QMargins frame = parentWidget()->contentsMargins();
    return designed.shrunkBy(frame);
}

// ---- TMainPanelLayout -----------------------------------------------------------------------

TMainPanelLayout::TMainPanelLayout(QWidget* panel, const TControls& controls)
    : TPlacingLayout(panel), controls_(controls) {
    for (const auto* group : {&controls_.labels, &controls_.buttons, &controls_.views}) {
        for (QWidget* control : *group) {
            addWidget(control);
        }
    }
}

QSize TMainPanelLayout::sizeHint() const {
    return HintWithin(kDesignedPanel);
}

// Each control is given its whole rectangle at once; a negative height or width is
// handed on as it is.
void TMainPanelLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const TPanelLayout l = LayOutMainPanel(rect.width(), rect.height());
    for (std::size_t i = 0; i < 3; ++i) {
        controls_.views[i]->setGeometry(l.views[i].translated(rect.topLeft()));
        QWidget* label = controls_.labels[i];
        label->setGeometry(
            QRect(l.labels[i] + rect.topLeft(), QSize(label->sizeHint().width(), kLabelHeight)));
        controls_.buttons[i]->setGeometry(
            QRect(l.buttons[i] + rect.topLeft(), QSize(kConvertButtonWidth, kConvertButtonHeight)));
    }
}

// ---- TBottomStripLayout ---------------------------------------------------------------------

TBottomStripLayout::TBottomStripLayout(QWidget* strip, QWidget* left, QWidget* right)
    : TPlacingLayout(strip), left_(left), right_(right) {
    addWidget(right_);
    addWidget(left_);
}

QSize TBottomStripLayout::sizeHint() const {
    return HintWithin(QSize(kDesignedPanel.width(), kBottomHeight));
}

void TBottomStripLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    left_->setGeometry(rect.left() + kClearLeft, rect.top(), kBottomButtonWidth, kBottomHeight);
    right_->setGeometry(rect.right() + 1 - kRightGap - kBottomButtonWidth, rect.top(),
                        kBottomButtonWidth, kBottomHeight);
}

} // namespace quorvel
