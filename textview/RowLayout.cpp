#include "textview/RowLayout.h"

#include <algorithm>
#include <cstdlib>

namespace quorvel {

namespace {

constexpr std::size_t kSpaceLookBack = 256;     // how far a stretch's cut looks for a space
constexpr std::size_t kMaxCachedStretches = 16; // laid-out stretches kept

} // namespace

TRowLayout::TRowLayout(const TTextDocument& doc, std::unique_ptr<TAdvances> advances)
    : doc_(doc), advances_(std::move(advances)) {}

void TRowLayout::SetAdvances(std::unique_ptr<TAdvances> advances) {
    advances_ = std::move(advances);
    Invalidate();
}

// A line is wrapped in stretches of kStretchLength, each cut after the last space in
// the kSpaceLookBack bytes before its nominal end, so that a row can be found by laying
// out one stretch instead of the whole line.
std::pair<std::size_t, std::size_t> TRowLayout::StretchBounds(std::size_t pos) const {
    const ITextStore& store = doc_.Store();
    const std::size_t line = store.LineOf(pos);
    const std::size_t lineStart = store.LineStart(line);
    const std::size_t lineEnd = store.LineEnd(line);
    pos = std::min(pos, lineEnd);
    const std::size_t length = lineEnd - lineStart;
    if (length <= kStretchLength) {
        return {lineStart, lineEnd};
    }
    const std::size_t count = (length + kStretchLength - 1) / kStretchLength;
    auto cut = [&](std::size_t k) { // start of stretch k, 0 < k < count
        const std::size_t nominal = lineStart + k * kStretchLength;
        for (std::size_t back = 0; back < kSpaceLookBack; ++back) {
            if (store.At(nominal - 1 - back) == ' ') {
                return nominal - back;
            }
        }
        return nominal;
    };
    std::size_t k = std::min((pos - lineStart) / kStretchLength, count - 1);
    if (k + 1 < count && cut(k + 1) <= pos) {
        ++k;
    }
    const std::size_t start = k == 0 ? lineStart : cut(k);
    const std::size_t end = k + 1 < count ? cut(k + 1) : lineEnd;
    return {start, end};
}

const TRowLayout::TStretch& TRowLayout::StretchAt(std::size_t pos, qreal width) const {
    const auto [start, end] = StretchBounds(pos);
    for (auto it = stretches_.rbegin(); it != stretches_.rend(); ++it) {
        if (it->start == start && it->end == end && it->width == width) {
            return *it;
        }
    }
    const ITextStore& store = doc_.Store();
    std::vector<TWideChar> wides = doc_.WidesIn(start, end);
    for (TWideChar& w : wides) {
        w.pos -= start;
    }
    std::vector<std::size_t> rows =
        WrapRows(store.Range(start, end - start), wides, *advances_, width);
    for (std::size_t& r : rows) {
        r += start;
    }
    const bool last = end == store.LineEnd(store.LineOf(end));
    if (stretches_.size() >= kMaxCachedStretches) {
        stretches_.erase(stretches_.begin());
    }
    stretches_.push_back({start, end, last, width, std::move(rows)});
    return stretches_.back();
}

void TRowLayout::SetValueRows(TValueRows rows) {
    if (rows == valueRows_ && values_) {
        return;
    }
    if (!values_ || values_->Base() != rows.base) {
        values_ = std::make_unique<TValueMap>(rows.base);
    }
    valueRows_ = rows;
    Invalidate();
}

// Row j of a line holds the values [v0 + j * perRow, v0 + (j + 1) * perRow), v0 being the
// first value whose first digit lies in the line; the first row starts with the line,
// each other one at the first digit of its first value. A value open where the line
// starts (its digits run over a line break) stays with the line it started in.
TTextRow TRowLayout::ValueRowAt(std::size_t pos) const {
    auto it = valueRowsKnown_.upper_bound(pos);
    if (it != valueRowsKnown_.begin()) {
        const TTextRow& row = std::prev(it)->second;
        if (pos >= row.start && (pos < row.end || (pos == row.end && !row.Wrapped()))) {
            return row;
        }
    }
    const TTextRow row = FindValueRow(pos);
    if (valueRowsKnown_.size() >= kMaxKnownRows) {
        valueRowsKnown_.clear();
    }
    valueRowsKnown_.emplace(row.start, row);
    return row;
}

TTextRow TRowLayout::FindValueRow(std::size_t pos) const {
    const ITextStore& store = doc_.Store();
    const TPieceText& text = store.Text();
    const std::size_t n = valueRows_.perRow;
    const std::size_t line = store.LineOf(pos);
    const std::size_t lineStart = store.LineStart(line);
    const std::size_t lineEnd = store.LineEnd(line);
    pos = std::min(std::max(pos, lineStart), lineEnd);
    const std::size_t first = values_->StateBefore(text, lineStart).started;
    const std::size_t end = values_->StateBefore(text, lineEnd).started;
    TTextRow row{lineStart, lineEnd, 0};
    if (end - first > n) {
        // The values of the line that start at or before `pos`.
        const std::size_t upTo =
            (pos < lineEnd ? values_->StateBefore(text, pos + 1).started : end) - first;
        const std::size_t j = upTo == 0 ? 0 : (upTo - 1) / n;
        if (j > 0) {
            row.start = values_->StartOf(text, first + j * n);
        }
        if (first + (j + 1) * n < end) {
            row.end = values_->StartOf(text, first + (j + 1) * n);
            row.next = row.end;
            return row;
        }
    }
    const std::size_t brk = doc_.BreakLength(lineEnd);
    row.next = brk == 0 ? TTextRow::npos : lineEnd + brk;
    return row;
}

TRowLayout::TRowValues& TRowLayout::RowValues(const TTextRow& row) const {
    const auto it = rowValuesKnown_.find(row.start);
    if (it != rowValuesKnown_.end()) {
        return it->second;
    }
    const TPieceText& text = doc_.Store().Text();
    TRowValues found;
    const std::size_t first = values_->StateBefore(text, row.start).started;
    const std::size_t end = values_->StateBefore(text, row.end).started;
    if (end > first) {
        found.values = std::make_pair(first, end - 1);
    }
    if (rowValuesKnown_.size() >= kMaxKnownRows) {
        rowValuesKnown_.clear();
    }
    return rowValuesKnown_.emplace(row.start, std::move(found)).first->second;
}

std::optional<std::pair<std::size_t, std::size_t>> TRowLayout::ValuesOf(const TTextRow& row) const {
    if (!values_) {
        return std::nullopt;
    }
    return RowValues(row).values;
}

const std::vector<std::optional<unsigned char>>& TRowLayout::BytesOf(const TTextRow& row) const {
    TRowValues& known = RowValues(row);
    if (known.values && known.bytes.empty()) {
        const TPieceText& text = doc_.Store().Text();
        for (std::size_t v = known.values->first; v <= known.values->second; ++v) {
            known.bytes.push_back(values_->ByteOf(text, v));
        }
    }
    return known.bytes;
}

const std::vector<std::pair<std::size_t, std::size_t>>&
TRowLayout::CharactersOf(const TTextRow& row) const {
    TRowValues& known = RowValues(row);
    if (known.values && known.characters.empty()) {
        const TPieceText& text = doc_.Store().Text();
        for (std::size_t v = known.values->first; v <= known.values->second; ++v) {
            known.characters.push_back(values_->CharsOf(text, v, v));
        }
    }
    return known.characters;
}

std::optional<unsigned char> TRowLayout::ByteOf(std::size_t value) const {
    if (!values_) {
        return std::nullopt;
    }
    return values_->ByteOf(doc_.Store().Text(), value);
}

std::pair<std::size_t, std::size_t> TRowLayout::CharsOf(std::size_t value) const {
    return values_->CharsOf(doc_.Store().Text(), value, value);
}

std::optional<TTextRow> TRowLayout::RowOfValue(std::size_t value) const {
    if (!HasValueRows()) {
        return std::nullopt;
    }
    const TPieceText& text = doc_.Store().Text();
    const std::size_t started = values_->StateBefore(text, doc_.Size()).started;
    if (started == 0) {
        return ValueRowAt(0);
    }
    return ValueRowAt(values_->StartOf(text, std::min(value, started - 1)));
}

TTextRow TRowLayout::RowAt(std::size_t pos, qreal width) const {
    pos = std::min(pos, doc_.Size());
    if (HasValueRows()) {
        return ValueRowAt(pos);
    }
    const TStretch& s = StretchAt(pos, width);
    const std::size_t at = std::min(std::max(pos, s.start), s.end);
    const auto it = std::upper_bound(s.rows.begin(), s.rows.end(), at) - 1;
    TTextRow row;
    row.start = *it;
    if (it + 1 != s.rows.end()) {
        row.end = row.next = *(it + 1);
    } else {
        row.end = s.end;
        if (!s.lastOfLine) {
            row.next = s.end;
        } else {
            const std::size_t brk = doc_.BreakLength(s.end);
            row.next = brk == 0 ? TTextRow::npos : s.end + brk;
        }
    }
    return row;
}

std::optional<TTextRow> TRowLayout::NextRow(const TTextRow& row, qreal width) const {
    if (row.next == TTextRow::npos) {
        return std::nullopt;
    }
    return RowAt(row.next, width);
}

std::optional<TTextRow> TRowLayout::PrevRow(const TTextRow& row, qreal width) const {
    if (row.start == 0) {
        return std::nullopt;
    }
    return RowAt(row.start - 1, width);
}

int TRowLayout::MoveRows(TTextRow& row, int rows, qreal width) const {
    int moved = 0;
    for (; moved < std::abs(rows); ++moved) {
        const std::optional<TTextRow> next = rows > 0 ? NextRow(row, width) : PrevRow(row, width);
        if (!next) {
            break;
        }
        row = *next;
    }
    return moved;
}

qreal TRowLayout::XOf(const TTextRow& row, std::size_t pos) const {
    pos = std::min(std::max(pos, row.start), row.end);
    qreal x = 0;
    for (std::size_t i = row.start; i < pos; ++i) {
        x += advances_->Of(doc_.CharAt(i));
    }
    return x;
}

std::size_t TRowLayout::PositionInRow(const TTextRow& row, qreal x) const {
    qreal left = 0;
    for (std::size_t i = row.start; i < row.end; ++i) {
        const qreal advance = advances_->Of(doc_.CharAt(i));
        if (x < left + advance / 2) {
            return i;
        }
        left += advance;
    }
    // Past the end of a wrapped row: before its last space, so that the caret stays on it.
    if (row.Wrapped() && row.end > row.start && doc_.Store().At(row.end - 1) == ' ') {
        return row.end - 1;
    }
    return row.end;
}

} // namespace quorvel
