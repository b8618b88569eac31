// Bytes as program source writes them in arrays of numbers: C, C++, Rust, Go, Java,
// JavaScript, xxd -i.
#include "formats/Readers.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::formats {

namespace {

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool WordChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
// WordChar of each character.
struct TWordTable {
    bool value[256];
    constexpr TWordTable() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = WordChar(static_cast<char>(c));
        }
    }
};
constexpr TWordTable kWord;

// The longest number or word that an array holds.
constexpr std::size_t kMaxToken = 128;
constexpr std::size_t kMaxDepth = 256;
constexpr std::size_t kRun = 4096;

// Numbers are values inside braces, or inside brackets that follow '=', '(', ',', '&',
// another bracket or nothing (JavaScript, Rust); brackets after a word or ':' hold a
// size or a type and are skipped, as are words, casts and comments. Before the first
// list, bare numbers are values; after a list is closed, numbers at the top level (the
// length of xxd -i) are not.
class TCArrayReader final : public TDumpReader {
public:
    bool Feed(std::string_view text, std::string& out) override {
        if (failed_) {
            return false;
        }
        out.reserve(out.size() + text.size() / 4 + 16);
        const char* const data = text.data();
        const std::size_t size = text.size();
        std::size_t i = 0;
        while (i < size) {
            if (state_ == TState::Normal && token_.empty() && !negative_ && skipping_ == 0 &&
                !(stack_.empty() && lists_) && data[i] >= '0' && data[i] <= '9') {
                // A few KiB at a time: room made for more would be filled for nothing.
                const std::size_t end = std::min(size, i + kRun);
                const std::size_t at = out.size();
                out.resize(at + (end - i) / 2 + 1 + kWindow);
                char* made = out.data() + at;
                i = HexRun(data, end, size, i, made);
                out.resize(static_cast<std::size_t>(made - out.data()));
                if (i == size) {
                    break;
                }
            }
            if (state_ == TState::Normal && token_.empty() && !negative_) {
                // The common cases at once: a number or word that ends inside the block,
                // and the space, commas and line breaks between them.
                const char c = data[i];
                if (WordChar(c)) {
                    std::size_t end = i + 1;
                    while (end < size && end - i <= kMaxToken && WordChar(data[end])) {
                        ++end;
                    }
                    // A '-' just after a token is no sign: Step() takes it.
                    if (end < size && end - i <= kMaxToken && data[end] != '-') {
                        tokenLine_ = line_;
                        tokenColumn_ = column_ + 1;
                        column_ += end - i;
                        if (!Number(text.substr(i, end - i), out)) {
                            return false;
                        }
                        i = end;
                        continue;
                    }
                } else if (c == ' ' || c == ',') {
                    ++column_;
                    previous_ = c == ',' ? ',' : previous_;
                    ++i;
                    continue;
                } else if (c == '\n') {
                    ++line_;
                    column_ = 0;
                    ++i;
                    continue;
                }
            }
            if (!Step(data[i], out)) {
                return false;
            }
            ++i;
        }
        return true;
    }
    bool Finish(std::string& out) override {
        if (!failed_ && !token_.empty() && !EndToken(out)) {
            return false;
        }
        if (!failed_ && state_ == TState::Slash) {
            return Fail(slashLine_, slashColumn_, "'/' where a number belongs");
        }
        if (!failed_ && (state_ == TState::Block || state_ == TState::BlockStar)) {
            return Fail(startLine_, startColumn_, "a comment that is not closed");
        }
        return !failed_;
    }
    std::string Describe() const override {
        static constexpr const char* kBases[] = {"decimal", "0x hex", "octal", "0b binary"};
        return "C array: " + std::to_string(count_) + " numbers in " + kBases[base_] +
               (lists_ ? ", in braces or brackets" : "");
    }

private:
    enum class TState { Normal, Slash, Line, Block, BlockStar };

