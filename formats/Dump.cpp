#include "formats/Dump.h"

#include <cstring>

namespace quorvel::formats {

bool TDumpReader::Fail(std::uint64_t line, std::uint64_t column, std::string reason) {
    failed_ = true;
    error_ = {line, column, std::move(reason)};
    return false;
}

bool TLineReader::Take(std::string_view line, std::string& out) {
    ++line_;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return ReadLine(line, out);
}

bool TLineReader::Feed(std::string_view text, std::string& out) {
    if (failed_) {
        return false;
    }
    while (!text.empty()) {
        const void* found = std::memchr(text.data(), '\n', text.size());
        const std::size_t end =
            found == nullptr
                ? text.size()
                : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (partial_.size() + end > kMaxLine) {
            return Fail(line_ + 1, kMaxLine + 1,
                        "a line longer than " + std::to_string(kMaxLine) + " characters");
        }
        if (found == nullptr) {
            partial_.append(text);
            return true;
        }
        bool good = false;
        if (partial_.empty()) {
            good = Take(text.substr(0, end), out);
        } else {
            partial_.append(text.substr(0, end));
            good = Take(partial_, out);
            partial_.clear();
        }
        if (!good) {
            return false;
        }
        text.remove_prefix(end + 1);
    }
    return true;
}

bool TLineReader::Finish(std::string& out) {
    if (failed_) {
        return false;
    }
    if (!partial_.empty()) {
        const std::string last = std::move(partial_);
        partial_.clear();
        if (!Take(last, out)) {
            return false;
        }
    }
    return End(out);
}

void THexLinesWriter::Feed(const unsigned char* bytes, std::size_t count, std::string& out) {
    for (std::size_t i = 0; i < count; ++i) {
        out += separator_;
        out += kLowerDigits[bytes[i] >> 4];
        out += kLowerDigits[bytes[i] & 15];
        if (++column_ == perLine_) {
            out += '\n';
            column_ = 0;
        }
    }
}

void THexLinesWriter::Finish(std::string& out) {
    if (column_ != 0) {
        out += '\n';
    }
}

std::string Shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7f) {
        return std::string("'") + c + "'";
    }
    if (c == ' ') {
        return "a space";
    }
    return "the byte " + Hex(byte, 2, true);
}

std::string Hex(std::uint64_t value, int digits, bool upper) {
    const char* set = upper ? kUpperDigits : kLowerDigits;
    std::string text;
    while (value != 0 || digits > 0) {
        text.insert(text.begin(), set[value & 15]);
        value >>= 4;
        --digits;
    }
    return text;
}

} // namespace quorvel::formats
