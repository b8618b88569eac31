#include "main/MainUnit.h"

#include "about/AboutUnit.h"

namespace quorvel {

// Opens a new About window each time and runs it modally. The window stays a hidden
// child of the main window after it is closed, until the next opening replaces it;
// hidden windows are never shown again, so an earlier one is destroyed then.
void TMainForm::MenuAboutClick() {
    for (TAboutForm* earlier : findChildren<TAboutForm*>(Qt::FindDirectChildrenOnly)) {
        delete earlier;
    }
    auto* aboutForm = new TAboutForm(this);
    aboutForm->ShowModal();
}

} // namespace quorvel
