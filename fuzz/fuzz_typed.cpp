// What a user types into Go to and Find: any text, any characters. An offset that is
// read is read again the same when written back in decimal and in hex; a pattern gives
// its bytes, or an error placed within the pattern, never both and never neither.
#include "fuzz/Require.h"
#include "main/FindUnit.h"
#include "main/GotoUnit.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace quorvel;
using quorvel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<qsizetype>(size - 1);
    // As typed: UTF-8 mostly, each byte a character now and then.
    const QString typed =
        data[0] % 2 == 0 ? QString::fromUtf8(text, length) : QString::fromLatin1(text, length);

    if (const std::optional<TOffset> offset = ParseOffset(typed)) {
        const QString sign = offset->fromEnd ? QStringLiteral("-") : QString();
        for (const QString& again :
             {sign + QString::number(offset->value),
              sign + QStringLiteral("0x") + QString::number(offset->value, 16)}) {
            const std::optional<TOffset> read = ParseOffset(again);
            Require(read && read->value == offset->value && read->fromEnd == offset->fromEnd);
        }
    }

    const auto kind = static_cast<TPatternKind>((data[0] >> 1) % 4);
    const TPatternBytes pattern = PatternBytes(typed, kind);
    if (pattern.error.isEmpty()) {
        Require(pattern.errorStart == 0 && pattern.errorLength == 0);
        Require(static_cast<qsizetype>(pattern.bytes.size()) <= typed.size());
    } else {
        Require(pattern.errorStart >= 0 && pattern.errorLength >= 0 &&
                pattern.errorStart + pattern.errorLength <= typed.size());
    }
    return 0;
}