    bool Step(char c, std::string& out) {
        ++column_;
        if (c == '\n') {
            ++line_;
            column_ = 0;
        }
        switch (state_) {
        case TState::Line:
            if (c == '\n') {
                state_ = TState::Normal;
            }
            return true;
        case TState::Block:
            state_ = c == '*' ? TState::BlockStar : TState::Block;
            return true;
        case TState::BlockStar:
            state_ = c == '/' ? TState::Normal : c == '*' ? TState::BlockStar : TState::Block;
            return true;
        case TState::Slash:
            if (c == '/' || c == '*') {
                state_ = c == '/' ? TState::Line : TState::Block;
                startLine_ = slashLine_;
                startColumn_ = slashColumn_;
                return true;
            }
            state_ = TState::Normal;
            return Fail(slashLine_, slashColumn_, "'/' where a number belongs");
        case TState::Normal:
            break;
        }
        if (WordChar(c) || (c == '-' && token_.empty() && !negative_)) {
            if (c == '-') {
                negative_ = true;
                tokenLine_ = line_;
                tokenColumn_ = column_;
                return true;
            }
            if (token_.empty() && !negative_) {
                tokenLine_ = line_;
                tokenColumn_ = column_;
            }
            if (token_.size() >= kMaxToken) {
                return Fail(line_, column_,
                            "a number or word longer than " + std::to_string(kMaxToken) +
                                " characters");
            }
            token_.push_back(c);
            return true;
        }
        if (!token_.empty() && !EndToken(out)) {
            return false;
        }
        if (negative_) {
            return Fail(tokenLine_, tokenColumn_, "a '-' without a number after it");
        }
        if (IsSpace(c) || c == ',' || c == ';' || c == '(' || c == ')' || c == '=' || c == '&' ||
            c == '*' || c == '#' || c == ':' || c == '<' || c == '>') {
            if (!IsSpace(c)) {
                previous_ = c;
            }
            return true;
        }
        if (c == '/') {
            state_ = TState::Slash;
            slashLine_ = line_;
            slashColumn_ = column_;
            return true;
        }
        if (c == '{' || c == '[') {
            if (stack_.size() >= kMaxDepth) {
                return Fail(line_, column_, "braces nested deeper than 256");
            }
            const bool values = c == '{' || (previous_ != 'w' && previous_ != ':' &&
                                             previous_ != ']' && previous_ != ')');
            stack_.push_back(values ? c : 'i');
            if (!values) {
                ++skipping_;
            }
            previous_ = c;
            return true;
        }
        if (c == '}' || c == ']') {
            const char open = c == '}' ? '{' : '[';
            if (stack_.empty() ||
                (stack_.back() != open && !(open == '[' && stack_.back() == 'i'))) {
                return Fail(line_, column_, Shown(c) + " that closes no " + Shown(open));
            }
            if (stack_.back() == 'i') {
                --skipping_;
            }
            if (stack_.back() != 'i') {
                lists_ = true;
            }
            stack_.pop_back();
            previous_ = c;
            return true;
        }
        return Fail(line_, column_, Shown(c) + " where a number belongs");
    }

