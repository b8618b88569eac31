// The rows of a document wrapped at a width: where each row starts and ends, the x of
// a position in its row and the position at an x. It needs no widget: the view asks it
// for the rows it paints and moves over, at the width of its viewport.
//
// A line longer than kStretchLength is wrapped in stretches of its own (each cut after
// a space near its nominal end), so that a row is found by laying out one stretch, not
// the whole line. The stretches laid out last are kept until the text, the font or the
// width changes: it observes its document (as QPlainTextDocumentLayout is told
// documentChanged) and forgets them at each change.
//
// With rows of values, the places where the walk over the values was asked for (the
// state before a position, the start of a value) are kept as anchors: a question near
// one is answered by walking the text from it, a few rows' worth, instead of asking the
// text's tree, whose answer inside a long piece of stored text walks that piece's
// chunks. An edit at p keeps what lies before it: the anchors up to p, the rows that
// end (with their line break) before p.
#pragma once

#include "engine/BaseKind.h"
#include "engine/ValueMap.h"
#include "textview/TextDocument.h"
#include "textview/TextLayout.h"

#include <QtGlobal>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {

// Rows of values: a row ends after `perRow` values of `base` (counted from the start of
// its line) or at a line break, whichever comes first; 0 values a row: the text runs,
// wrapped at the width.
struct TValueRows {
    TBaseKind base = TBaseKind::bkHex;
    std::size_t perRow = 0;
    friend bool operator==(const TValueRows&, const TValueRows&) = default;
};

// A row: its text is [start, end); `next` starts the row after it (past the line break
// for the last row of a line), TTextRow::npos after the last row.
struct TTextRow {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t next = 0;

    // Whether the row ends where its line goes on (wrapped, not at a line break).
    bool Wrapped() const { return next == end; }
    friend bool operator==(const TTextRow&, const TTextRow&) = default;
};

class TRowLayout final : public ITextObserver {
public:
    static constexpr std::size_t kStretchLength = 16384;

    explicit TRowLayout(const TTextDocument& doc, std::unique_ptr<TAdvances> advances);

    const TAdvances& Advances() const { return *advances_; }
    // New advances (a new font); forgets the rows laid out.
    void SetAdvances(std::unique_ptr<TAdvances> advances);
    // Forgets the rows laid out and where the values stand.
    void Invalidate() {
        ForgetRows();
        anchors_.clear();
        window_.clear();
    }
    // Forgets what the change may have moved.
    void TextChanged(const TTextChange& change) override;

    // Rows of values instead of wrapping (perRow 0: wrapping, the values of `base` still
    // known); forgets the rows laid out.
    void SetValueRows(TValueRows rows);
    const TValueRows& ValueRows() const { return valueRows_; }
    bool HasValueRows() const { return valueRows_.perRow != 0; }
    // Whether the layout knows where the values stand (rows of values were ever set,
    // wrapping again included): the queries below answer then.
    bool HasValues() const { return values_ != nullptr; }
    // The values [first, last] whose first digit lies in `row`;
    // nothing for a row without one.
    std::optional<std::pair<std::size_t, std::size_t>> ValuesOf(const TTextRow& row) const;
    // The byte of value `value`, nothing when it makes none.
    std::optional<unsigned char> ByteOf(std::size_t value) const;
    // The bytes of the values of `row` (as ValuesOf gives them), and the characters
    // [begin, end) of each: kept for the rows on screen.
    const std::vector<std::optional<unsigned char>>& BytesOf(const TTextRow& row) const;
    const std::vector<std::pair<std::size_t, std::size_t>>& CharactersOf(const TTextRow& row) const;
    // The characters [begin, end) of value `value`'s digits.
    std::pair<std::size_t, std::size_t> CharsOf(std::size_t value) const;
    // With rows of values: the row that starts with value `value` (clamped to the values).
    std::optional<TTextRow> RowOfValue(std::size_t value) const;

    // The row that holds `pos` (clamped to the text) at `width`.
    TTextRow RowAt(std::size_t pos, qreal width) const;
    std::optional<TTextRow> NextRow(const TTextRow& row, qreal width) const;
    std::optional<TTextRow> PrevRow(const TTextRow& row, qreal width) const;
    // Moves `row` up to `rows` rows down (up when negative), stopping at the first or
    // the last row; returns how many rows it moved.
    int MoveRows(TTextRow& row, int rows, qreal width) const;

    // The x of `pos` (clamped to the row) from the row's left edge.
    qreal XOf(const TTextRow& row, std::size_t pos) const;
    // The position nearest to `x` in the row; past the end of a row that wraps after a
    // space, the position before that space, so that it stays on the row.
    std::size_t PositionInRow(const TTextRow& row, qreal x) const;

    // The stretch of its line that holds `pos`: [start, end).
    std::pair<std::size_t, std::size_t> StretchBounds(std::size_t pos) const;

private:
    struct TStretch {
        std::size_t start;
        std::size_t end;
        bool lastOfLine;
        qreal width;
        std::vector<std::size_t> rows; // absolute row starts
    };
    const TStretch& StretchAt(std::size_t pos, qreal width) const;
    TTextRow ValueRowAt(std::size_t pos) const;
    TTextRow FindValueRow(std::size_t pos) const;
    void ForgetRows() {
        stretches_.clear();
        valueRowsKnown_.clear();
        rowValuesKnown_.clear();
    }

    // The walk over the values, from the nearest anchor where one is near.
    struct TAnchor {
        std::size_t pos;
        TValueState state; // before pos
    };
    static constexpr std::size_t kMaxAnchors = 4096;
    // How far a question walks from an anchor before it asks the tree.
    static constexpr std::size_t kAnchorWalk = 8192;
    void Remember(std::size_t pos, TValueState state) const;
    // Hands each character of [from, to) and its position to `f` until it returns false,
    // read from a window of the text kept until a change reaches it, so that walks near
    // each other read the text once (a conversion's target is made when it is read).
    template <class F> void Walk(std::size_t from, std::size_t to, F&& f) const;
    static constexpr std::size_t kWindow = 32768;
    TValueState StateAt(std::size_t pos) const;
    // The first digit of value `value`; the text's size when fewer have started.
    std::size_t StartOfValue(std::size_t value) const;

    // What the queries of a row found, kept until an edit at or before the start of
    // the row after it.
    struct TRowValues {
        std::size_t end = 0;  // of the row,
        std::size_t next = 0; // and where the row after it starts
        std::optional<std::pair<std::size_t, std::size_t>> values;
        std::vector<std::optional<unsigned char>> bytes;             // of values, made on demand
        std::vector<std::pair<std::size_t, std::size_t>> characters; // of values, made on demand
    };
    TRowValues& RowValues(const TTextRow& row) const;
    // Makes the bytes and the characters of the values of `known` in one walk.
    void WalkRowValues(TRowValues& known) const;

    const TTextDocument& doc_;
    std::unique_ptr<TAdvances> advances_;
    mutable std::vector<TStretch> stretches_; // recently laid out, most recent last
    TValueRows valueRows_;
    std::unique_ptr<TValueMap> values_;    // where the values stand, with rows of values
    mutable std::vector<TAnchor> anchors_; // by position
    mutable std::string window_;           // the text from windowStart_
    mutable std::size_t windowStart_ = 0;
    // Rows of values found (by their start) and what their values are, kept through
    // edits after them: a paint asks again for the rows it painted last.
    static constexpr std::size_t kMaxKnownRows = 4096;
    mutable std::map<std::size_t, TTextRow> valueRowsKnown_;
    mutable std::map<std::size_t, TRowValues> rowValuesKnown_;
};

} // namespace quorvel
