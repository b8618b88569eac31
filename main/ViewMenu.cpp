// The View menu: how the three views lay out their text (TViewRows), between the Edit
// menu and About.
#include "main/MainUnit.h"
#include "main/ViewRows.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include <array>

namespace quorvel {

void TMainForm::CreateViewMenu() {
    // Made before the items, because their handlers copy this pointer when they are created.
    rows_ = new TViewRows(this, {MemoHex, MemoDec, MemoBin});
    MenuView = menuBar()->addMenu(tr("&View"));
    MenuView->setObjectName(QStringLiteral("MenuView"));
    QMenu* menu = MenuView;
    auto* group = new QActionGroup(menu);
    group->setObjectName(QStringLiteral("MenuViewRows"));
    struct TRowsItem {
        const char* name;
        QString caption;
        std::size_t perRow;
    };
    const std::array<TRowsItem, 5> items = {{
        {"MenuViewRowsRun", tr("&As the text runs"), 0},
        {"MenuViewRows8", tr("&8 values a row"), 8},
        {"MenuViewRows16", tr("1&6 values a row"), 16},
        {"MenuViewRows32", tr("&32 values a row"), 32},
        {"MenuViewRowsFit", tr("As &many as fit"), TViewRows::kFit},
    }};
    for (const TRowsItem& item : items) {
        // The handler copies the count: `item` and the array are gone once this method returns.
        QAction* action =
            AddItem(menu, QLatin1String(item.name), item.caption,
                    [rows = rows_, perRow = item.perRow] { rows->SetPerRow(perRow); });
        action->setCheckable(true);
        // The item for 0 starts checked, which agrees with the initial count in TViewRows, so no
        // SetPerRow call is needed here.
        action->setChecked(item.perRow == 0);
        // A QActionGroup is exclusive by default: checking one layout unchecks the previous one.
        group->addAction(action);
    }
    // The margins as the items stand.
    const auto margins = [rows = rows_, menu] {
        // Items are looked up by name when the handler runs, since they do not exist yet where it
        // is defined. An item that is not found counts as unchecked.
        const auto checked = [menu](const char* name) {
            const auto* action = menu->findChild<QAction*>(QLatin1String(name));
            return action != nullptr && action->isChecked();
        };
        // The second value is true for hexadecimal, hence the negation. With Offsets and decimal
        // checked and Characters unchecked, the margins are {true, false, false}.
        rows->SetMargins({checked("MenuViewOffsets"), !checked("MenuViewOffsetsDec"),
                          checked("MenuViewCharacters")});
    };
    menu->addSeparator()->setObjectName(QStringLiteral("MenuViewN1"));
    QAction* offsets = AddItem(menu, QStringLiteral("MenuViewOffsets"), tr("&Offsets"), margins);
    offsets->setCheckable(true);
    // A group of its own, so that choosing a base leaves the choice of rows alone.
    auto* bases = new QActionGroup(menu);
    bases->setObjectName(QStringLiteral("MenuViewOffsetsBase"));
    QAction* hex =
        AddItem(menu, QStringLiteral("MenuViewOffsetsHex"), tr("Offsets in &hexadecimal"), margins);
    QAction* dec =
        AddItem(menu, QStringLiteral("MenuViewOffsetsDec"), tr("Offsets in &decimal"), margins);
    for (QAction* action : {hex, dec}) {
        action->setCheckable(true);
        bases->addAction(action);
    }
    // Shows the base that the margins handler passes as long as decimal is unchecked.
    hex->setChecked(true);
    menu->addSeparator()->setObjectName(QStringLiteral("MenuViewN2"));
    QAction* characters =
        AddItem(menu, QStringLiteral("MenuViewCharacters"), tr("&Characters"), margins);
    characters->setCheckable(true);
}

} // namespace quorvel
