// The View menu with the Values panel, and Edit, Checksums...
#include "main/CaretStatus.h"
#include "main/ChecksumsUnit.h"
#include "main/MainUnit.h"

#include "main/FileWatch.h"
#include "main/ValuesPanel.h"
#include "main/ViewText.h"

#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace quorvel {

void TMainForm::CreateValuesItems() {
    MenuEditChecksums = new QAction(tr("Chec&ksums..."), MenuEdit);
    MenuEditChecksums->setObjectName(QStringLiteral("MenuEditChecksums"));
    // Before Copy as, which stays last.
    MenuEdit->insertAction(MenuEditCopyAs->menuAction(), MenuEditChecksums);
    Bind(MenuEditChecksums, UnlessBusy([this] { ShowChecksums(); }));

    values_ = new TValuesPanel(this, *caret_, {MemoHex, MemoDec, MemoBin},
                               [this](const QString& text) { SetStatus(text); });
    addDockWidget(Qt::BottomDockWidgetArea, values_);
    values_->hide();
    MenuView->addSeparator()->setObjectName(QStringLiteral("MenuViewN3"));
    // The dock's own action: checked while the panel shows, whichever way it was closed.
    MenuViewValues = values_->toggleViewAction();
    MenuViewValues->setText(tr("&Values"));
    MenuViewValues->setObjectName(QStringLiteral("MenuViewValues"));
    MenuViewValues->setShortcut(Qt::Key_F9);
    MenuView->addAction(MenuViewValues);
    connect(MenuViewValues, &QAction::toggled, this, [this](bool shown) { FitValuesPanel(shown); });
}

// The docked panel takes its room from a window grown for it, as far as the screen
// allows, rather than from the views; the window gives that room back when the panel
// goes, unless the user has resized it meanwhile. The room is what the views lost once
// the panel has been laid out.
void TMainForm::FitValuesPanel(bool shown) {
    if (shown) {
        if (values_->isFloating() || isMaximized() || isFullScreen() || !isVisible()) {
            return;
        }
        const int before = height();
        const int views = centralWidget()->height();
        QTimer::singleShot(0, this, [this, before, views] {
            const int lost = views - centralWidget()->height();
            if (!values_->isVisible() || height() != before || lost <= 0) {
                return;
            }
            const int frame = frameGeometry().height() - height();
            const int most = screen()->availableGeometry().height() - frame;
            const int grown = std::max(height(), std::min(height() + lost, most));
            valuesRoom_ = grown - height();
            resize(width(), grown);
            valuesHeight_ = height();
        });
    } else if (valuesRoom_ > 0) {
        if (height() == valuesHeight_ && !isMaximized() && !isFullScreen()) {
            resize(width(), height() - valuesRoom_);
        }
        valuesRoom_ = 0;
    }
}

void TMainForm::ShowChecksums() {
    const TBaseKind kind = caret_->Kind();
    TByteEdit& view = caret_->View();
    // The form reads the bytes while it handles events: a copy that no edit changes.
    const TPieceText text = Snapshot(view);
    TValueMap& map = caret_->Map(kind);
    std::optional<std::pair<std::size_t, std::size_t>> selection;
    if (view.SelLength() > 0) {
        selection = map.ValuesAt(text, view.SelStart(), view.SelStart() + view.SelLength());
    }
    TChecksumsForm form(this, text, kind, map, selection,
                        [this, &text, kind] { return watch_->ChangedIn(text, kind); });
    form.exec();
}

} // namespace quorvel
