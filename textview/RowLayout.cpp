#include "textview/RowLayout.h"

#include "engine/BaseInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace quorvel {

namespace {

// Must not exceed kStretchLength, or a cut could fall before the previous one.
constexpr std::size_t kSpaceLookBack = 256;     // how far a stretch's cut looks for a space
constexpr std::size_t kMaxCachedStretches = 16; // laid-out stretches kept

// Hands each character of [from, to) and its position to `f` until it returns false.
template <class F> void WalkText(const TPieceText& text, std::size_t from, std::size_t to, F&& f) {
    std::size_t at = from;
    auto sink = [&](std::string_view span) {
        for (const char c : span) {
            if (!f(at, c)) {
                return false;
            }
            ++at;
        }
        return true;
    };
    if (to > from) {
        text.ForEachSpan(from, to - from, sink);
    }
}

} // namespace

template <class F> void TRowLayout::Walk(std::size_t from, std::size_t to, F&& f) const {
    const TPieceText& text = doc_.Store().Text();
    to = std::min(to, text.Size());
    if (from >= to) {
        return;
    }
    auto inside = [&] { return from >= windowStart_ && to <= windowStart_ + window_.size(); };
    if (!inside() && to - from <= kWindow / 2) {
        // A little before `from` too: the row above is asked for next as often.
        const std::size_t start = from - std::min(from, kWindow / 8);
        std::string window(std::min(kWindow, text.Size() - start), '\0');
        text.Copy(start, window.size(), window.data());
        window_ = std::move(window);
        windowStart_ = start;
    }
    if (inside()) {
        for (std::size_t at = from; at < to; ++at) {
            if (!f(at, window_[at - windowStart_])) {
                return;
            }
        }
        return;
    }
    WalkText(text, from, to, f);
}

TRowLayout::TRowLayout(const TTextDocument& doc, std::unique_ptr<TAdvances> advances)
    : doc_(doc), advances_(std::move(advances)) {}

void TRowLayout::SetAdvances(std::unique_ptr<TAdvances> advances) {
    advances_ = std::move(advances);
    ForgetRows(); // the values stand where they stood
}

void TRowLayout::TextChanged(const TTextChange& change) {
    if (change.written) {
        Invalidate();
        return;
    }
    // What lies before the change stays: the state before a position is made of the
    // characters before it, and a row that ends with its line break before the change
    // is made of its line's start, its values and that break.
    const std::size_t at = change.pos;
    stretches_.clear();
    if (windowStart_ + window_.size() > at) {
        window_.clear();
    }
    anchors_.erase(std::upper_bound(anchors_.begin(), anchors_.end(), at,
                                    [](std::size_t pos, const TAnchor& a) { return pos < a.pos; }),
                   anchors_.end());
    auto before = [at](std::size_t next) { return next != TTextRow::npos && next < at; };
    std::erase_if(valueRowsKnown_, [&](const auto& known) { return !before(known.second.next); });
    std::erase_if(rowValuesKnown_, [&](const auto& known) { return !before(known.second.next); });
    // The bytes of a row's last value may take digits from after it: made again.
    for (auto& [start, known] : rowValuesKnown_) {
        known.bytes.clear();
        known.characters.clear();
    }
}

void TRowLayout::Remember(std::size_t pos, TValueState state) const {
    auto it = std::lower_bound(anchors_.begin(), anchors_.end(), pos,
                               [](const TAnchor& a, std::size_t p) { return a.pos < p; });
    if (it != anchors_.end() && it->pos == pos) {
        return;
    }
    if (anchors_.size() >= kMaxAnchors) {
        anchors_.clear();
        it = anchors_.end();
    }
    anchors_.insert(it, TAnchor{pos, state});
}

TValueState TRowLayout::StateAt(std::size_t pos) const {
    const TPieceText& text = doc_.Store().Text();
    pos = std::min(pos, text.Size());
    const auto after = std::upper_bound(anchors_.begin(), anchors_.end(), pos,
                                        [](std::size_t p, const TAnchor& a) { return p < a.pos; });
    if (after != anchors_.begin() && pos - std::prev(after)->pos <= kAnchorWalk) {
        const TAnchor& from = *std::prev(after);
        TValueState state = from.state;
        if (from.pos == pos) {
            return state;
        }
        const TValueGrouping& grouping = values_->Grouping();
        Walk(from.pos, pos, [&](std::size_t, char c) {
            StepValue(grouping, state.started, state.digits, c);
            return true;
        });
        Remember(pos, state);
        return state;
    }
    const TValueState state = values_->StateBefore(text, pos);
    Remember(pos, state);
    return state;
}

