#include "MainUnit.h"

#include "ImportEngine.h"

namespace quorvel {

void TMainForm::MenuFileImportHexClick(QObject* /*sender*/) {
    ImportFromFile(bkHex);
}
void TMainForm::MenuFileImportDecClick(QObject* /*sender*/) {
    ImportFromFile(bkDec);
}
void TMainForm::MenuFileImportBinClick(QObject* /*sender*/) {
    ImportFromFile(bkBin);
}

void TMainForm::SetFileOpener(TFileOpener opener) {
    fileOpener_ = std::move(opener);
}

void TMainForm::ImportFromFile(TBaseKind /*kind*/) {}
void TMainForm::ImportDroppedFile(TBaseKind /*kind*/, const QString& /*fileName*/) {}
void TMainForm::ImportFile(TBaseKind /*kind*/, const QString& /*fileName*/) {}

} // namespace quorvel
