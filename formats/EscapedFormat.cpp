// Bytes as quoted strings of characters and escapes: C strings, Python b'...'.
#include "formats/Readers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::formats {

namespace {

// The byte of each named escape (\n, \t, \\ ...), -1 for none.
struct TNamedTable {
    signed char value[256];
    constexpr TNamedTable() : value() {
        constexpr char kNamed[][2] = {{'n', '\n'},  {'t', '\t'}, {'r', '\r'}, {'a', '\a'},
                                      {'b', '\b'},  {'f', '\f'}, {'v', '\v'}, {'\\', '\\'},
                                      {'\'', '\''}, {'"', '"'},  {'?', '?'},  {'e', '\x1b'}};
        for (signed char& v : value) {
            v = -1;
        }
        for (const auto& named : kNamed) {
            value[static_cast<unsigned char>(named[0])] = static_cast<signed char>(named[1]);
        }
    }
};
constexpr TNamedTable kNamedTable;

// One or more strings in '...' or "...", a b or B before one (Python), white space,
// commas and '+' between them.
class TEscapedReader final : public TDumpReader {
public:
    bool Feed(std::string_view text, std::string& out) override {
        if (failed_) {
            return false;
        }
        const char* const data = text.data();
        const std::size_t size = text.size();
        std::size_t i = 0;
        while (i < size) {
            if (state_ == TState::Inside) {
                // As far as the next quote that no backslash is before (or a few KiB):
                // room made for more would be filled for nothing.
                std::size_t end = std::min(size, i + kRun);
                for (std::size_t from = i; from < end;) {
                    const void* quote = std::memchr(data + from, quote_, end - from);
                    if (quote == nullptr) {
                        break;
                    }
                    const auto found =
                        static_cast<std::size_t>(static_cast<const char*>(quote) - data);
                    if (found == i || data[found - 1] != '\\') {
                        end = found + 1;
                        break;
                    }
                    from = found + 1;
                }
                const std::size_t at = out.size();
                out.resize(at + (end - i) + 16); // and 16 that a copy may write past
                char* made = out.data() + at;
                i = InsideRun(data, end, i, made);
                out.resize(static_cast<std::size_t>(made - out.data()));
                if (i == size) {
                    break;
                }
                if (i == end && end < size && data[i - 1] != quote_) {
                    continue;
                }
            }
            const char c = data[i++];
            ++column_;
            if (!Step(c, out)) {
                return false;
            }
            if (c == '\n') {
                ++line_;
                column_ = 0;
            }
        }
        return true;
    }
    bool Finish(std::string& /*out*/) override {
        if (!failed_ && state_ != TState::Outside && state_ != TState::Prefix) {
            return Fail(startLine_, startColumn_, "a string that is not closed");
        }
        if (!failed_ && state_ == TState::Prefix) {
            return Fail(line_, std::max<std::uint64_t>(column_, 1),
                        "a 'b' without a string after it");
        }
        return !failed_;
    }
    std::string Describe() const override {
        return std::string("escaped string: ") + std::to_string(strings_) +
               (strings_ == 1 ? " string" : " strings") + (python_ ? ", Python bytes" : "");
    }

private:
    enum class TState { Outside, Prefix, Inside, Escape, Hex, Octal };
    static constexpr std::size_t kRun = 4096;

    bool Step(char c, std::string& out) {
        switch (state_) {
        case TState::Outside:
            if (c == 'b' || c == 'B') {
                state_ = TState::Prefix;
                python_ = true;
                return true;
            }
            [[fallthrough]];
        case TState::Prefix:
            if (c == '\'' || c == '"') {
                quote_ = c;
                state_ = TState::Inside;
                startLine_ = line_;
                startColumn_ = column_;
                ++strings_;
                return true;
            }
            if (state_ == TState::Outside && (IsSpace(c) || c == ',' || c == '+')) {
                return true;
            }
            return Fail(line_, column_, Shown(c) + " where a quoted string belongs");
        case TState::Inside:
            if (c == quote_) {
                state_ = TState::Outside;
            } else if (c == '\\') {
                state_ = TState::Escape;
            } else if (c == '\n') {
                return Fail(line_, column_, "a line break inside a quoted string");
            } else {
                out.push_back(c);
            }
            return true;
        case TState::Escape:
            return Escape(c, out);
        case TState::Hex: {
            const int d = HexValue(c);
            if (d >= 0 && digits_ < 2) {
                value_ = value_ * 16 + static_cast<unsigned>(d);
                ++digits_;
                return true;
            }
            if (digits_ == 0) {
                return Fail(line_, column_, Shown(c) + " where a hex digit of \\x belongs");
            }
            out.push_back(static_cast<char>(value_));
            state_ = TState::Inside;
            return Step(c, out);
        }
        case TState::Octal:
            if (c >= '0' && c <= '7' && digits_ < 3) {
                value_ = value_ * 8 + static_cast<unsigned>(c - '0');
                ++digits_;
                if (value_ > 255) {
                    return Fail(line_, column_, "an octal escape above \\377");
                }
                return true;
            }
            out.push_back(static_cast<char>(value_));
            state_ = TState::Inside;
            return Step(c, out);
        }
        return true;
    }

