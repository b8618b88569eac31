#include "textview/TextStore.h"

#include "engine/BigBuffer.h"

#include <algorithm>
#include <memory>
#include <new>

namespace quorvel {

namespace {

// A text of more pieces than this is let go of aside (ReleaseLater).
constexpr std::size_t kReleasedAsidePieces = std::size_t{1} << 16;

} // namespace

// ---- ITextStore ------------------------------------------------------------------------

void ITextStore::Assign(std::string&& text) {
    TPieceList pieces;
    if (!text.empty()) {
        pieces.push_back(StoredPiece(TByteBlock::Adopt(std::move(text))));
    }
    Assign(std::move(pieces));
}

std::string ITextStore::Range(std::size_t pos, std::size_t length) const {
    std::string out(length, '\0');
    Copy(pos, length, out.data());
    return out;
}

std::size_t ITextStore::LineEnd(std::size_t line) const {
    if (line + 1 >= LineCount()) {
        return Size();
    }
    std::size_t end = LineStart(line + 1) - 1; // the break's last byte
    if (At(end) == '\n' && end > LineStart(line) && At(end - 1) == '\r') {
        --end;
    }
    return end;
}

// ---- TPieceTextStore -------------------------------------------------------------------

void TPieceTextStore::ReplacePieces(std::size_t pos, std::size_t removed,
                                    const TPieceList& inserted) {
    if (removed == 0 && inserted.empty()) {
        return;
    }
    text_.Replace(pos, removed, inserted);
}

void TPieceTextStore::Assign(TPieceList pieces) {
    TPieceText text;
    text.KeepLines();
    text.Assign(std::move(pieces));
    // A text of many pieces goes on the thread that gives memory back: its nodes take
    // a while to free.
    std::shared_ptr<TPieceText> old;
    if (text_.PieceCount() > kReleasedAsidePieces) {
        try {
            old = std::make_shared<TPieceText>();
        } catch (const std::bad_alloc&) {
            // let go of here, then
        }
    }
    if (old) {
        *old = std::move(text_);
    }
    text_ = std::move(text);
    if (old) {
        ReleaseLater(std::move(old));
    }
    // The block typing went to is let go of, with the old text: what the old pieces
    // held is given back.
    added_.Release();
}

std::unique_ptr<ITextStore> MakePieceTextStore() {
    return std::make_unique<TPieceTextStore>();
}

} // namespace quorvel
