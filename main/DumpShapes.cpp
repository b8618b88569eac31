#include "main/DumpShapes.h"

#include "formats/Readers.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorvel {

namespace {

std::unique_ptr<formats::TDumpWriter> CArrayWriter() {
    return formats::MakeCArrayWriter();
}
std::unique_ptr<formats::TDumpWriter> EscapedCWriter() {
    return formats::MakeEscapedWriter(false);
}
std::unique_ptr<formats::TDumpWriter> EscapedPythonWriter() {
    return formats::MakeEscapedWriter(true);
}

// The least lengths: a line of xxd holds 16 bytes in more than 64 characters (hexdump -C
// writes a run of equal lines as one "*": no least), a C array gives each byte "0x00, ", a base64
// line 57 bytes in 77, a record of Intel HEX or S-records 16 bytes in more than 32, od each byte in
// " 00", xxd -p in "00", xxd -b in "00000000 "; an escaped string at least one character a byte.
constexpr TDumpShape kShapes[] = {
    {"Xxd", QT_TRANSLATE_NOOP("TDumpShape", "&xxd"), QT_TRANSLATE_NOOP("TDumpShape", "xxd"),
     QT_TRANSLATE_NOOP("TDumpShape", "xxd dump (*.txt *.xxd)"), formats::MakeXxdWriter, 4, 1},
    {"Hexdump", QT_TRANSLATE_NOOP("TDumpShape", "&hexdump -C"),
     QT_TRANSLATE_NOOP("TDumpShape", "hexdump -C"),
     QT_TRANSLATE_NOOP("TDumpShape", "hexdump -C dump (*.txt *.hexdump)"),
     formats::MakeHexdumpWriter, 0, 1},
    {"CArray", QT_TRANSLATE_NOOP("TDumpShape", "&C array"),
     QT_TRANSLATE_NOOP("TDumpShape", "C array"),
     QT_TRANSLATE_NOOP("TDumpShape", "C array (*.c *.h)"), CArrayWriter, 6, 1},
    {"EscapedC", QT_TRANSLATE_NOOP("TDumpShape", "&Escaped string (C)"),
     QT_TRANSLATE_NOOP("TDumpShape", "C string"),
     QT_TRANSLATE_NOOP("TDumpShape", "Escaped string, C (*.c *.h *.txt)"), EscapedCWriter, 1, 1},
    {"EscapedPython", QT_TRANSLATE_NOOP("TDumpShape", "Escaped bytes (&Python)"),
     QT_TRANSLATE_NOOP("TDumpShape", "Python bytes"),
     QT_TRANSLATE_NOOP("TDumpShape", "Escaped bytes, Python (*.py *.txt)"), EscapedPythonWriter, 1,
     1},
    {"Base64", QT_TRANSLATE_NOOP("TDumpShape", "&Base64"),
     QT_TRANSLATE_NOOP("TDumpShape", "base64"),
     QT_TRANSLATE_NOOP("TDumpShape", "Base64 (*.b64 *.txt)"), formats::MakeBase64Writer, 4, 3},
    {"Ihex", QT_TRANSLATE_NOOP("TDumpShape", "&Intel HEX"),
     QT_TRANSLATE_NOOP("TDumpShape", "Intel HEX"),
     QT_TRANSLATE_NOOP("TDumpShape", "Intel HEX (*.hex *.ihex)"), formats::MakeIhexWriter, 2, 1},
    {"Srec", QT_TRANSLATE_NOOP("TDumpShape", "&S-records"),
     QT_TRANSLATE_NOOP("TDumpShape", "S-records"),
     QT_TRANSLATE_NOOP("TDumpShape", "S-records (*.srec *.s19 *.mot)"), formats::MakeSrecWriter, 2,
     1},
    {nullptr, nullptr, QT_TRANSLATE_NOOP("TDumpShape", "xxd -p"),
     QT_TRANSLATE_NOOP("TDumpShape", "xxd -p plain hex (*.txt *.hex)"), formats::MakeXxdPlainWriter,
     2, 1},
    {nullptr, nullptr, QT_TRANSLATE_NOOP("TDumpShape", "xxd -b"),
     QT_TRANSLATE_NOOP("TDumpShape", "xxd -b bits dump (*.txt)"), formats::MakeXxdBitsWriter, 9, 1},
    {nullptr, nullptr, QT_TRANSLATE_NOOP("TDumpShape", "od"),
     QT_TRANSLATE_NOOP("TDumpShape", "od -An -tx1 dump (*.txt *.od)"), formats::MakeOdWriter, 3, 1},
};

} // namespace

std::span<const TDumpShape> DumpShapes() {
    return kShapes;
}

std::uint64_t LeastDumpLength(const TDumpShape& shape, std::uint64_t count, std::uint64_t limit) {
    // A shape with a least length writes at least a character a byte: a count past the
    // limit still gives a length past it, and nothing overflows.
    count = std::min(count, limit + 1);
    return count / shape.bytes * shape.perBytes;
}

QString ShapeCaption(const TDumpShape& shape) {
    return QCoreApplication::translate("TDumpShape", shape.caption);
}

QString ShapeName(const TDumpShape& shape) {
    return QCoreApplication::translate("TDumpShape", shape.name);
}

QString ShapeFilter(const TDumpShape& shape) {
    return QCoreApplication::translate("TDumpShape", shape.filter);
}

} // namespace quorvel
