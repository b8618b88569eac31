#include "formats/Formats.h"

#include "formats/Readers.h"

namespace quorvel::formats {

namespace {

std::unique_ptr<TDumpReader> IhexReader() {
    return MakeIhexReader();
}
std::unique_ptr<TDumpReader> SrecReader() {
    return MakeSrecReader();
}
std::unique_ptr<TDumpWriter> CArrayWriter() {
    return MakeCArrayWriter();
}
std::unique_ptr<TDumpWriter> EscapedWriter() {
    return MakeEscapedWriter();
}

constexpr TFormat kFormats[] = {
    {"xxd", "xxd's dump: offsets, any grouping (-g), little-endian groups (-e), widths (-c)",
     "xxd -g1", MakeXxdReader, MakeXxdWriter},
    {"xxd-plain", "xxd -p: hex digits in pairs, white space anywhere", "xxd -p", MakeXxdPlainReader,
     MakeXxdPlainWriter},
    {"xxd-bits", "xxd -b: offsets, binary digits, text column", "xxd -b", MakeXxdBitsReader,
     MakeXxdBitsWriter},
    {"hexdump", "hexdump -C and hd, '*' for repeated lines", "hexdump -C", MakeHexdumpReader,
     MakeHexdumpWriter},
    {"od", "od -t x1, o1, u1 or d1, offsets -A x, d, o or n, '*' for repeated lines",
     "od -An -tx1 -v", MakeOdReader, MakeOdWriter},
    {"gdb", "gdb's x/Nxb, x/Ndb, x/Nub and x/Ntb", "", MakeGdbReader, nullptr},
    {"c-array",
     "numbers in 0x hex, decimal, octal or 0b binary: C, C++, Rust, Go, Java, "
     "JavaScript, xxd -i",
     "a C array with its length", MakeCArrayReader, CArrayWriter},
    {"escaped", "quoted strings of characters and escapes: C, Python b'...'", "a C string",
     MakeEscapedReader, EscapedWriter},
    {"base64", "base64 and base64url, with or without padding", "base64, 76 a line",
     MakeBase64Reader, MakeBase64Writer},
    {"ihex", "Intel HEX, record types 00 to 05, gaps filled with FF", "Intel HEX", IhexReader,
     MakeIhexWriter},
    {"srec", "Motorola S-records S0 to S9, gaps filled with FF", "S-records", SrecReader,
     MakeSrecWriter},
};

// The bytes that a format reads from the head: as they are while they are few, else
// their count and an FNV-1a digest of them all.
struct TRead {
    TCandidate candidate{};
    std::string bytes;
    std::uint64_t folded = 0; // bytes in the digest
    std::uint64_t digest = 0xcbf29ce484222325u;
    bool marked = false;

    void Fold(std::string_view made) {
        for (char c : made) {
            digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        }
        folded += made.size();
    }
    bool Same(const TRead& other) const {
        return folded == other.folded && digest == other.digest && bytes == other.bytes;
    }
};

} // namespace

std::span<const TFormat> Formats() {
    return kFormats;
}

const TFormat* FindFormat(std::string_view name) {
    for (const TFormat& format : kFormats) {
        if (format.name == name) {
            return &format;
        }
    }
    return nullptr;
}

std::vector<TCandidate> Detect(std::string_view head, bool whole) {
    if (!whole) {
        // Only whole lines: a line cut short may fit no format.
        const std::size_t end = head.rfind('\n');
        head = end == std::string_view::npos ? head : head.substr(0, end + 1);
    }
    // Hex digits alone are also base64, and bare decimal numbers a list: such a text is
    // taken for hex, and a list needs a comma.
    const bool hexOnly =
        head.find_first_not_of("0123456789abcdefABCDEF \t\r\n") == std::string_view::npos;
    const bool commas = head.find(',') != std::string_view::npos;
    std::vector<TRead> reads;
    bool anyMarked = false;
    for (const TFormat& format : kFormats) {
        if ((format.name == "base64" && hexOnly) || (format.name == "c-array" && !commas)) {
            continue;
        }
        const std::unique_ptr<TDumpReader> reader = format.reader();
        TRead read;
        // A repeat or a gap may stand for far more bytes than the head holds: those are
        // folded into the digest as they are made.
        reader->SetSpill([&read](std::string& out) {
            read.Fold(out);
            out.clear();
        });
        if (!reader->Feed(head, read.bytes) || (whole && !reader->Finish(read.bytes))) {
            continue;
        }
        if (read.folded != 0) {
            read.Fold(read.bytes);
            read.bytes.clear();
        }
        if (read.folded == 0 && read.bytes.empty()) {
            continue;
        }
        read.candidate = {&format, reader->Describe()};
        read.marked = reader->Marked();
        anyMarked = anyMarked || read.marked;
        reads.push_back(std::move(read));
    }
    std::vector<TCandidate> candidates;
    std::vector<const TRead*> seen;
    for (const TRead& read : reads) {
        if (anyMarked && !read.marked) {
            continue;
        }
        bool same = false;
        for (const TRead* other : seen) {
            same = same || other->Same(read);
        }
        if (!same) {
            seen.push_back(&read);
            candidates.push_back(read.candidate);
        }
    }
    return candidates;
}

} // namespace quorvel::formats
