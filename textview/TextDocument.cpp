/*
 * Keeps a text as one byte per character in a store of pieces, with a list sorted by position for
 * the characters that a byte cannot hold and running counts of those beyond U+FFFF. An edit, an
 * undo, a redo or a new text goes through Change, which warns the observers, runs the change and
 * then tells them in two rounds. Edits are recorded as steps that Apply moves between the undo and
 * the redo stacks, swapping the removed and the inserted text. Inside a change, what can fail is
 * meant to run before the store is touched, so the text, the wide list and the history stay in
 * step.
 */
#include "textview/TextDocument.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unordered_set>

namespace quorvel {

namespace {

// Finds the first wide character at or after `pos` by binary search, so the list must stay sorted
// by position. A template, so that it gives iterators to change or to read.
template <typename Wides> auto LowerBound(Wides& wides, std::size_t pos) {
    return std::lower_bound(wides.begin(), wides.end(), pos,
                            [](const TWideChar& w, std::size_t p) { return w.pos < p; });
}

// Makes room for `more` elements, growing by half at least.
template <typename T> void Reserve(std::vector<T>& v, std::size_t more) {
    // With 100 elements in a full vector and 1 more asked for, room is made for 154. Reserving
    // just what is needed could reallocate at each keystroke. Callers rely on the room so that a
    // later push_back cannot fail.
    if (v.capacity() - v.size() < more) {
        v.reserve(v.size() + std::max(more, v.size() / 2 + 4));
    }
}

} // namespace

// `astralUpTo_` has one entry more than `wides_`, starting with 0, so a lookup past the last wide
// character still finds a count.
TTextDocument::TTextDocument(std::unique_ptr<ITextStore> store)
    : store_(std::move(store)), astralUpTo_{0} {}

void TTextDocument::SetText(std::string&& text) {
    TPieceList pieces;
    if (!text.empty()) {
        pieces.push_back(StoredPiece(TByteBlock::Adopt(std::move(text))));
    }
    SetPieces(std::move(pieces));
}

// Only the address is kept, so an observer must be removed before it is destroyed.
void TTextDocument::AddObserver(ITextObserver& observer) const {
    observers_.push_back(&observer);
}

void TTextDocument::RemoveObserver(ITextObserver& observer) const {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
}

template <class Make> void TTextDocument::Change(const TTextChange& change, Make&& make) {
    // An observer may add or remove observers while it is told: counted each time.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        observers_[i]->TextChanging(change); // throws with nothing changed
    }
    std::forward<Make>(make)(); // throws with nothing changed
    std::exception_ptr failure;
    // All observers hear TextChanged before the first hears ChangeDone. Running out of memory in
    // one does not keep the others from hearing of a change that has already happened; the first
    // such failure is kept for the end.
    for (auto tell : {&ITextObserver::TextChanged, &ITextObserver::ChangeDone}) {
        for (std::size_t i = 0; i < observers_.size(); ++i) {
            try {
                (observers_[i]->*tell)(change);
            } catch (const std::bad_alloc&) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
    }
    // The text has changed by now, so a failure thrown from here does not mean that the edit was
    // refused, unlike one thrown by the steps above.
    if (failure) {
        if (!lateFailure_) {
            std::rethrow_exception(failure);
        }
        lateFailure_(failure);
    }
}

// The lengths are added up first because the observers need the new size before the pieces are
// moved into the store.
void TTextDocument::SetPieces(TPieceList pieces) {
    std::size_t added = 0;
    for (const TPiece& piece : pieces) {
        added += piece.length;
    }
    Change({0, Size(), added, true}, [&] {
        store_->Assign(std::move(pieces));
        // The history goes with the old text: its pieces hold the old blocks.
        ClearHistory();
        wides_.clear();
        wides_.shrink_to_fit();
        // Entry 0 stays, as the count before any wide character.
        astralUpTo_.resize(1);
        astralUpTo_.shrink_to_fit();
    });
}

void TTextDocument::ClearHistory() {
    undo_.clear();
    undo_.shrink_to_fit();
    redo_.clear();
    redo_.shrink_to_fit();
}

std::size_t TTextDocument::MemoryBytes() const {
    std::size_t total = store_->MemoryBytes() + wides_.capacity() * sizeof(TWideChar) +
                        astralUpTo_.capacity() * sizeof(std::size_t);
    // A block can be shared by many pieces, so each is counted once. The blocks of the current
    // text are entered without adding their size; the history then adds just the blocks that the
    // text no longer uses.
    std::unordered_set<const TByteBlock*> seen;
    for (const TPiece& piece : store_->Text().AllPieces()) {
        seen.insert(piece.block.get());
    }
    for (const std::vector<TStep>* steps : {&undo_, &redo_}) {
        total += steps->capacity() * sizeof(TStep);
        for (const TStep& step : *steps) {
            for (const TKept* kept : {&step.removed, &step.inserted}) {
                total += kept->pieces.capacity() * sizeof(TPiece) +
                         kept->wides.capacity() * sizeof(TWideChar);
                for (const TPiece& piece : kept->pieces) {
                    if (seen.insert(piece.block.get()).second) {
                        total += piece.block->Capacity();
                    }
                }
            }
        }
    }
    return total;
}

// The index is the number of wide characters before `pos`. With U+20AC at 3 and U+1F600 at 7 the
// counts are 0, 0, 1: position 7 reads entry 1 and gives 0, position 8 reads entry 2 and gives 1.
std::size_t TTextDocument::AstralBefore(std::size_t pos) const {
    return astralUpTo_[static_cast<std::size_t>(LowerBound(wides_, pos) - wides_.begin())];
}

char32_t TTextDocument::CharAt(std::size_t pos) const {
    const char c = store_->At(pos);
    // The byte alone does not prove a wide character, since the text may hold the same byte as a
    // plain one; an entry at exactly `pos` decides. Testing the byte first spares the search for
    // other characters.
    if (c == kWideByte && !wides_.empty()) {
        const auto it = LowerBound(wides_, pos);
        if (it != wides_.end() && it->pos == pos) {
            return it->code;
        }
    }
    // Through unsigned char, so that byte 0xE9 gives 233 and not a sign-extended value.
    return static_cast<unsigned char>(c);
}

// The positions stay those of the document; Chars and Keep make them relative to their start.
std::vector<TWideChar> TTextDocument::WidesIn(std::size_t from, std::size_t to) const {
    return {LowerBound(wides_, from), LowerBound(wides_, to)};
}

namespace {

// Characters are taken in blocks of this many: a block of plain characters (up to 255,
// no CR or LF) is tested and narrowed eight at a time.
constexpr std::size_t kFromUserBlock = 64;

// Whether the block at `data` holds a character beyond 255, a CR or an LF.
bool SpecialInBlock(const char16_t* data) {
#if defined(__SSE2__)
    // A set bit in the upper half of a unit means a value beyond 255. The whole block is read
    // whatever it holds, so the caller must have 64 units at `data`.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    __m128i special = _mm_setzero_si128();
    for (std::size_t k = 0; k < kFromUserBlock; k += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        special = _mm_or_si128(special, _mm_and_si128(v, high));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(v, cr));
        special = _mm_or_si128(special, _mm_cmpeq_epi16(v, lf));
    }
    // `special` is zero throughout when nothing was found; then all 16 bytes compare equal and the
    // mask is 0xFFFF.
    return _mm_movemask_epi8(_mm_cmpeq_epi8(special, _mm_setzero_si128())) != 0xFFFF;
#else
    for (std::size_t k = 0; k < kFromUserBlock; ++k) {
        if (data[k] > 255 || data[k] == '\r' || data[k] == '\n') {
            return true;
        }
    }
    return false;
#endif
}

// Narrows a block of plain characters to bytes at `out`.
void NarrowBlock(const char16_t* data, char* out) {
#if defined(__SSE2__)
    // The packing saturates, turning 0x20AC into 255, so a block must have passed SpecialInBlock
    // first.
    for (std::size_t k = 0; k < kFromUserBlock; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + k + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(a, b));
    }
#else
    for (std::size_t k = 0; k < kFromUserBlock; ++k) {
        out[k] = static_cast<char>(data[k]);
    }
#endif
}

} // namespace