std::size_t TRowLayout::StartOfValue(std::size_t value) const {
    const TPieceText& text = doc_.Store().Text();
    // The last anchor before which fewer than `value` + 1 values started: the value starts
    // at or after it.
    const auto after =
        std::partition_point(anchors_.begin(), anchors_.end(),
                             [&](const TAnchor& a) { return a.state.started <= value; });
    if (after != anchors_.begin()) {
        const TAnchor& from = *std::prev(after);
        TValueState state = from.state;
        const TValueGrouping& grouping = values_->Grouping();
        std::optional<std::size_t> found;
        Walk(from.pos, std::min(text.Size(), from.pos + kAnchorWalk), [&](std::size_t at, char c) {
            if (StepValue(grouping, state.started, state.digits, c) && state.started == value + 1) {
                found = at;
                return false;
            }
            return true;
        });
        if (found) {
            Remember(*found, TValueState{value, 0});
            return *found;
        }
        if (from.pos + kAnchorWalk >= text.Size()) {
            return text.Size(); // walked to the end: fewer values
        }
    }
    const std::size_t start = values_->StartOf(text, value);
    if (start < text.Size()) {
        Remember(start, TValueState{value, 0});
    }
    return start;
}

// A line is wrapped in stretches of kStretchLength, each cut after the last space in
// the kSpaceLookBack bytes before its nominal end, so that a row can be found by laying
// out one stretch instead of the whole line.
std::pair<std::size_t, std::size_t> TRowLayout::StretchBounds(std::size_t pos) const {
    const ITextStore& store = doc_.Store();
    const std::size_t line = store.LineOf(pos);
    const std::size_t lineStart = store.LineStart(line);
    const std::size_t lineEnd = store.LineEnd(line);
    // A position inside the line's break counts as the line's end.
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
                // The space stays with the earlier stretch: found at nominal - 3, back is 2 and
                // the cut is nominal - 2.
                return nominal - back;
            }
        }
        return nominal;
    };
    // At the end of a line exactly two stretches long the division gives 2, hence the limit to
    // count - 1.
    std::size_t k = std::min((pos - lineStart) / kStretchLength, count - 1);
    // A cut may lie before its nominal place, so pos can already belong to the next stretch. No
    // later one is possible.
    if (k + 1 < count && cut(k + 1) <= pos) {
        ++k;
    }
    const std::size_t start = k == 0 ? lineStart : cut(k);
    const std::size_t end = k + 1 < count ? cut(k + 1) : lineEnd;
    return {start, end};
}

// The reference points into stretches_, so it holds only until a later call adds or drops an
// entry.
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
        // WrapRows sees the stretch as text starting at 0; its row starts are moved back below.
        w.pos -= start;
    }
    std::vector<std::size_t> rows =
        WrapRows(store.Range(start, end - start), wides, *advances_, width);
    for (std::size_t& r : rows) {
        r += start;
    }
    const bool last = end == store.LineEnd(store.LineOf(end));
    if (stretches_.size() >= kMaxCachedStretches) {
        // The oldest entry goes first, however recently it was used.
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
        anchors_.clear();
    }
    valueRows_ = rows;
    ForgetRows();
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
    const std::size_t n = valueRows_.perRow;
    const std::size_t line = store.LineOf(pos);
    const std::size_t lineStart = store.LineStart(line);
    const std::size_t lineEnd = store.LineEnd(line);
    pos = std::min(std::max(pos, lineStart), lineEnd);
    const std::size_t first = StateAt(lineStart).started;
    const std::size_t end = StateAt(lineEnd).started;
    TTextRow row{lineStart, lineEnd, 0};
    if (end - first > n) {
        // The values of the line that start at or before `pos`.
        const std::size_t upTo = (pos < lineEnd ? StateAt(pos + 1).started : end) - first;
        const std::size_t j = upTo == 0 ? 0 : (upTo - 1) / n;
        if (j > 0) {
            row.start = StartOfValue(first + j * n);
        }
        if (first + (j + 1) * n < end) {
            row.end = StartOfValue(first + (j + 1) * n);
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
        if (it->second.end == row.end && it->second.next == row.next) {
            return it->second;
        }
        rowValuesKnown_.erase(it); // a row of a layout since forgotten
    }
    TRowValues found;
    found.end = row.end;
    found.next = row.next;
    const std::size_t first = StateAt(row.start).started;
    const std::size_t end = StateAt(row.end).started;
    if (end > first) {
        found.values = std::make_pair(first, end - 1);
    }
    if (rowValuesKnown_.size() >= kMaxKnownRows) {
        rowValuesKnown_.clear();
    }
    return rowValuesKnown_.emplace(row.start, std::move(found)).first->second;
}

