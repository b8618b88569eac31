#include "engine/Conversion.h"

#include "engine/ConversionWalk.h"

namespace quorvel {

namespace {

// The whole text through the walk twice: once counting, so that each target text is
// allocated at its exact size (the window holds texts of hundreds of megabytes), and
// once writing into them.
template <TBaseKind kFrom, TBaseKind kFirst, TBaseKind kSecond>
TConversionResult ConvertWhole(std::string_view source) {
    TCountingOut count;
    TConversionWalk counting(kFrom);
    if (counting.Feed(source, count)) {
        counting.Finish(count);
    }
    TConversionResult r;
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
    r.values = count.values;
    return r;
}

} // namespace

TConversionResult ConvertHexText(std::string_view source) {
    return ConvertWhole<TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin>(source);
}

TConversionResult ConvertDecText(std::string_view source) {
    return ConvertWhole<TBaseKind::bkDec, TBaseKind::bkHex, TBaseKind::bkBin>(source);
}

TConversionResult ConvertBinText(std::string_view source) {
    return ConvertWhole<TBaseKind::bkBin, TBaseKind::bkHex, TBaseKind::bkDec>(source);
}

} // namespace quorvel
