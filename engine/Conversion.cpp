#include "Conversion.h"

#include "ConversionWalk.h"

namespace quorvel {

TDigitTables::TDigitTables() {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (std::size_t v = 0; v < 256; ++v) {
        hex[v] = {kHexDigits[v >> 4], kHexDigits[v & 0xF]};
        dec[v] = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                  static_cast<char>('0' + v % 10), ' '};
        for (std::size_t b = 0; b < 8; ++b) {
            bin[v][b] = ((v >> (7 - b)) & 1U) != 0 ? '1' : '0';
        }
        hexDigit[v] = -1;
    }
    for (int d = 0; d < 10; ++d) {
        hexDigit[static_cast<std::size_t>('0' + d)] = static_cast<signed char>(d);
    }
    for (int d = 0; d < 6; ++d) {
        hexDigit[static_cast<std::size_t>('A' + d)] = static_cast<signed char>(10 + d);
        hexDigit[static_cast<std::size_t>('a' + d)] = static_cast<signed char>(10 + d);
    }
}

const TDigitTables& DigitTables() {
    static const TDigitTables tables;
    return tables;
}

namespace {

// The whole text through the walk twice: once counting, so that each target text is
// allocated at its exact size (the window holds texts of hundreds of megabytes), and
// once writing into them.
template <TBaseKind kFrom, TBaseKind kFirst, TBaseKind kSecond>
ConversionResult ConvertWhole(std::string_view source) {
    TCountingOut count;
    TConversionWalk counting(kFrom);
    if (counting.Feed(source, count)) {
        counting.Finish(count);
    }
    ConversionResult r;
    r.first.resize(count.values * DigitCount(kFirst) + count.separators);
    r.second.resize(count.values * DigitCount(kSecond) + count.separators);

    TTwoTextOut<kFirst, kSecond> out{r.first.data(), r.second.data()};
    TConversionWalk walk(kFrom);
    if (walk.Feed(source, out)) {
        walk.Finish(out);
    }
    r.stop = walk.Stop();
    r.errorStart = static_cast<std::size_t>(walk.ErrorStart());
    r.errorLength = static_cast<std::size_t>(walk.ErrorLength());
    return r;
}

} // namespace

ConversionResult ConvertHexText(std::string_view source) {
    return ConvertWhole<TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin>(source);
}

ConversionResult ConvertDecText(std::string_view source) {
    return ConvertWhole<TBaseKind::bkDec, TBaseKind::bkHex, TBaseKind::bkBin>(source);
}

ConversionResult ConvertBinText(std::string_view source) {
    return ConvertWhole<TBaseKind::bkBin, TBaseKind::bkHex, TBaseKind::bkDec>(source);
}

} // namespace quorvel
