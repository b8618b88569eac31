#include "MainUnit.h"

namespace quorvel {

void TMainForm::MenuAboutClick(QObject* /*sender*/) {}

} // namespace quorvel
