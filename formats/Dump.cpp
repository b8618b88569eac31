/*
 * Holds the parts that the readers and writers of dumps share: recording an error, cutting
 * streamed text into lines, writing bytes as hex lines, and formatting characters and numbers.
 * TLineReader's Feed offers text at a line's start to Lines for taking in bulk and passes other
 * lines through Take to ReadLine, keeping an unfinished line in partial_ until its end comes or
 * Finish reads it. After a failure, failed_ makes further calls return false at once.
 */
#include "formats/Dump.h"

#include <algorithm>
#include <cstring>

namespace quorvel::formats {

// Returns false so that a reader can record the error and leave in one statement.
bool TDumpReader::Fail(std::uint64_t line, std::uint64_t column, std::string reason) {
    failed_ = true;
    error_ = {line, column, std::move(reason)};
    return false;
}

bool TLineReader::Take(std::string_view line, std::string& out) {
    // Counted before ReadLine runs, because FailAt reports line_ as the current line.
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
        // Lines must begin at a line's start, which `text` does when no unfinished line is held.
        if (partial_.empty()) {
            for (std::size_t taken = 0; (taken = Lines(text, out)) != 0;) {
                text.remove_prefix(taken);
            }
            if (text.empty()) {
                break;
            }
        }
        const void* found = std::memchr(text.data(), '\n', text.size());
        const std::size_t end =
            found == nullptr
                ? text.size()
                : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        // Checked before anything is appended, so partial_ never outgrows kMaxLine. The length
        // leaves out the LF but includes a CR. Take has not counted this line yet, hence line_ +
        // 1.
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
            // Cleared after Take, which is given a view into this very string.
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
    // A last line without a line feed is read like the others; text that ends in a line feed
    // leaves nothing here and adds no empty line.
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
    // Straight into room made for the whole block.
    const std::size_t at = out.size();
    // One break more than count / perLine_ covers a line begun earlier: with 16 a line, column 10
    // and 30 bytes, the runs are 6, 16 and 8 with two breaks. perLine_ must not be 0.
    out.resize(at + count * (2 + separatorSize_) + count / perLine_ + 1);
    char* made = out.data() + at;
    for (std::size_t i = 0; i < count;) {
        // The rest of the line, with no check between its values.
        const std::size_t run = std::min(count - i, perLine_ - column_);
        // The separator's size is tested once a run, outside the loops over the bytes.
        if (separatorSize_ == 0) {
            for (std::size_t k = 0; k < run; ++k) {
                made = PutHex(made, bytes[i + k]);
            }
        } else if (separatorSize_ == 1) {
            const char separator = separator_[0];
            for (std::size_t k = 0; k < run; ++k) {
                made[0] = separator;
                made = PutHex(made + 1, bytes[i + k]);
            }
        } else {
            for (std::size_t k = 0; k < run; ++k) {
                std::memcpy(made, separator_, separatorSize_);
                made = PutHex(made + separatorSize_, bytes[i + k]);
            }
        }
        i += run;
        column_ += run;
        if (column_ == perLine_) {
            *made++ = '\n';
            column_ = 0;
        }
    }
    out.resize(static_cast<std::size_t>(made - out.data()));
}

void THexLinesWriter::Finish(std::string& out) {
    // A full line already got its break in Feed, so only one left open needs it.
    if (column_ != 0) {
        out += '\n';
    }
}

std::string Shown(char c) {
    // Made unsigned first: where char is signed, bytes from 0x80 on would compare as negative.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7f) {
        return std::string("'") + c + "'";
    }
    if (c == ' ') {
        return "a space";
    }
    return "the byte " + Hex(byte, 2, true);
}

char* PutWideOffset(char* to, std::uint64_t value) {
    int digits = 8;
    // The test for 16 comes first, since shifting a 64-bit value by 64 is undefined. 0x123456789
    // takes nine digits.
    while (digits < 16 && (value >> (4 * digits)) != 0) {
        ++digits;
    }
    for (int d = digits; d-- > 0;) {
        *to++ = kLowerDigits[(value >> (4 * d)) & 15];
    }
    return to;
}

std::string Hex(std::uint64_t value, int digits, bool upper) {
    const char* set = upper ? kUpperDigits : kLowerDigits;
    std::string text;
    // `digits` is a least width, filled with zeros, and larger values take more: Hex(0x1f, 4) is
    // "001f" and Hex(0x123, 2) is "123". Zero with no digits asked for gives an empty text.
    while (value != 0 || digits > 0) {
        text.insert(text.begin(), set[value & 15]);
        value >>= 4;
        --digits;
    }
    return text;
}

} // namespace quorvel::formats