// From the first digit of the row's first value on, each digit goes to the value it
// falls in, as the map's own walk of one value takes them (ValueMap.h); a value whose
// digits run beyond the walk is asked of the map.
void TRowLayout::WalkRowValues(TRowValues& known) const {
    const TPieceText& text = doc_.Store().Text();
    const TValueGrouping& grouping = values_->Grouping();
    const auto [first, last] = *known.values;
    std::vector<std::optional<unsigned char>> bytes;
    std::vector<std::pair<std::size_t, std::size_t>> characters;
    const std::size_t count = last - first + 1;
    bytes.reserve(count);
    characters.reserve(count);
    std::string digits;
    bool open = false;
    std::size_t begin = 0;
    std::size_t end = 0;
    auto close = [&] {
        bytes.push_back(ByteOfDigits(values_->Base(), digits));
        characters.emplace_back(begin, end);
        digits.clear();
        open = false;
    };
    const std::size_t from = StartOfValue(first);
    const std::size_t limit = std::min(text.Size(), std::max(from, known.end) + kAnchorWalk);
    TValueState state{first, 0};
    Walk(from, limit, [&](std::size_t at, char c) {
        const bool starts = StepValue(grouping, state.started, state.digits, c);
        if (IsSeparator(c)) {
            if (open && grouping.separatorEndsValue) {
                close();
            }
        } else {
            if (starts) {
                if (open) {
                    close();
                }
                if (state.started - 1 > last) {
                    return false;
                }
                open = true;
                begin = at;
            }
            digits += c;
            end = at + 1;
            if (state.digits == 0) {
                close(); // full
            }
        }
        return bytes.size() < count;
    });
    if (open && limit == text.Size()) {
        // Cut off by the end of the text: of a fixed number of digits, it is no whole value.
        if (grouping.separatorEndsValue) {
            close();
        } else {
            bytes.push_back(std::nullopt);
            characters.emplace_back(begin, end);
        }
    }
    for (std::size_t v = first + bytes.size(); v <= last; ++v) {
        bytes.push_back(values_->ByteOf(text, v));
        characters.push_back(values_->CharsOf(text, v, v));
    }
    known.bytes = std::move(bytes);
    known.characters = std::move(characters);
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
        WalkRowValues(known);
    }
    return known.bytes;
}

const std::vector<std::pair<std::size_t, std::size_t>>&
TRowLayout::CharactersOf(const TTextRow& row) const {
    TRowValues& known = RowValues(row);
    if (known.values && known.characters.empty()) {
        WalkRowValues(known);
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
    const TPieceText& text = doc_.Store().Text();
    const TValueGrouping& grouping = values_->Grouping();
    const std::size_t begin = StartOfValue(value);
    // Its digits, as the map walks them.
    std::size_t end = begin;
    std::size_t digits = 0;
    bool done = false;
    const std::size_t limit = std::min(text.Size(), begin + kAnchorWalk);
    Walk(begin, limit, [&](std::size_t at, char c) {
        if (IsSeparator(c)) {
            done = grouping.separatorEndsValue;
        } else {
            end = at + 1;
            done = ++digits == grouping.digitsPerValue;
        }
        return !done;
    });
    if (!done && limit < text.Size()) {
        return values_->CharsOf(text, value, value);
    }
    return {begin, end};
}

std::optional<TTextRow> TRowLayout::RowOfValue(std::size_t value) const {
    if (!HasValueRows()) {
        return std::nullopt;
    }
    const std::size_t started = StateAt(doc_.Size()).started;
    if (started == 0) {
        return ValueRowAt(0);
    }
    return ValueRowAt(StartOfValue(std::min(value, started - 1)));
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
    // This may land in the previous line's break, which StretchBounds takes back to that line's
    // end.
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
    // Positions outside the row give 0 or its full width.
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
        // The nearer edge wins: with advances of 10, x = 14 gives the second character and x = 15
        // the third.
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
