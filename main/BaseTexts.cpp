#include "main/BaseTexts.h"

#include <QCoreApplication>

namespace quorvel {

QString BaseName(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return QCoreApplication::translate("TMainForm", "Hex");
    case TBaseKind::bkDec:
        return QCoreApplication::translate("TMainForm", "Dec");
    case TBaseKind::bkBin:
        break;
    }
    return QCoreApplication::translate("TMainForm", "Bin");
}

QString ConvertingStatus(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return QCoreApplication::translate("TMainForm", "Converting from Hex to Dec and Bin...");
    case TBaseKind::bkDec:
        return QCoreApplication::translate("TMainForm", "Converting from Dec to Hex and Bin...");
    case TBaseKind::bkBin:
        break;
    }
    return QCoreApplication::translate("TMainForm", "Converting from Bin to Hex and Dec...");
}

QString FinishedStatus(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return QCoreApplication::translate("TMainForm",
                                           "Finished conversion from Hex to Dec and Bin");
    case TBaseKind::bkDec:
        return QCoreApplication::translate("TMainForm",
                                           "Finished conversion from Dec to Hex and Bin");
    case TBaseKind::bkBin:
        break;
    }
    return QCoreApplication::translate("TMainForm", "Finished conversion from Bin to Hex and Dec");
}

QString ImportTitle(TBaseKind kind) {
    switch (kind) {
    case TBaseKind::bkHex:
        return QCoreApplication::translate("TImporter", "Select Hex file to import");
    case TBaseKind::bkDec:
        return QCoreApplication::translate("TImporter", "Select Dec file to import");
    case TBaseKind::bkBin:
        break;
    }
    return QCoreApplication::translate("TImporter", "Select Bin file to import");
}

QString StopText(TBaseKind kind, TConversionStop stop) {
    if (stop == TConversionStop::ValueAbove255) {
        return QCoreApplication::translate("TMainForm", "A decimal value cannot exceed 255!");
    }
    switch (kind) {
    case TBaseKind::bkHex:
        return QCoreApplication::translate(
            "TMainForm", "Invalid character in the Hex string.\rOnly the characters '0'..'9', "
                         "'A', 'B', 'C', 'D', 'E', 'F', space and enter are accepted.");
    case TBaseKind::bkDec:
        return QCoreApplication::translate(
            "TMainForm", "Invalid character in the decimal string.\rOnly the characters "
                         "'0'..'9', space and enter are accepted.");
    case TBaseKind::bkBin:
        break;
    }
    return QCoreApplication::translate("TMainForm",
                                       "Invalid character in the binary string.\rOnly the "
                                       "characters '0', '1', space and enter are accepted.");
}

} // namespace quorvel