    // Reads values of 0x and two hex digits or of one to three decimal digits, and the
    // spaces, commas and line breaks between them, straight into `made`, from `i` on to
    // the first other character or a value that may go on past the block or runs into
    // a '-'. Where values are read, with no token begun. A run of decimal values may
    // go on past `size`, up to kWindow characters, as far as `readable`; `made` has room
    // for kWindow values more than `size - i` characters make.
    std::size_t HexRun(const char* data, std::size_t size, std::size_t readable, std::size_t i,
                       char*& made) {
        // In locals: what is written through `made` could be any of the members.
        std::uint64_t line = line_;
        std::uint64_t column = column_;
        std::uint64_t tokenColumn = tokenColumn_;
        std::uint64_t tokenLine = tokenLine_;
        std::uint64_t count = 0;
        char previous = previous_;
        int base = base_;
        char* to = made;
        while (i < size) {
            // The values of xxd -i, "0x" and two digits, a comma and a space, at once.
            if (size - i > 6 && data[i] == '0' && (data[i + 1] | 0x20) == 'x' &&
                data[i + 4] == ',' && data[i + 5] == ' ') {
                const std::size_t start = i;
                do {
                    const int high = HexValue(data[i + 2]);
                    const int low = HexValue(data[i + 3]);
                    if ((high | low) < 0) {
                        break;
                    }
                    *to++ = static_cast<char>(high * 16 + low);
                    i += 6;
                } while (size - i > 6 && data[i] == '0' && (data[i + 1] | 0x20) == 'x' &&
                         data[i + 4] == ',' && data[i + 5] == ' ');
                if (i != start) {
                    count += (i - start) / 6;
                    column += i - start;
                    tokenLine = line;
                    tokenColumn = column - 5;
                    previous = ',';
                    base = 1;
                    continue;
                }
            }
            // Not at a 0x value that the run above did not take (the last of a line).
            if (i >= 3 && readable - i >= kWindow && IsDigit(data[i]) &&
                (data[i + 1] | 0x20) != 'x' && !IsDigit(data[i - 1]) && !IsDigit(data[i - 2])) {
                TPlace place{line, column, tokenLine, tokenColumn};
                char* const start = to;
                if (const std::size_t taken = DecimalWindow(data + i, to, place); taken != 0) {
                    count += static_cast<std::size_t>(to - start);
                    line = place.line;
                    column = place.column;
                    tokenLine = place.tokenLine;
                    tokenColumn = place.tokenColumn;
                    i += taken;
                    previous = ',';
                    base = 0;
                    continue;
                }
            }
            const char c = data[i];
            if (c == ' ' || c == ',') {
                previous = c == ',' ? ',' : previous;
                ++column;
                ++i;
                continue;
            }
            if (c == '\n') {
                ++line;
                column = 0;
                ++i;
                continue;
            }
            std::size_t length = 0;
            unsigned value = 0;
            if (c == '0' && size - i >= 5 && (data[i + 1] == 'x' || data[i + 1] == 'X')) {
                const int high = HexValue(data[i + 2]);
                const int low = HexValue(data[i + 3]);
                if ((high | low) < 0) {
                    break;
                }
                value = static_cast<unsigned>(high * 16 + low);
                length = 4;
                base = 1;
            } else {
                // A decimal number of up to three digits; a 0 before another digit is octal.
                while (length < 4 && i + length < size && data[i + length] >= '0' &&
                       data[i + length] <= '9') {
                    value = value * 10 + static_cast<unsigned>(data[i + length] - '0');
                    ++length;
                }
                if (length == 0 || length == 4 || value > 255 || (c == '0' && length > 1)) {
                    break;
                }
                base = 0;
            }
            if (size - i <= length || kWord.value[static_cast<unsigned char>(data[i + length])] ||
                data[i + length] == '-') {
                break;
            }
            *to++ = static_cast<char>(value);
            tokenLine = line;
            tokenColumn = column + 1;
            column += length;
            i += length;
            ++count;
            previous = 'w';
        }
        made = to;
        line_ = line;
        column_ = column;
        tokenLine_ = tokenLine;
        tokenColumn_ = tokenColumn;
        count_ += count;
        previous_ = previous;
        base_ = base;
        return i;
    }

    // The bits set in `bits`, of which there are few.
    static std::uint64_t Count(std::uint64_t bits) {
        std::uint64_t count = 0;
        for (; bits != 0; bits &= bits - 1) {
            ++count;
        }
        return count;
    }

    // The characters that DecimalWindow() looks at.
    static constexpr std::size_t kWindow = 64;

    // Where a run of values lies in the text: its line and column (the characters
    // before it on its line), and the line and column of the last value's first digit.
    struct TPlace {
        std::uint64_t line, column, tokenLine, tokenColumn;
    };

