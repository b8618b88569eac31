#include "textview/TextStore.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorvel {

namespace {

bool failNextAllocation = false;

const char* Find(const char* from, const char* end, char c) {
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit == nullptr ? end : static_cast<const char*>(hit);
}

TEditContext ContextOf(const ITextStore& store, std::size_t pos, std::size_t removed) {
    auto byte = [&](std::size_t p) {
        return static_cast<int>(static_cast<unsigned char>(store.At(p)));
    };
    return {pos > 1 ? byte(pos - 2) : -1, pos > 0 ? byte(pos - 1) : -1,
            pos + removed < store.Size() ? byte(pos + removed) : -1};
}

} // namespace

// ---- ITextStore ------------------------------------------------------------------------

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

// ---- TLineIndex ------------------------------------------------------------------------

void TLineIndex::FailNextAllocationForTesting(bool fail) {
    failNextAllocation = fail;
}

void TLineIndex::Build(std::string_view text) {
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    std::vector<std::size_t> starts;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* nextLf = Find(begin, end, '\n');
    const char* nextCr = Find(begin, end, '\r');
    while (true) {
        const char* brk = std::min(nextLf, nextCr);
        if (brk == end) {
            break;
        }
        const char* after = brk + 1;
        if (*brk == '\r') {
            if (after != end && *after == '\n') {
                ++after;
                nextLf = Find(after, end, '\n');
            }
            nextCr = Find(after, end, '\r');
        } else {
            nextLf = Find(after, end, '\n');
        }
        const bool crlf = after - brk == 2;
        starts.push_back(static_cast<std::size_t>(after - begin) * 2 + (crlf ? 1U : 0U));
    }
    if (starts.capacity() > starts.size() + starts.size() / 4 + 16) {
        starts.shrink_to_fit();
    }
    starts_.swap(starts);
    shiftFrom_ = 0;
    shift_ = 0;
}

std::vector<std::size_t> TLineIndex::StartsOf(std::size_t pos, std::string_view inserted,
                                              const TEditContext& context) {
    std::vector<std::size_t> starts;
    const std::size_t n = inserted.size();
    auto byteAt = [&](std::size_t k) -> int { // the byte at pos - 2 + k of the new text
        if (k == 0) {
            return context.beforePrevious;
        }
        if (k == 1) {
            return context.before;
        }
        if (k - 2 < n) {
            return static_cast<unsigned char>(inserted[k - 2]);
        }
        return context.after;
    };
    // A line starts at s when the byte before it is LF, or CR not followed by LF.
    for (std::size_t s = std::max<std::size_t>(pos, 1); s <= pos + n; ++s) {
        const std::size_t k = s - pos + 1; // s - 1 in byteAt's count
        const int c1 = byteAt(k);
        const int c2 = byteAt(k + 1);
        if (c1 == '\n' || (c1 == '\r' && c2 != '\n')) {
            const bool crlf = c1 == '\n' && byteAt(k - 1) == '\r';
            starts.push_back(s * 2 + (crlf ? 1U : 0U));
        }
    }
    return starts;
}

void TLineIndex::Reserve(std::size_t added) {
    if (failNextAllocation) {
        failNextAllocation = false;
        throw std::bad_alloc();
    }
    if (starts_.capacity() - starts_.size() < added) {
        starts_.reserve(starts_.size() + std::max(added, starts_.size() / 8 + 16));
    }
}

void TLineIndex::Flush() {
    if (shift_ != 0) {
        for (std::size_t i = shiftFrom_; i < starts_.size(); ++i) {
            starts_[i] += shift_;
        }
    }
    shift_ = 0;
    shiftFrom_ = 0;
}

std::size_t TLineIndex::LowerBound(std::size_t pos) const {
    std::size_t lo = 0;
    std::size_t hi = starts_.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (Get(mid) < pos) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

void TLineIndex::Apply(std::size_t pos, std::size_t removed, std::string_view inserted,
                       const std::vector<std::size_t>& starts, const TEditContext& context) {
    const std::size_t first = LowerBound(std::max<std::size_t>(pos, 1));
    const std::size_t last = LowerBound(pos + removed + 1);
    const std::size_t delta = (inserted.size() - removed) * 2; // modulo: may move backwards
    std::size_t next = 0; // the index of the first start after the edit
    if (first == last && starts.empty()) {
        // Typing within a line: only the later starts move, and they move together.
        if (shift_ != 0 && shiftFrom_ != last) {
            Flush();
        }
        shiftFrom_ = last;
        shift_ += delta;
        next = last;
    } else {
        Flush();
        const auto at = starts_.begin() + static_cast<std::ptrdiff_t>(first);
        starts_.erase(at, starts_.begin() + static_cast<std::ptrdiff_t>(last));
        starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(first), starts.begin(),
                       starts.end());
        shiftFrom_ = first + starts.size();
        shift_ = delta;
        next = shiftFrom_;
    }
    // A line that starts right after the edit may have had its LF joined to a CR before
    // it, or parted from one.
    const std::size_t end = pos + inserted.size();
    if (next < starts_.size() && Get(next) == end + 1) {
        const int previous =
            inserted.empty() ? context.before : static_cast<unsigned char>(inserted.back());
        const bool crlf = context.after == '\n' && previous == '\r';
        starts_[next] = (starts_[next] & ~std::size_t{1}) | (crlf ? 1U : 0U);
    }
}