    // The backslashes among the 16 characters at `text`, and the quotes and line
    // breaks, as bit masks (bit k for character k).
    static void Specials(const char* text, char quote, std::uint32_t& escapes,
                         std::uint32_t& stops) {
#if defined(__SSE2__)
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
        escapes =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
        stops = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(v, _mm_set1_epi8(quote)), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
#else
        escapes = stops = 0;
        for (unsigned k = 0; k < 16; ++k) {
            escapes |= static_cast<std::uint32_t>(text[k] == '\\') << k;
            stops |= static_cast<std::uint32_t>(text[k] == quote || text[k] == '\n') << k;
        }
#endif
    }

    // Inside a string: reads characters as they are and the escapes \n, \xHH, \ooo and
    // the like that end within the block straight into `made`, from `i` on to the
    // first character that Step() takes.
    std::size_t InsideRun(const char* data, std::size_t size, std::size_t i, char*& made) {
        const char quote = quote_;
        const std::size_t start = i;
        char* to = made;
        // 16 characters at a time: the escapes among them one after another, the
        // characters between them as they are, up to a quote or line break that no escape
        // takes. The characters between are copied 16 at a time from anywhere in the
        // window: 32 characters are read in all.
        bool stopped = false;
        while (!stopped && size - i >= 32) {
            std::uint32_t escapes = 0;
            std::uint32_t stops = 0;
            Specials(data + i, quote, escapes, stops);
            const char* const window = data + i;
            const std::uint32_t limit =
                stops == 0 ? 16 : static_cast<std::uint32_t>(std::countr_zero(stops));
            escapes &= (1u << limit) - 1;
            std::uint32_t at = 0; // in the window
            while (escapes != 0) {
                const auto p = static_cast<std::uint32_t>(std::countr_zero(escapes));
                std::memcpy(to, window + at, 16);
                to += p - at;
                const char* const e = window + p;
                const int high = HexValue(e[2]);
                const int low = HexValue(e[3]);
                const int named = kNamedTable.value[static_cast<unsigned char>(e[1])];
                if (e[1] == 'x' && (high | low) >= 0) {
                    *to++ = static_cast<char>(high * 16 + low);
                    at = p + 4;
                } else if (named >= 0) {
                    *to++ = static_cast<char>(named);
                    at = p + 2;
                } else if (e[1] >= '0' && e[1] <= '3' && e[2] >= '0' && e[2] <= '7' &&
                           e[3] >= '0' && e[3] <= '7') {
                    *to++ = static_cast<char>((e[1] - '0') * 64 + (e[2] - '0') * 8 + (e[3] - '0'));
                    at = p + 4;
                } else {
                    // An escape that Step() reads.
                    at = p;
                    stopped = true;
                    break;
                }
                escapes &= ~((1u << at) - 1);
            }
            if (!stopped && at < limit) {
                std::memcpy(to, window + at, 16);
                to += limit - at;
                at = limit;
            }
            // A quote or line break that no escape took ends the run.
            stopped = stopped || (stops != 0 && at == limit);
            i += at;
        }
        if (stopped) {
            made = to;
            column_ += i - start;
            return i;
        }
        // The last few characters as they are, and the escapes that end before the last.
        while (i < size) {
            const char c = data[i];
            if (c != quote && c != '\\' && c != '\n') {
                *to++ = c;
                ++i;
                continue;
            }
            // \xHH and \ooo end at the character after them: five in all.
            if (c != '\\' || size - i < 5) {
                break;
            }
            const char e = data[i + 1];
            const int named = kNamedTable.value[static_cast<unsigned char>(e)];
            const int high = HexValue(data[i + 2]);
            const int low = HexValue(data[i + 3]);
            if (e == 'x' && (high | low) >= 0) {
                *to++ = static_cast<char>(high * 16 + low);
                i += 4;
            } else if (named >= 0) {
                *to++ = static_cast<char>(named);
                i += 2;
            } else if (e >= '0' && e <= '3' && data[i + 2] >= '0' && data[i + 2] <= '7' &&
                       data[i + 3] >= '0' && data[i + 3] <= '7') {
                *to++ = static_cast<char>((e - '0') * 64 + (data[i + 2] - '0') * 8 +
                                          (data[i + 3] - '0'));
                i += 4;
            } else {
                break;
            }
        }
        made = to;
        column_ += i - start;
        return i;
    }

