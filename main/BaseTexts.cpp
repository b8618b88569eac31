#include "main/BaseTexts.h"

#include "main/CaretStatus.h"
#include "main/Importer.h"
#include "main/MainUnit.h"

namespace quorvel {

QString BaseName(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return TMainForm::tr("Hex");
    case TBaseKind::bkDec:
        return TMainForm::tr("Dec");
    case TBaseKind::bkBin:
        break;
    }
    return TMainForm::tr("Bin");
}

QString ConvertingStatus(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return TMainForm::tr("Converting from Hex to Dec and Bin...");
    case TBaseKind::bkDec:
        return TMainForm::tr("Converting from Dec to Hex and Bin...");
    case TBaseKind::bkBin:
        break;
    }
    return TMainForm::tr("Converting from Bin to Hex and Dec...");
}

QString FinishedStatus(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return TMainForm::tr("Finished conversion from Hex to Dec and Bin");
    case TBaseKind::bkDec:
        return TMainForm::tr("Finished conversion from Dec to Hex and Bin");
    case TBaseKind::bkBin:
        break;
    }
    return TMainForm::tr("Finished conversion from Bin to Hex and Dec");
}

QString UnfinishedStatus(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return TMainForm::tr("Conversion from Hex to Dec and Bin did not finish");
    case TBaseKind::bkDec:
        return TMainForm::tr("Conversion from Dec to Hex and Bin did not finish");
    case TBaseKind::bkBin:
        break;
    }
    return TMainForm::tr("Conversion from Bin to Hex and Dec did not finish");
}

QString ImportTitle(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return TImporter::tr("Select Hex file to import");
    case TBaseKind::bkDec:
        return TImporter::tr("Select Dec file to import");
    case TBaseKind::bkBin:
        break;
    }
    return TImporter::tr("Select Bin file to import");
}

QString StopText(TBaseKind kind, TConversionStop stop) {
    if (stop == TConversionStop::ValueAbove255) {
        return TMainForm::tr("A decimal value cannot exceed 255!");
    }
    switch (kind) {
    case TBaseKind::bkHex:
        return TMainForm::tr("Invalid character in the Hex string.\rOnly the characters '0'..'9', "
                             "'A', 'B', 'C', 'D', 'E', 'F', space and enter are accepted.");
    case TBaseKind::bkDec:
        return TMainForm::tr("Invalid character in the decimal string.\rOnly the characters "
                             "'0'..'9', space and enter are accepted.");
    case TBaseKind::bkBin:
        break;
    }
    return TMainForm::tr("Invalid character in the binary string.\rOnly the "
                         "characters '0', '1', space and enter are accepted.");
}

QString StopReason(TBaseKind kind, TConversionStop stop, const QString& found) {
    if (stop == TConversionStop::ValueAbove255) {
        return TCaretStatus::tr("%1 is not a byte").arg(found);
    }
    switch (kind) {
    case TBaseKind::bkHex:
        return TCaretStatus::tr("%1 is not a Hex digit").arg(found);
    case TBaseKind::bkDec:
        return TCaretStatus::tr("%1 is not a decimal digit").arg(found);
    case TBaseKind::bkBin:
        break;
    }
    return TCaretStatus::tr("%1 is not a binary digit").arg(found);
}

} // namespace quorvel