std::size_t TLineIndex::LineStart(std::size_t line) const {
    return line == 0 ? 0 : Get(line - 1);
}

std::size_t TLineIndex::LineOf(std::size_t pos) const {
    return LowerBound(pos + 1);
}

std::size_t TLineIndex::LineOfJoinedOffset(std::size_t offset) const {
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        pairs += starts_[i] & 1U;
        if (Get(i) - pairs > offset) {
            return i; // line i + 1 starts after it
        }
    }
    return starts_.size();
}

std::size_t TLineIndex::CrLfBefore(std::size_t line) const {
    // The shift moves starts by even amounts: the low bits are as stored.
    std::size_t count = 0;
    const std::size_t n = std::min(line, starts_.size());
    for (std::size_t i = 0; i < n; ++i) {
        count += starts_[i] & 1U;
    }
    return count;
}

// ---- TGapTextStore ---------------------------------------------------------------------

void TGapTextStore::Copy(std::size_t pos, std::size_t length, char* out) const {
    if (pos < gapStart_) {
        const std::size_t head = std::min(length, gapStart_ - pos);
        std::memcpy(out, buffer_.data() + pos, head);
        out += head;
        pos += head;
        length -= head;
    }
    if (length > 0) {
        std::memcpy(out, buffer_.data() + pos + GapLength(), length);
    }
}

std::string_view TGapTextStore::Bytes() {
    MoveGap(Size());
    return {buffer_.data(), Size()};
}

void TGapTextStore::MoveGap(std::size_t pos) {
    const std::size_t gap = GapLength();
    if (gap == 0) {
        gapStart_ = gapEnd_ = pos;
        return;
    }
    char* data = buffer_.data();
    if (pos < gapStart_) {
        std::memmove(data + pos + gap, data + pos, gapStart_ - pos);
    } else if (pos > gapStart_) {
        std::memmove(data + gapStart_, data + gapEnd_, pos - gapStart_);
    }
    gapStart_ = pos;
    gapEnd_ = pos + gap;
}

void TGapTextStore::EnsureGap(std::size_t length) {
    if (GapLength() >= length) {
        return;
    }
    const std::size_t size = Size();
    MoveGap(size);
    if (buffer_.capacity() >= size + length) {
        // The adopted string may have room of its own.
        buffer_.resize(buffer_.capacity());
    } else {
        // A new buffer of exactly this size: std::string's own growth would double it.
        const std::size_t gap = std::max({length, std::size_t{4096}, size / 32});
        std::string fresh;
        fresh.reserve(size + gap);
        fresh.append(buffer_.data(), size);
        fresh.resize(fresh.capacity());
        buffer_.swap(fresh);
    }
    gapStart_ = size;
    gapEnd_ = buffer_.size();
}

void TGapTextStore::Replace(std::size_t pos, std::size_t removed, std::string_view inserted) {
    const TEditContext context = ContextOf(*this, pos, removed);
    // Everything that can fail comes first, so that a failure leaves the text as it was.
    const std::vector<std::size_t> starts = TLineIndex::StartsOf(pos, inserted, context);
    lines_.Reserve(starts.size());
    EnsureGap(inserted.size() > removed ? inserted.size() - removed : 0);
    MoveGap(pos);
    gapEnd_ += removed;
    std::memcpy(buffer_.data() + gapStart_, inserted.data(), inserted.size());
    gapStart_ += inserted.size();
    lines_.Apply(pos, removed, inserted, starts, context);
}

void TGapTextStore::Assign(std::string&& text) {
    TLineIndex lines;
    lines.Build(text);
    buffer_ = std::move(text);
    gapStart_ = gapEnd_ = buffer_.size();
    lines_ = std::move(lines);
}

std::unique_ptr<ITextStore> MakeGapTextStore() {
    return std::make_unique<TGapTextStore>();
}

// ---- TPieceTextStore -------------------------------------------------------------------

std::size_t TPieceTextStore::Find(std::size_t pos) const {
    return static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), pos) -
                                    ends_.begin());
}