TEditText TTextDocument::FromUser(QStringView text) {
    const char16_t* const data = text.utf16();
    const std::size_t n = static_cast<std::size_t>(text.size());
    // Each lone CR or LF becomes CR LF, one byte more.
    std::size_t loneBreaks = 0;
    // The first pass only counts, so that the bytes are allocated once. Full plain blocks hold no
    // break and are skipped; a shorter last block is looked at one unit at a time.
    for (std::size_t at = 0; at < n; at += kFromUserBlock) {
        const std::size_t end = std::min(n, at + kFromUserBlock);
        if (end - at == kFromUserBlock && !SpecialInBlock(data + at)) {
            continue;
        }
        for (std::size_t i = at; i < end; ++i) {
            const char16_t c = data[i];
            // The neighbours are read across block edges, so a CR at 63 with its LF at 64 counts
            // as a pair and adds nothing. LF followed by CR is two lone breaks and adds two.
            loneBreaks +=
                static_cast<std::size_t>((c == '\n' && (i == 0 || data[i - 1] != '\r')) ||
                                         (c == '\r' && (i + 1 == n || data[i + 1] != '\n')));
        }
    }
    TEditText piece;
    piece.bytes.ResizeForOverwrite(n + loneBreaks);
    char* const begin = piece.bytes.data();
    char* out = begin;
    std::size_t i = 0;
    while (i < n) {
        // Blocks start wherever `i` stands, not at multiples of 64: after a wide character at 10,
        // the units 11 to 74 are tried next.
        if (i + kFromUserBlock <= n && !SpecialInBlock(data + i)) {
            NarrowBlock(data + i, out);
            out += kFromUserBlock;
            i += kFromUserBlock;
            continue;
        }
        const char16_t c = data[i];
        if (c == '\r' || c == '\n') {
            i += c == '\r' && i + 1 < n && data[i + 1] == '\n' ? 2 : 1;
            *out++ = '\r';
            *out++ = '\n';
        } else if (c < 256) {
            *out++ = static_cast<char>(c);
            ++i;
        } else {
            char32_t code = c;
            // A pair becomes one character at one position: D83D DE00 gives 1F600. A surrogate
            // without its partner is kept as a wide character with its own value.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
                code = QChar::surrogateToUcs4(c, data[i + 1]);
                ++i;
            }
            ++i;
            // The position counts bytes written, not units read, as breaks may have grown and
            // pairs shrunk before it: for "a", LF, U+20AC it is 3.
            piece.wides.push_back({static_cast<std::size_t>(out - begin), code});
            *out++ = kWideByte;
        }
    }
    piece.bytes.resize(static_cast<std::size_t>(out - begin)); // a surrogate pair took two
    return piece;
}

