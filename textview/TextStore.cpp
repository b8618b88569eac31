#include "textview/TextStore.h"

#include "engine/BigBuffer.h"

#include <algorithm>
#include <memory>
#include <new>

namespace quorvel {

namespace {

// An index of more lines than this is let go of aside (ReleaseLater).
constexpr std::size_t kReleasedAsideLines = std::size_t{1} << 20;

TEditContext ContextOf(const ITextStore& store, std::size_t pos, std::size_t removed) {
    auto byte = [&](std::size_t p) {
        return static_cast<int>(static_cast<unsigned char>(store.At(p)));
    };
    return {pos > 1 ? byte(pos - 2) : -1, pos > 0 ? byte(pos - 1) : -1,
            pos + removed < store.Size() ? byte(pos + removed) : -1};
}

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
    std::size_t length = 0;
    for (const TPiece& piece : inserted) {
        length += piece.length;
    }
    if (removed == 0 && length == 0) {
        return;
    }
    // Everything that can fail comes first: the line index's change is worked out
    // before the text changes, and made after it without failing.
    TLineIndex::TChange change =
        lines_.Prepare(pos, removed, inserted, length, ContextOf(*this, pos, removed));
    text_.Replace(pos, removed, inserted);
    lines_.Apply(std::move(change));
}

void TPieceTextStore::Assign(TPieceList pieces) {
    TPieceText text;
    text.Assign(std::move(pieces));
    TLineIndex lines;
    lines.Build(text);
    // The index of many lines goes on the thread that gives memory back: its blocks,
    // some made by the threads that built it, take a while to free.
    std::shared_ptr<TLineIndex> old;
    if (lines_.LineCount() > kReleasedAsideLines) {
        try {
            old = std::make_shared<TLineIndex>();
        } catch (const std::bad_alloc&) {
            // let go of here, then
        }
    }
    text_ = std::move(text);
    if (old) {
        *old = std::move(lines_);
    }
    lines_ = std::move(lines);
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