    // Reads the decimal values at `text` that lie in kWindow characters, each of one to
    // three digits (no 0 before another digit) followed by a comma and one or more spaces
    // and line breaks, and writes them at `to`, moving `place` past them. Returns the
    // characters taken, up to the start of the last value begun in the window, or 0
    // (nothing written) where the window does not start so or holds a value over 255.
    // Reads the kWindow characters at `text` and the three before it, of which the two
    // just before are no digits.
    static std::size_t DecimalWindow(const char* text, char*& to, TPlace& place) {
#if defined(__SSE2__)
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t digits = 0;
            std::uint64_t commas = 0;
            std::uint64_t spaces = 0;
            std::uint64_t breaks = 0;
            std::uint64_t zeros = 0;
            std::uint64_t overs = 0;
            // At each character, the number that the three before it make, their
            // characters that are no digits taken as 0: at a comma, the value before it.
            alignas(16) char values[kWindow];
            const auto digit = [](const char* at) {
                const __m128i d = _mm_sub_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8('0'));
                return _mm_and_si128(d, _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
            };
            for (std::size_t part = 0; part < kWindow; part += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + part));
                const auto mask = [&](__m128i m) {
                    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)))
                           << part;
                };
                // Hundreds of 3 and more, or of 2 with more than 55, make more than 255; the
                // hundreds held to 2 and the tens multiply in 16-bit lanes without a carry
                // into the next character.
                const __m128i hundreds = digit(text + part - 3);
                const __m128i tens = digit(text + part - 2);
                const __m128i low =
                    _mm_add_epi8(_mm_mullo_epi16(tens, _mm_set1_epi16(10)), digit(text + part - 1));
                const __m128i two = _mm_set1_epi8(2);
                overs |= mask(_mm_or_si128(_mm_cmpgt_epi8(hundreds, two),
                                           _mm_and_si128(_mm_cmpeq_epi8(hundreds, two),
                                                         _mm_cmpgt_epi8(low, _mm_set1_epi8(55)))));
                _mm_store_si128(
                    reinterpret_cast<__m128i*>(values + part),
                    _mm_add_epi8(_mm_mullo_epi16(_mm_min_epu8(hundreds, two), _mm_set1_epi16(100)),
                                 low));
                digits |= mask(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                             _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1))));
                commas |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')));
                spaces |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
                breaks |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
                zeros |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
            }
            const std::uint64_t white = spaces | breaks;
            const std::uint64_t runs = digits & ~(digits << 1);
            // Up to the last space or line break before a digit, before the first
            // character that is no digit, comma, space or line break, and before the
            // first comma that no space or line break follows.
            const std::uint64_t bad = ~(digits | commas | white) | (commas & ~(white >> 1));
            const std::uint64_t before =
                bad == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::countr_zero(bad)) - 1;
            const std::uint64_t ends = white & runs >> 1 & before;
            if (ends == 0) {
                return 0;
            }
            const int end = 63 - std::countl_zero(ends);
            const std::uint64_t in = (std::uint64_t{2} << end) - 1;
            const std::uint64_t starts = runs & in;
            // Every run of digits after the start, a space or a line break, and before a
            // comma; every comma after a run; no run of four digits or of a 0 and more.
            if ((starts & ~(white << 1 | 1)) != 0 ||
                (commas & in) != ((digits & ~(digits >> 1)) << 1 & in) ||
                (digits & digits >> 1 & digits >> 2 & digits >> 3 & in) != 0 ||
                (zeros & starts & digits >> 1) != 0) {
                return 0;
            }
            // Every value before its comma, no more than 255; before a value's digits
            // there are only other characters: spaces, a comma, or the two before the
            // window.
            if ((overs & commas & in) != 0) {
                return 0;
            }
            char* made = to;
            for (std::uint64_t rest = commas & in; rest != 0; rest &= rest - 1) {
                *made++ = values[std::countr_zero(rest)];
            }
            to = made;
            // The lines and columns, from the line breaks before the last value and
            // before the end.
            const int last = 63 - std::countl_zero(starts);
            const std::uint64_t lineBreaks = breaks & in;
            const std::uint64_t tokenBreaks = lineBreaks & ((std::uint64_t{1} << last) - 1);
            place.tokenLine = place.line + Count(tokenBreaks);
            place.tokenColumn =
                tokenBreaks == 0
                    ? place.column + static_cast<unsigned>(last) + 1
                    : static_cast<unsigned>(last - (63 - std::countl_zero(tokenBreaks)));
            place.line += Count(lineBreaks);
            place.column = lineBreaks == 0
                               ? place.column + static_cast<unsigned>(end) + 1
                               : static_cast<unsigned>(end - (63 - std::countl_zero(lineBreaks)));
            return static_cast<std::size_t>(end) + 1;
        }