char TPieceTextStore::At(std::size_t pos) const {
    const std::size_t i = Find(pos);
    const TPiece& piece = pieces_[i];
    return Data(piece)[pos - (ends_[i] - piece.length)];
}

void TPieceTextStore::Copy(std::size_t pos, std::size_t length, char* out) const {
    for (std::size_t i = Find(pos); length > 0; ++i) {
        const TPiece& piece = pieces_[i];
        const std::size_t offset = pos - (ends_[i] - piece.length);
        const std::size_t n = std::min(length, piece.length - offset);
        std::memcpy(out, Data(piece) + offset, n);
        out += n;
        pos += n;
        length -= n;
    }
}

std::string_view TPieceTextStore::Bytes() {
    if (pieces_.empty()) {
        return {};
    }
    if (pieces_.size() > 1 || pieces_[0].added) {
        // Join the pieces into a new original of exactly the text's size.
        std::string joined;
        joined.reserve(size_);
        joined.resize(size_);
        Copy(0, size_, joined.data());
        std::vector<TPiece> one{{false, 0, size_}};
        std::vector<std::size_t> ends{size_};
        original_.swap(joined);
        pieces_.swap(one);
        ends_.swap(ends);
        added_.clear();
        added_.shrink_to_fit();
    }
    return {original_.data() + pieces_[0].start, size_};
}

void TPieceTextStore::UpdateEnds(std::size_t from) {
    ends_.resize(pieces_.size());
    std::size_t end = from == 0 ? 0 : ends_[from - 1];
    for (std::size_t i = from; i < pieces_.size(); ++i) {
        end += pieces_[i].length;
        ends_[i] = end;
    }
}

void TPieceTextStore::Replace(std::size_t pos, std::size_t removed, std::string_view inserted) {
    const TEditContext context = ContextOf(*this, pos, removed);
    // Everything that can fail comes first, so that a failure leaves the text as it was
    // (bytes appended to added_ and not used are no part of the text).
    const std::vector<std::size_t> starts = TLineIndex::StartsOf(pos, inserted, context);
    lines_.Reserve(starts.size());
    const std::size_t addedAt = added_.size();
    added_.append(inserted);
    pieces_.reserve(pieces_.size() + 3);
    ends_.reserve(pieces_.size() + 3);

    const std::size_t previous = pos > 0 ? Find(pos - 1) : pieces_.size();
    if (removed == 0 && previous < pieces_.size() && ends_[previous] == pos &&
        pieces_[previous].added && pieces_[previous].start + pieces_[previous].length == addedAt) {
        // Typing on: the piece typed last grows.
        pieces_[previous].length += inserted.size();
        size_ += inserted.size();
        UpdateEnds(previous);
        lines_.Apply(pos, removed, inserted, starts, context);
        return;
    }
    // The pieces [i, last) that the range touches become what of the first is before
    // the range, the inserted text, and what of the last is after the range.
    const std::size_t i = Find(pos);
    TPiece replacement[3];
    std::size_t count = 0;
    if (i < pieces_.size() && pos > ends_[i] - pieces_[i].length) {
        TPiece head = pieces_[i];
        head.length = pos - (ends_[i] - head.length);
        replacement[count++] = head;
    }
    if (!inserted.empty()) {
        replacement[count++] = {true, addedAt, inserted.size()};
    }
    std::size_t last = i;
    const std::size_t end = pos + removed;
    if (i < pieces_.size() && (removed > 0 || pos > ends_[i] - pieces_[i].length)) {
        const std::size_t j = removed == 0 ? i : Find(end - 1);
        if (end < ends_[j]) {
            TPiece tail = pieces_[j];
            const std::size_t skip = end - (ends_[j] - tail.length);
            tail.start += skip;
            tail.length -= skip;
            replacement[count++] = tail;
        }
        last = j + 1;
    }
    pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(i),
                  pieces_.begin() + static_cast<std::ptrdiff_t>(last));
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(i), replacement,
                   replacement + count);
    size_ = size_ - removed + inserted.size();
    UpdateEnds(i);
    lines_.Apply(pos, removed, inserted, starts, context);
}

void TPieceTextStore::Assign(std::string&& text) {
    TLineIndex lines;
    lines.Build(text);
    std::vector<TPiece> pieces;
    std::vector<std::size_t> ends;
    if (!text.empty()) {
        pieces.push_back({false, 0, text.size()});
        ends.push_back(text.size());
    }
    size_ = text.size();
    original_ = std::move(text);
    added_.clear();
    added_.shrink_to_fit();
    pieces_.swap(pieces);
    ends_.swap(ends);
    lines_ = std::move(lines);
}

std::unique_ptr<ITextStore> MakePieceTextStore() {
    return std::make_unique<TPieceTextStore>();
}

} // namespace quorvel
