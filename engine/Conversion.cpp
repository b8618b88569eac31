#include "engine/Conversion.h"

#include "engine/ConversionWalk.h"

namespace quorvel {

namespace {

// The whole text through the walk twice: once counting, so that each target text is
// allocated at its exact size (the window holds texts of hundreds of megabytes), and
// once writing into them.
template <class Codec> TConversionResult ConvertWhole(std::string_view source) {
    using TFirst = TCodecOf<FirstTarget(Codec::kKind)>;
    using TSecond = TCodecOf<SecondTarget(Codec::kKind)>;
    TCountingOut count;
    TConversionWalk counting(Codec::kKind);
    if (counting.Feed(source, count)) {
        counting.Finish(count);
    }
    TConversionResult r;
    r.first.resize(count.values * TFirst::kDigits + count.separators);
    r.second.resize(count.values * TSecond::kDigits + count.separators);

    TTwoTextOut<TFirst, TSecond> out{r.first.data(), r.second.data()};
    TConversionWalk walk(Codec::kKind);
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

TConversionResult ConvertText(TBaseKind from, std::string_view source) {
    return WithCodec(from, [source](auto codec) { return ConvertWhole<decltype(codec)>(source); });
}

TConversionResult ConvertHexText(std::string_view source) {
    return ConvertText(TBaseKind::bkHex, source);
}

TConversionResult ConvertDecText(std::string_view source) {
    return ConvertText(TBaseKind::bkDec, source);
}

TConversionResult ConvertBinText(std::string_view source) {
    return ConvertText(TBaseKind::bkBin, source);
}

} // namespace quorvel
