// The window's texts that differ between the bases: names, status texts, the import
// dialog's title and the messages of a stopped conversion. One row of literals a base
// (BaseTexts.cpp), translated like every other text of the window.
#pragma once

#include "engine/BaseKind.h"
#include "engine/Conversion.h"

#include <QString>

namespace quorvel {

// "Hex", "Dec", "Bin": in the File menu and in the import's texts.
QString BaseName(TBaseKind kind);

// "Converting from Hex to Dec and Bin...", while a conversion runs.
QString ConvertingStatus(TBaseKind kind);

// "Finished conversion from Hex to Dec and Bin", once it has ended.
QString FinishedStatus(TBaseKind kind);

// "Conversion from Hex to Dec and Bin did not finish", when it ended in a failure.
QString UnfinishedStatus(TBaseKind kind);

// "Select Hex file to import", the import dialog's title.
QString ImportTitle(TBaseKind kind);

// The error dialog's message for a conversion from `kind` that stopped at `stop` (a
// stop other than Completed); "\r" is a line break. The same texts as the engine's
// StopMessage, which the command line prints; a test holds the two together.
QString StopText(TBaseKind kind, TConversionStop stop);

// What was wrong where a conversion from `kind` stopped, told by the caret field:
// "G is not a Hex digit" for a bad character `found` (as the field shows it), "256 is
// not a byte" for the digits `found` of a decimal value above 255.
QString StopReason(TBaseKind kind, TConversionStop stop, const QString& found);

} // namespace quorvel
