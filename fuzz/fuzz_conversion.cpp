// The conversions of a text held as pieces against the whole-text conversion of the
// same characters: the input is made into a text of stored runs and of dumps of its own
// bytes cut anywhere, in any base, converted with any threshold for stretches made
// lazily; both targets, the stop, its place and the count of values must agree.
#include "engine/BaseInfo.h"
#include "engine/Conversion.h"
#include "engine/PieceConversion.h"
#include "engine/TextPieces.h"
#include "fuzz/Require.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quorvel;
using quorvel::fuzz::Require;

namespace {

constexpr TBaseKind kBases[] = {TBaseKind::bkHex, TBaseKind::bkDec, TBaseKind::bkBin};

// Reads the input from the front: a byte, or 0 at the end.
struct TReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    unsigned Byte() { return at < size ? data[at++] : 0U; }
    std::string Run(std::size_t n) {
        n = std::min(n, size - at);
        std::string run(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return run;
    }
};

TConversionResult WholeConversion(TBaseKind from, const std::string& whole) {
    return from == TBaseKind::bkHex   ? ConvertHexText(whole)
           : from == TBaseKind::bkDec ? ConvertDecText(whole)
                                      : ConvertBinText(whole);
}

std::string Joined(const TPieceList& pieces) {
    TPieceText text;
    text.Assign(pieces);
    return text.Range(0, text.Size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReader in{data, size};
    const TBaseKind from = kBases[in.Byte() % 3];
    const unsigned lazyChoice = in.Byte() % 4;
    const std::size_t lazy = lazyChoice == 0 ? kLazyStretch : std::size_t{1} << (lazyChoice * 3);
    TPieceList pieces;
    while (in.More() && pieces.size() < 64) {
        const unsigned control = in.Byte();
        if (control % 4 == 0) {
            // A dump of the next bytes, in the source's base mostly, cut anywhere.
            const auto block = TByteBlock::Adopt(in.Run(1 + in.Byte() % 48));
            const TBaseKind base = (control >> 2) % 4 == 0 ? kBases[(control >> 4) % 3] : from;
            const std::size_t length = DumpLength(block->Size(), base);
            if (length == 0) {
                continue;
            }
            const std::size_t a = in.Byte() % length;
            const std::size_t b = a + 1 + in.Byte() % (length - a);
            pieces.push_back({block, a, b - a, TPieceKind::Dump, base});
        } else {
            std::string run = in.Run(1 + (control >> 2) % 24);
            if (!run.empty()) {
                pieces.push_back(StoredPiece(TByteBlock::Adopt(std::move(run))));
            }
        }
    }
    TPieceText text;
    text.Assign(pieces);
    const std::string whole = text.Range(0, text.Size());
    const TConversionResult expected = WholeConversion(from, whole);
    const TPieceConversion got = ConvertToPieces(from, text, {}, lazy);
    Require(!got.cancelled);
    Require(got.stop == expected.stop);
    Require(got.errorStart == expected.errorStart);
    Require(got.errorLength == expected.errorLength);
    Require(got.values == expected.values);
    Require(Joined(got.first) == expected.first);
    Require(Joined(got.second) == expected.second);
    return 0;
}