#endif
        (void)text, (void)to, (void)place;
        return 0;
    }

    // A word is skipped; a number is a value where values stand.
    bool EndToken(std::string& out) {
        const bool good = Number(token_, out);
        token_.clear();
        return good;
    }

    bool Number(std::string_view token, std::string& out) {
        const bool negative = negative_;
        negative_ = false;
        previous_ = 'w';
        if (token[0] < '0' || token[0] > '9') {
            if (negative) {
                return Fail(tokenLine_, tokenColumn_, "a '-' without a number after it");
            }
            return true;
        }
        if (token.size() == 4 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X') &&
            HexValue(token[2]) >= 0 && HexValue(token[3]) >= 0 && !negative && skipping_ == 0 &&
            !(stack_.empty() && lists_)) {
            // The usual value, 0x and two digits, at once.
            const int value = HexValue(token[2]) * 16 + HexValue(token[3]);
            out.push_back(static_cast<char>(negative ? (256 - value) & 255 : value));
            ++count_;
            base_ = 1;
            return true;
        }
        std::size_t i = 0;
        unsigned radix = 10;
        int base = 0;
        if (token.size() > 1 && token[0] == '0') {
            const char p = token[1];
            if (p == 'x' || p == 'X') {
                radix = 16, base = 1, i = 2;
            } else if (p == 'b' || p == 'B') {
                radix = 2, base = 3, i = 2;
            } else if (p == 'o' || p == 'O') {
                radix = 8, base = 2, i = 2;
            } else {
                radix = 8, base = 2, i = 1;
            }
        }
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; i < token.size(); ++i) {
            const char c = token[i];
            const int d = HexValue(c);
            if (c == '_') {
                continue;
            }
            if (d < 0 || static_cast<unsigned>(d) >= radix) {
                break;
            }
            value = std::min<std::uint64_t>(value * radix + static_cast<unsigned>(d), 1u << 20);
            ++digits;
        }
        // What follows the digits is a type's suffix: u, l, u8, i32 ...
        const std::string_view suffix = token.substr(i);
        const bool suffixGood =
            suffix.empty() || (suffix.find_first_of("uUlLiI") == 0 &&
                               suffix.find_first_not_of("uUlLiIzZsS0123456789") == suffix.npos);
        if ((digits == 0 && radix != 8) || !suffixGood) {
            std::string reason = "'";
            reason.append(token).append("' that is no number");
            return Fail(tokenLine_, tokenColumn_ + (negative ? 1 : 0), std::move(reason));
        }
        if (skipping_ > 0 || (stack_.empty() && lists_)) {
            return true;
        }
        if (negative ? value > 128 : value > 255) {
            return Fail(tokenLine_, tokenColumn_,
                        "a value of " + std::string(negative ? "-" : "") + std::to_string(value) +
                            ": a byte holds -128 to 255");
        }
        out.push_back(static_cast<char>(negative ? (256 - value) & 255 : value));
        ++count_;
        base_ = base;
        return true;
    }

    TState state_ = TState::Normal;
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t tokenLine_ = 0, tokenColumn_ = 0;
    std::uint64_t slashLine_ = 0, slashColumn_ = 0;
    std::uint64_t startLine_ = 0, startColumn_ = 0;
    std::string token_;
    bool negative_ = false;
    bool lists_ = false;
    char previous_ = 0;
    std::size_t skipping_ = 0;
    std::vector<char> stack_;
    std::uint64_t count_ = 0;
    int base_ = 0;
};

// ", 0x" and the two digits of each byte, and two characters to make eight.
struct TValues {
    char text[256][8];
    constexpr TValues() : text() {
        for (int b = 0; b < 256; ++b) {
            const char value[8] = {',', ' ', '0', 'x', kLowerDigits[b >> 4], kLowerDigits[b & 15],
                                   ' ', ' '};
            for (int k = 0; k < 8; ++k) {
                text[b][k] = value[k];
            }
        }
    }
};
constexpr TValues kValues;

// A C array named `name` with its length, twelve values a line, as xxd -i has it.
class TCArrayWriter final : public TDumpWriter {
public:
    explicit TCArrayWriter(std::string name) : name_(std::move(name)) {}
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        if (!started_) {
            out += "unsigned char " + name_ + "[] = {\n";
            started_ = true;
        }
        // Straight into room for the block: eight characters at most a value, and two
        // more that the last may write past its end.
        const std::size_t at = out.size();
        out.resize(at + count * 8 + 2);
        char* made = out.data() + at;
        for (std::size_t i = 0; i < count;) {
            if (count_ == 0) {
                std::memcpy(made, "  0x", 4);
                made = PutHex(made + 4, bytes[i++]);
                ++count_;
                continue;
            }
            std::size_t column = count_ % kPerLine;
            if (column == 0) {
                std::memcpy(made, ",\n  0x", 6);
                made = PutHex(made + 6, bytes[i++]);
                column = 1;
                ++count_;
            }
            // The rest of the line, each value as ", 0x" and its digits.
            const std::size_t run = std::min(kPerLine - column, count - i);
            for (std::size_t k = 0; k < run; ++k) {
                std::memcpy(made, kValues.text[bytes[i + k]], 8);
                made += 6;
            }
            i += run;
            count_ += run;
        }
        out.resize(static_cast<std::size_t>(made - out.data()));
    }
    void Finish(std::string& out) override {
        if (!started_) {
            Feed(nullptr, 0, out);
        }
        out += count_ == 0 ? "};\n" : "\n};\n";
        out += "unsigned int " + name_ + "_len = " + std::to_string(count_) + ";\n";
    }

private:
    static constexpr std::size_t kPerLine = 12;
    std::string name_;
    bool started_ = false;
    std::uint64_t count_ = 0;
};

} // namespace

std::unique_ptr<TDumpReader> MakeCArrayReader() {
    return std::make_unique<TCArrayReader>();
}
std::unique_ptr<TDumpWriter> MakeCArrayWriter(std::string name) {
    return std::make_unique<TCArrayWriter>(std::move(name));
}

} // namespace quorvel::formats