TEditText TTextDocument::Chars(std::size_t pos, std::size_t length) const {
    TEditText piece{TBytes(), WidesIn(pos, pos + length)};
    piece.bytes.ResizeForOverwrite(length);
    store_->Copy(pos, length, piece.bytes.data());
    for (TWideChar& w : piece.wides) {
        w.pos -= pos;
    }
    return piece;
}

QString TTextDocument::Shown(std::size_t pos, std::size_t length) const {
    const TEditText piece = Chars(pos, length);
    QString out;
    out.reserve(static_cast<qsizetype>(length));
    // The wide characters are in order, so one iterator moving along with `i` replaces a search
    // for each character.
    auto wide = piece.wides.begin();
    for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
        const char c = piece.bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < piece.bytes.size() && piece.bytes[i + 1] == '\n') {
                ++i;
            }
            out.append(QLatin1Char('\n'));
        } else if (wide != piece.wides.end() && wide->pos == i) {
            const char32_t code = wide->code;
            out.append(QString::fromUcs4(&code, 1));
            ++wide;
        } else {
            out.append(QLatin1Char(c));
        }
    }
    return out;
}

// Looks forward only: at the LF of a CR LF it gives 1. Snap and PrevChar therefore ask about the
// position before to find a pair.
std::size_t TTextDocument::BreakLength(std::size_t pos) const {
    if (pos >= Size()) {
        return 0;
    }
    const char c = store_->At(pos);
    if (c == '\r') {
        return pos + 1 < Size() && store_->At(pos + 1) == '\n' ? 2 : 1;
    }
    return c == '\n' ? 1 : 0;
}