    bool Escape(char c, std::string& out) {
        static constexpr struct {
            char name;
            char value;
        } kNamed[] = {{'n', '\n'},  {'t', '\t'}, {'r', '\r'}, {'a', '\a'},
                      {'b', '\b'},  {'f', '\f'}, {'v', '\v'}, {'\\', '\\'},
                      {'\'', '\''}, {'"', '"'},  {'?', '?'},  {'e', '\x1b'}};
        state_ = TState::Inside;
        for (const auto& named : kNamed) {
            if (c == named.name) {
                out.push_back(named.value);
                return true;
            }
        }
        if (c == '\n') {
            return true; // a line continued
        }
        if (c == 'x') {
            state_ = TState::Hex;
            value_ = 0;
            digits_ = 0;
            return true;
        }
        if (c >= '0' && c <= '7') {
            state_ = TState::Octal;
            value_ = static_cast<unsigned>(c - '0');
            digits_ = 1;
            return true;
        }
        return Fail(line_, column_ - 1, std::string("an unknown escape \\") + c);
    }

    TState state_ = TState::Outside;
    char quote_ = '"';
    unsigned value_ = 0;
    int digits_ = 0;
    bool python_ = false;
    std::uint64_t strings_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t startLine_ = 0, startColumn_ = 0;
};

// How a C string (or a Python bytes literal) writes each byte.
struct TEscape {
    char text[4];
    unsigned char size;
};
struct TEscapes {
    TEscape escape[256];
    constexpr explicit TEscapes(bool python) : escape() {
        const char quote = python ? '\'' : '"';
        for (int v = 0; v < 256; ++v) {
            const auto b = static_cast<unsigned char>(v);
            TEscape& e = escape[v];
            if (b == '\\' || b == static_cast<unsigned char>(quote)) {
                e = {{'\\', static_cast<char>(b)}, 2};
            } else if (b == '\n' || b == '\t' || b == '\r') {
                e = {{'\\', b == '\n' ? 'n' : b == '\t' ? 't' : 'r'}, 2};
            } else if (Printable(b) && !(b == '?' && !python)) {
                e = {{static_cast<char>(b)}, 1};
            } else if (python) {
                e = {{'\\', 'x', kLowerDigits[b >> 4], kLowerDigits[b & 15]}, 4};
            } else {
                e = {{'\\', static_cast<char>('0' + (b >> 6)),
                      static_cast<char>('0' + ((b >> 3) & 7)), static_cast<char>('0' + (b & 7))},
                     4};
            }
        }
    }
};
constexpr TEscapes kCEscapes(false);
constexpr TEscapes kPythonEscapes(true);

// A C string, split into strings of up to 64 bytes a line that the compiler joins,
// with octal escapes of three digits so that no digit after one is taken into it; or
// a Python bytes literal on one line, with the escapes of Python's repr.
class TEscapedWriter final : public TDumpWriter {
public:
    explicit TEscapedWriter(bool python) : python_(python) {}
    void Feed(const unsigned char* bytes, std::size_t count, std::string& out) override {
        // Straight into room for the longest text the block can make: four characters a
        // byte, and three for each string's end and start.
        const std::size_t at = out.size();
        out.resize(at + count * 4 + (count / 64 + 1) * 3);
        char* made = out.data() + at;
        const TEscape* const escapes = (python_ ? kPythonEscapes : kCEscapes).escape;
        for (std::size_t i = 0; i < count;) {
            if (!open_) {
                if (!python_ && count_ != 0) {
                    *made++ = '\n';
                }
                if (python_) {
                    *made++ = 'b';
                    *made++ = '\'';
                } else {
                    *made++ = '"';
                }
                open_ = true;
            }
            // The rest of the string: a C string's 64 bytes, a Python literal's all.
            const std::size_t run =
                python_ ? count - i : std::min<std::size_t>(count - i, 64 - count_ % 64);
            for (std::size_t k = 0; k < run; ++k) {
                const TEscape& escape = escapes[bytes[i + k]];
                std::memcpy(made, escape.text, 4);
                made += escape.size;
            }
            i += run;
            count_ += run;
            if (!python_ && count_ % 64 == 0) {
                *made++ = '"';
                open_ = false;
            }
        }
        out.resize(static_cast<std::size_t>(made - out.data()));
    }
    void Finish(std::string& out) override {
        if (!open_) {
            out += python_ ? "b'" : count_ == 0 ? "\"" : "";
            open_ = count_ == 0 || python_;
        }
        out += open_ ? (python_ ? "'\n" : "\"\n") : "\n";
    }

private:
    bool python_;
    bool open_ = false;
    std::uint64_t count_ = 0;
};

} // namespace

std::unique_ptr<TDumpReader> MakeEscapedReader() {
    return std::make_unique<TEscapedReader>();
}
std::unique_ptr<TDumpWriter> MakeEscapedWriter(bool python) {
    return std::make_unique<TEscapedWriter>(python);
}

} // namespace quorvel::formats
