/*
 * Looks up the texts that differ by base in a constant table with one row a base, and translates
 * them at each call. The table holds plain source literals, so each lookup hands its literal to
 * tr() of the class in whose context it was marked. The two functions for a stopped conversion
 * first set apart a value above 255, whose text does not depend on the base.
 */
#include "main/BaseTexts.h"

#include "main/CaretStatus.h"
#include "main/Importer.h"
#include "main/MainUnit.h"

#include <array>
#include <cstddef>

namespace quorvel {

namespace {

// The window's texts of one base, as the source texts of their translations: each in
// the context of the class that shows it.
struct TBaseTexts {
    TBaseKind kind;
    const char* name;        // TMainForm
    const char* converting;  // TMainForm
    const char* finished;    // TMainForm
    const char* unfinished;  // TMainForm
    const char* importTitle; // TImporter
    const char* invalid;     // TMainForm: the message for a character that is no digit
    const char* notADigit;   // TCaretStatus: "%1" the character
};

// QT_TRANSLATE_NOOP leaves the literal as it is and marks it for lupdate under the context named.
// That context has to match the class whose tr() gets the text later: under another one the
// translation is not found and the English source text is shown.
#define QUORVEL_MAIN(text) QT_TRANSLATE_NOOP("quorvel::TMainForm", text)
#define QUORVEL_IMPORT(text) QT_TRANSLATE_NOOP("TImporter", text)
#define QUORVEL_CARET(text) QT_TRANSLATE_NOOP("quorvel::TCaretStatus", text)

// One row a base, in the order of TBaseKind.
constexpr std::array<TBaseTexts, kAllBases.size()> kTexts = {{
    {TBaseKind::bkHex, QUORVEL_MAIN("Hex"), QUORVEL_MAIN("Converting from Hex to Dec and Bin..."),
     QUORVEL_MAIN("Finished conversion from Hex to Dec and Bin"),
     QUORVEL_MAIN("Conversion from Hex to Dec and Bin did not finish"),
     QUORVEL_IMPORT("Select Hex file to import"),
     QUORVEL_MAIN("Invalid character in the Hex string.\rOnly the characters '0'..'9', 'A', 'B', "
                  "'C', 'D', 'E', 'F', space and enter are accepted."),
     QUORVEL_CARET("%1 is not a Hex digit")},
    {TBaseKind::bkDec, QUORVEL_MAIN("Dec"), QUORVEL_MAIN("Converting from Dec to Hex and Bin..."),
     QUORVEL_MAIN("Finished conversion from Dec to Hex and Bin"),
     QUORVEL_MAIN("Conversion from Dec to Hex and Bin did not finish"),
     QUORVEL_IMPORT("Select Dec file to import"),
     QUORVEL_MAIN("Invalid character in the decimal string.\rOnly the characters '0'..'9', space "
                  "and enter are accepted."),
     QUORVEL_CARET("%1 is not a decimal digit")},
    {TBaseKind::bkBin, QUORVEL_MAIN("Bin"), QUORVEL_MAIN("Converting from Bin to Hex and Dec..."),
     QUORVEL_MAIN("Finished conversion from Bin to Hex and Dec"),
     QUORVEL_MAIN("Conversion from Bin to Hex and Dec did not finish"),
     QUORVEL_IMPORT("Select Bin file to import"),
     QUORVEL_MAIN("Invalid character in the binary string.\rOnly the characters '0', '1', space "
                  "and enter are accepted."),
     QUORVEL_CARET("%1 is not a binary digit")},
}};

#undef QUORVEL_MAIN
#undef QUORVEL_IMPORT
#undef QUORVEL_CARET

// Runs at compile time, in the static_assert below. With the Dec and Bin rows swapped it returns
// false at i = 1, so the build fails instead of one base showing the texts of another.
constexpr bool InOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        if (kTexts[i].kind != kAllBases[i]) {
            return false;
        }
    }
    return true;
}
static_assert(InOrder(), "a row for each base, in the order of TBaseKind");

// The enumerator's value is the row's index and is not checked, so `kind` must be one of the bases
// in the table.
const TBaseTexts& TextsOf(TBaseKind kind) {
    return kTexts[static_cast<std::size_t>(kind)];
}

} // namespace

// Translated when called, not when the table is built, so the result follows the translators
// installed at that moment.
QString BaseName(TBaseKind kind) {
    return TMainForm::tr(TextsOf(kind).name);
}

QString ConvertingStatus(TBaseKind kind) {
    return TMainForm::tr(TextsOf(kind).converting);
}

QString FinishedStatus(TBaseKind kind) {
    return TMainForm::tr(TextsOf(kind).finished);
}

QString UnfinishedStatus(TBaseKind kind) {
    return TMainForm::tr(TextsOf(kind).unfinished);
}

QString ImportTitle(TBaseKind kind) {
    return TImporter::tr(TextsOf(kind).importTitle);
}

QString StopText(TBaseKind kind, TConversionStop stop) {
    // Every other stop falls through to the bad character message, Completed too, so a caller
    // rules that one out first.
    if (stop == TConversionStop::ValueAbove255) {
        return TMainForm::tr("A decimal value cannot exceed 255!");
    }
    return TMainForm::tr(TextsOf(kind).invalid);
}

QString StopReason(TBaseKind kind, TConversionStop stop, const QString& found) {
    if (stop == TConversionStop::ValueAbove255) {
        return TCaretStatus::tr("%1 is not a byte").arg(found);
    }
    // The sentence is translated with "%1" still in it and `found` is put in afterwards, so a
    // translation may place the character anywhere.
    return TCaretStatus::tr(TextsOf(kind).notADigit).arg(found);
}

} // namespace quorvel
