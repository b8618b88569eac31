#include "engine/PieceConversion.h"

#include "engine/ConversionWalk.h"

namespace quorvel {

namespace {

// Walks all of `source` through `walk` into `out`.
template <class Out> void WalkAll(TConversionWalk& walk, const TPieceText& source, Out& out) {
    auto feed = [&](std::string_view run) { return walk.Feed(run, out); };
    if (source.ForEachSpan(0, source.Size(), feed)) {
        walk.Finish(out);
    }
}

// Once counting, so that each target text is allocated at its exact size, and once
// writing into them.
template <TBaseKind kFrom, TBaseKind kFirst, TBaseKind kSecond>
TConversionResult Convert(const TPieceText& source) {
    TCountingOut count;
    TConversionWalk counting(kFrom);
    WalkAll(counting, source, count);
    TConversionResult r;
    r.first.resize(count.values * DigitCount(kFirst) + count.separators);
    r.second.resize(count.values * DigitCount(kSecond) + count.separators);

    TTwoTextOut<kFirst, kSecond> out{r.first.data(), r.second.data()};
    TConversionWalk walk(kFrom);
    WalkAll(walk, source, out);
    r.stop = walk.Stop();
    r.errorStart = static_cast<std::size_t>(walk.ErrorStart());
    r.errorLength = static_cast<std::size_t>(walk.ErrorLength());
    r.values = count.values;
    return r;
}

} // namespace

TConversionResult ConvertPieces(TBaseKind from, const TPieceText& source) {
    switch (from) {
    case TBaseKind::bkHex:
        return Convert<TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin>(source);
    case TBaseKind::bkDec:
        return Convert<TBaseKind::bkDec, TBaseKind::bkHex, TBaseKind::bkBin>(source);
    case TBaseKind::bkBin:
        break;
    }
    return Convert<TBaseKind::bkBin, TBaseKind::bkHex, TBaseKind::bkDec>(source);
}

} // namespace quorvel