std::size_t TTextDocument::NextChar(std::size_t pos) const {
    if (pos >= Size()) {
        return Size();
    }
    return pos + std::max<std::size_t>(1, BreakLength(pos));
}

// In "a", CR, LF, "b", position 2 lies inside the break and becomes 1; the others stay.
std::size_t TTextDocument::Snap(std::size_t pos) const {
    pos = std::min(pos, Size());
    if (pos > 0 && BreakLength(pos - 1) == 2) {
        return pos - 1;
    }
    return pos;
}

std::size_t TTextDocument::PrevChar(std::size_t pos) const {
    if (pos == 0) {
        return 0;
    }
    // In "a", CR, LF, "b", going back from 3 gives 1, so the caret never stops between CR and LF.
    if (pos >= 2 && BreakLength(pos - 2) == 2) {
        return pos - 2;
    }
    return pos - 1;
}

// Keeps pieces, which hold on to their blocks, with the wide positions counted from the start of
// the range, as ReplaceWides expects them when the text is put back.
TTextDocument::TKept TTextDocument::Keep(std::size_t pos, std::size_t length) const {
    TKept kept{store_->Pieces(pos, length), length, WidesIn(pos, pos + length)};
    for (TWideChar& w : kept.wides) {
        w.pos -= pos;
    }
    return kept;
}

// Must come before ReplaceWides, which is noexcept: an allocation failing there would end the
// program.
void TTextDocument::ReserveWides(std::size_t added) {
    Reserve(wides_, added);
    astralUpTo_.reserve(wides_.capacity() + 1);
}

void TTextDocument::ReplaceWides(std::size_t pos, std::size_t length, std::size_t added,
                                 const std::vector<TWideChar>& wides) noexcept {
    const auto first = LowerBound(wides_, pos);
    const auto last = LowerBound(wides_, pos + length);
    // With 2 characters at 4 replaced by 5, a wide character at 9 moves to 12. Taking `length` off
    // first cannot go below zero, as these lie at or after `pos + length`.
    for (auto it = last; it != wides_.end(); ++it) {
        it->pos = it->pos - length + added;
    }
    if (first == last && wides.empty()) {
        return; // the order and the kinds of the wide characters stay
    }
    const auto at = wides_.erase(first, last);
    const auto inserted = wides_.insert(at, wides.begin(), wides.end());
    for (auto it = inserted; it != inserted + static_cast<std::ptrdiff_t>(wides.size()); ++it) {
        it->pos += pos;
    }
    astralUpTo_.resize(wides_.size() + 1);
    for (std::size_t i = 0; i < wides_.size(); ++i) {
        astralUpTo_[i + 1] = astralUpTo_[i] + (wides_[i].code > 0xFFFF ? 1U : 0U);
    }
}

void TTextDocument::Edit(std::size_t pos, std::size_t length, TEditText piece, TEditKind kind) {
    // The change is built with the size of the piece before the lambda moves the piece away.
    Change({pos, length, piece.bytes.size()},
           [&] { EditText(pos, length, std::move(piece), kind); });
}

