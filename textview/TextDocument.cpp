#include "textview/TextDocument.h"

#include <algorithm>

namespace quorvel {

namespace {

template <typename Wides> auto LowerBound(Wides& wides, std::size_t pos) {
    return std::lower_bound(wides.begin(), wides.end(), pos,
                            [](const TWideChar& w, std::size_t p) { return w.pos < p; });
}

// Makes room for `more` elements, growing by half at least.
template <typename T> void Reserve(std::vector<T>& v, std::size_t more) {
    if (v.capacity() - v.size() < more) {
        v.reserve(v.size() + std::max(more, v.size() / 2 + 4));
    }
}

} // namespace

TTextDocument::TTextDocument(std::unique_ptr<ITextStore> store) : store_(std::move(store)) {}

void TTextDocument::SetText(std::string&& text) {
    store_->Assign(std::move(text));
    wides_.clear();
    ClearHistory();
}

void TTextDocument::ClearHistory() {
    undo_.clear();
    undo_.shrink_to_fit();
    redo_.clear();
    redo_.shrink_to_fit();
}

char32_t TTextDocument::CharAt(std::size_t pos) const {
    const char c = store_->At(pos);
    if (c == kWideByte && !wides_.empty()) {
        const auto it = LowerBound(wides_, pos);
        if (it != wides_.end() && it->pos == pos) {
            return it->code;
        }
    }
    return static_cast<unsigned char>(c);
}

std::vector<TWideChar> TTextDocument::WidesIn(std::size_t from, std::size_t to) const {
    return {LowerBound(wides_, from), LowerBound(wides_, to)};
}

TTextPiece TTextDocument::FromUser(QStringView text) {
    TTextPiece piece;
    piece.bytes.reserve(static_cast<std::size_t>(text.size()));
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            piece.bytes += "\r\n";
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (c < 256) {
            piece.bytes.push_back(static_cast<char>(c));
        } else {
            piece.wides.push_back({piece.bytes.size(), c});
            piece.bytes.push_back(kWideByte);
        }
    }
    return piece;
}

TTextPiece TTextDocument::Piece(std::size_t pos, std::size_t length) const {
    TTextPiece piece{store_->Range(pos, length), WidesIn(pos, pos + length)};
    for (TWideChar& w : piece.wides) {
        w.pos -= pos;
    }
    return piece;
}

QString TTextDocument::Shown(std::size_t pos, std::size_t length) const {
    const TTextPiece piece = Piece(pos, length);
    QString out;
    out.reserve(static_cast<qsizetype>(length));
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

std::size_t TTextDocument::PrevChar(std::size_t pos) const {
    if (pos == 0) {
        return 0;
    }
    if (pos >= 2 && BreakLength(pos - 2) == 2) {
        return pos - 2;
    }
    return pos - 1;
}

void TTextDocument::Replace(std::size_t pos, std::size_t length, const TTextPiece& piece) {
    const std::size_t added = piece.bytes.size();
    store_->Replace(pos, length, piece.bytes);
    const auto first = LowerBound(wides_, pos);
    const auto last = LowerBound(wides_, pos + length);
    for (auto it = last; it != wides_.end(); ++it) {
        it->pos = it->pos - length + added;
    }
    const auto at = wides_.erase(first, last);
    const auto inserted = wides_.insert(at, piece.wides.begin(), piece.wides.end());
    for (auto it = inserted; it != inserted + static_cast<std::ptrdiff_t>(piece.wides.size());
         ++it) {
        it->pos += pos;
    }
}

void TTextDocument::Edit(std::size_t pos, std::size_t length, const TTextPiece& piece,
                         TEditKind kind) {
    if (length == 0 && piece.bytes.empty()) {
        return;
    }
    TStep* joined = nullptr; // the step that typing right after typing goes into
    if (kind == TEditKind::Typing && length == 0 && !undo_.empty()) {
        TStep& last = undo_.back();
        if (last.kind == TEditKind::Typing && last.pos + last.inserted.bytes.size() == pos) {
            joined = &last;
        }
    }
    // Room for all that follows the change of the text, so that nothing fails after it.
    TStep step;
    if (joined != nullptr) {
        joined->inserted.bytes.reserve(joined->inserted.bytes.size() + piece.bytes.size());
        Reserve(joined->inserted.wides, piece.wides.size());
    } else {
        step = {pos, Piece(pos, length), piece, kind};
        Reserve(undo_, 1);
    }
    Reserve(wides_, piece.wides.size());
    Replace(pos, length, piece);
    redo_.clear();
    if (joined != nullptr) {
        joined->inserted.Append(piece); // within the room reserved above
    } else {
        undo_.push_back(std::move(step));
    }
}

std::pair<std::size_t, std::size_t> TTextDocument::Apply(std::vector<TStep>& from,
                                                         std::vector<TStep>& to, bool undo) {
    if (from.empty()) {
        return {0, 0};
    }
    Reserve(to, 1);
    TStep& last = from.back();
    Reserve(wides_, (undo ? last.removed : last.inserted).wides.size());
    TStep step = std::move(last);
    from.pop_back();
    const TTextPiece& out = undo ? step.inserted : step.removed;
    const TTextPiece& in = undo ? step.removed : step.inserted;
    try {
        Replace(step.pos, out.bytes.size(), in);
    } catch (...) {
        from.push_back(std::move(step)); // within its old capacity: the step stays
        throw;
    }
    const std::pair<std::size_t, std::size_t> range{step.pos, in.bytes.size()};
    step.kind = TEditKind::Other; // an undone step takes no more typing
    to.push_back(std::move(step));
    return range;
}

std::pair<std::size_t, std::size_t> TTextDocument::Undo() {
    return Apply(undo_, redo_, true);
}

std::pair<std::size_t, std::size_t> TTextDocument::Redo() {
    return Apply(redo_, undo_, false);
}

} // namespace quorvel
