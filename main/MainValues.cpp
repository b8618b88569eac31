// The View menu with the Values panel, and Edit, Checksums...
#include "main/CaretStatus.h"
#include "main/ChecksumsUnit.h"
#include "main/MainUnit.h"
#include "main/ValuesPanel.h"
#include "main/ViewText.h"

#include <QMenu>
#include <QMenuBar>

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
    TChecksumsForm form(this, text, kind, map, selection);
    form.exec();
}

} // namespace quorvel