void TTextDocument::EditText(std::size_t pos, std::size_t length, TEditText piece, TEditKind kind) {
    if (length == 0 && piece.bytes.empty()) {
        return;
    }
    TStep* joined = nullptr; // the step that typing right after typing goes into
    if (kind == TEditKind::Typing && length == 0 && !undo_.empty()) {
        TStep& last = undo_.back();
        // After "ab" typed at 10, a "c" typed at 12 joins the step, and one undo takes out all
        // three. Typing elsewhere or over a selection starts a new step.
        if (last.kind == TEditKind::Typing && last.pos + last.inserted.length == pos) {
            joined = &last;
        }
    }
    // Everything that can fail comes first, so that a failure leaves the document and
    // its history as they were.
    TStep step;
    // The old text must be kept before it is replaced. When joining, `undo_` is not grown, so
    // `joined` stays valid.
    if (joined == nullptr) {
        step.pos = pos;
        step.removed = Keep(pos, length);
        step.kind = kind;
        Reserve(undo_, 1);
    }
    const std::size_t added = piece.bytes.size();
    const TPieceList inserted = store_->Keep(std::move(piece.bytes));
    TKept& into = joined != nullptr ? joined->inserted : step.inserted;
    Reserve(into.pieces, inserted.size());
    Reserve(into.wides, piece.wides.size());
    ReserveWides(piece.wides.size());
    store_->ReplacePieces(pos, length, inserted);

    // The text has changed; nothing below fails.
    ReplaceWides(pos, length, added, piece.wides);
    // The steps to redo hold positions in a text that this edit has just changed.
    redo_.clear();
    for (const TPiece& p : inserted) {
        // Merging adjoining pieces keeps a long run of typing from storing a piece for each key.
        if (!into.pieces.empty() && into.pieces.back().Continues(p)) {
            into.pieces.back().length += p.length;
        } else {
            into.pieces.push_back(p);
        }
    }
    for (TWideChar w : piece.wides) {
        // `into.length` is still the length before this edit: a wide character at 0 joining a step
        // of 3 characters is kept at 3.
        w.pos += into.length;
        into.wides.push_back(w);
    }
    into.length += added;
    if (joined == nullptr) {
        undo_.push_back(std::move(step));
    }
}

std::pair<std::size_t, std::size_t> TTextDocument::Apply(std::vector<TStep>& from,
                                                         std::vector<TStep>& to, bool undo) {
    if (from.empty()) {
        return {0, 0};
    }
    // Room is made before the text changes, so that moving the step afterwards cannot fail and
    // lose it.
    Reserve(to, 1);
    TStep& step = from.back();
    const TKept& out = undo ? step.inserted : step.removed;
    const TKept& in = undo ? step.removed : step.inserted;
    ReserveWides(in.wides.size());
    store_->ReplacePieces(step.pos, out.length, in.pieces);
    ReplaceWides(step.pos, out.length, in.length, in.wides);
    // The range of the text put back is copied out before the step is moved and popped, since `in`
    // refers into it.
    const std::pair<std::size_t, std::size_t> range{step.pos, in.length};
    step.kind = TEditKind::Other; // an undone step takes no more typing
    to.push_back(std::move(step));
    from.pop_back();
    return range;
}

// There must be a step to undo. For 2 characters at 10 replaced by 5, undoing removes 5 and
// inserts 2; NextRedo gives the reverse.
TTextDocument::TChangeSpan TTextDocument::NextUndo() const {
    const TStep& step = undo_.back();
    return {step.pos, step.inserted.length, step.removed.length};
}

TTextDocument::TChangeSpan TTextDocument::NextRedo() const {
    const TStep& step = redo_.back();
    return {step.pos, step.removed.length, step.inserted.length};
}

std::pair<std::size_t, std::size_t> TTextDocument::Undo() {
    std::pair<std::size_t, std::size_t> range;
    if (CanUndo()) {
        // The span is read before Change because the observers are warned with it before Apply
        // runs. With nothing to undo they are not told, and the range is {0, 0}.
        const TChangeSpan span = NextUndo();
        Change({span.pos, span.removed, span.inserted}, [&] { range = Apply(undo_, redo_, true); });
    }
    return range;
}

std::pair<std::size_t, std::size_t> TTextDocument::Redo() {
    std::pair<std::size_t, std::size_t> range;
    if (CanRedo()) {
        const TChangeSpan span = NextRedo();
        // Apply puts the step back on the undo stack, so undo and redo can alternate until an edit
        // clears `redo_`.
        Change({span.pos, span.removed, span.inserted},
               [&] { range = Apply(redo_, undo_, false); });
    }
    return range;
}

} // namespace quorvel
