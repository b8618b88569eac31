#include "cli/ConvertCommand.h"

#include "engine/BaseInfo.h"
#include "engine/ByteDump.h"
#include "engine/ConversionWalk.h"
#include "formats/Formats.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace quorvel::cli {

namespace {

struct TTextFormName {
    std::string_view name;
    TTextForm form;
};
constexpr TTextFormName kFormNames[] = {{"hex", TTextForm::Hex},
                                        {"dec", TTextForm::Dec},
                                        {"bin", TTextForm::Bin},
                                        {"bytes", TTextForm::Bytes}};

bool FormOf(std::string_view name, TTextForm& form) {
    for (const TTextFormName& f : kFormNames) {
        if (f.name == name) {
            form = f.form;
            return true;
        }
    }
    return false;
}

// The base of number text of `form`, none for raw bytes, so that a caller must say what
// it does with bytes: the base whose name (its codec's, engine/BaseKind.h) is the form's
// name in any case. Each base's own rules (its digits, its conversion, its messages)
// live in its codec.
std::optional<TBaseKind> KindOf(TTextForm form) {
    const auto named = std::find_if(std::begin(kFormNames), std::end(kFormNames),
                                    [form](const TTextFormName& f) { return f.form == form; });
    for (const TBaseKind kind : kAllBases) {
        const std::string_view name = BaseInfo(kind).name;
        if (std::equal(name.begin(), name.end(), named->name.begin(), named->name.end(),
                       [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
            return kind;
        }
    }
    return std::nullopt;
}

// The most characters a text conversion writes for one character it reads: the last
// digit of a group may complete a value of eight binary digits.
constexpr std::size_t kMaxTextGrowth = 8;
// Room beyond the largest output, for the wide stores of the last value.
constexpr std::size_t kSpare = 16;
// The most characters that raw bytes are turned into before they are written: a block
// is dumped in parts, so that the output buffer, and the memory it makes resident, stays
// this small whatever the block size (binary text takes nine characters a byte). Each
// part costs its own guarded read and write; in parts of 1 MiB they cost 3% of the time.
constexpr std::size_t kDumpRoom = std::size_t{2} << 20;

// The walk takes a block in pieces of kPiece characters; before walking one it asks
// memory, cache line by cache line, for the kPiece characters from kAhead characters
// into it on: the rest of this piece and the start of the next. Sizes measured best
// on mapped text.
constexpr std::size_t kPiece = 2048;
constexpr std::size_t kAhead = 768;
constexpr std::size_t kCacheLine = 64;

std::string SystemMessage(int error) {
    return std::strerror(error);
}

bool WriteOut(const TWriter& write, const char* data, std::size_t size, std::string& report) {
    if (size == 0 || write(std::string_view(data, size))) {
        return true;
    }
    report = std::string(kProgram) + ": write error: " + SystemMessage(errno);
    return false;
}

std::string ReadFailure(std::string_view inputName) {
    return std::string(kProgram) + ": " + std::string(inputName) +
           ": cannot read: " + SystemMessage(errno);
}

// Input copied block by block into a buffer by a reader.
class TReadSource {
public:
    TReadSource(const TReader& read, std::size_t blockSize)
        : read_(read), size_(blockSize), buffer_(new char[blockSize]) {}
    std::size_t BlockSize() const { return size_; }
    // The next block, empty at the end; false with errno set when the read fails.
    bool Next(std::string_view& block) {
        const std::ptrdiff_t got = read_(buffer_.get(), size_);
        if (got < 0) {
            return false;
        }
        block = std::string_view(buffer_.get(), static_cast<std::size_t>(got));
        return true;
    }
    // Runs `touch`, which reads the last block; a buffer is always readable.
    template <class F> bool Touch(F& touch) {
        touch();
        return true;
    }

private:
    const TReader& read_;
    std::size_t size_;
    // Left uninitialised: only what is read is touched, and so made resident.
    std::unique_ptr<char[]> buffer_;
};

// Input walked in place, window by window.
class TWindowSource {
public:
    explicit TWindowSource(TInputWindows& input) : input_(input) {}
    std::size_t BlockSize() const { return std::max<std::size_t>(input_.WindowSize(), 1); }
    bool Next(std::string_view& block) {
        block = input_.Next();
        return true;
    }
    template <class F> bool Touch(F& touch) {
        return input_.Touch([](void* context) { (*static_cast<F*>(context))(); }, &touch);
    }

private:
    TInputWindows& input_;
};

// A source's blocks handed out in parts of at most a given size, each read within the
// source's Touch of its block.
template <class Source> class TPartSource {
public:
    TPartSource(Source& source, std::size_t partSize) : source_(source), size_(partSize) {}
    std::size_t BlockSize() const { return size_; }
    bool Next(std::string_view& part) {
        if (rest_.empty() && !source_.Next(rest_)) {
            return false;
        }
        part = rest_.substr(0, size_);
        rest_.remove_prefix(part.size());
        return true;
    }
    template <class F> bool Touch(F& touch) { return source_.Touch(touch); }

private:
    Source& source_;
    std::size_t size_;
    std::string_view rest_; // of the block, after the part handed out
};

// Takes the source block by block: `take` reads a block within the source's Touch,
// which guards a mapped file, and returns an exit status; once the Touch has found the
// block readable, `settle` gets that status and returns the block's, and one other
// than kExitOk ends the walk with it. What the block made is to be written in `settle`:
// a mapped file that shrank has its Touch fail after bytes past its end were read.
// Returns kExitOk at the end of the source, or kExitTrouble with `report` set when
// the input cannot be read.
template <class Source, class Take, class Settle>
int EachBlock(Source& source, std::string_view inputName, std::string& report, Take take,
              Settle settle) {
    for (;;) {
        std::string_view block;
        if (!source.Next(block)) {
            report = ReadFailure(inputName);
            return kExitTrouble;
        }
        if (block.empty()) {
            return kExitOk;
        }
        int status = kExitOk;
        auto step = [&] { status = take(block); };
        if (!source.Touch(step)) {
            report = ReadFailure(inputName);
            return kExitTrouble;
        }
        status = settle(status);
        if (status != kExitOk) {
            return status;
        }
    }
}

// Takes the source block by block. `convert` reads a block (within the source's Touch),
// puts what it makes into `out` and tells how much; that is written before the next
// block is taken. Returns kExitOk at the end of the source, kExitBadInput when
// `convert` returned false (its output written), or kExitTrouble with `report` set
// when the input cannot be read or the output cannot be written.
template <class Source, class Convert>
int ForEachBlock(Source& source, const char* out, const TWriter& write, std::string_view inputName,
                 std::string& report, Convert convert) {
    std::size_t written = 0;
    bool going = true;
    return EachBlock(
        source, inputName, report,
        [&](std::string_view block) {
            written = 0;
            going = convert(block, written);
            return kExitOk;
        },
        [&](int /*status*/) {
            if (!WriteOut(write, out, written, report)) {
                return kExitTrouble;
            }
            return going ? kExitOk : kExitBadInput;
        });
}

template <class Source>
int DumpBytes(TBaseKind to, std::size_t width, Source& whole, const TWriter& write,
              std::string_view inputName, std::string& report) {
    TByteDump dump(to, width);
    const std::size_t perByte = dump.MaxOutput(1) - dump.MaxOutput(0);
    TPartSource<Source> source(
        whole,
        std::clamp<std::size_t>((kDumpRoom - dump.MaxOutput(0)) / perByte, 1, whole.BlockSize()));
    const std::unique_ptr<char[]> out(new char[dump.MaxOutput(source.BlockSize())]);
    const int status =
        ForEachBlock(source, out.get(), write, inputName, report,
                     [&](std::string_view block, std::size_t& written) {
                         written = dump.Feed(reinterpret_cast<const unsigned char*>(block.data()),
                                             block.size(), out.get());
                         return true;
                     });
    if (status != kExitOk) {
        return status;
    }
    const std::size_t written = dump.Finish(out.get());
    return WriteOut(write, out.get(), written, report) ? kExitOk : kExitTrouble;
}

// The window's message for the stop, on one line.
std::string OneLineStopMessage(TBaseKind from, TConversionStop stop) {
    std::string message(StopMessage(from, stop));
    std::replace(message.begin(), message.end(), '\r', ' ');
    return message;
}

// Number text in, through the walk, into `Out`: digit text of one base or raw bytes.
template <class Out, class Source>
int WalkText(TBaseKind from, Source& source, const TWriter& write, std::string_view inputName,
             std::string& report) {
    const std::unique_ptr<char[]> out(new char[source.BlockSize() * kMaxTextGrowth + kSpare]);
    TConversionWalk walk(from);
    // Each block is walked piece by piece, and the text ahead is on its way from memory
    // while a piece is walked, which a mapped file needs: its pages come from memory,
    // not from a buffer just filled.
    const int status = ForEachBlock(
        source, out.get(), write, inputName, report,
        [&](std::string_view block, std::size_t& written) {
            Out sink{out.get()};
            bool going = true;
            for (std::size_t at = 0; at < block.size() && going; at += kPiece) {
                const std::size_t aheadEnd = std::min(block.size(), at + kAhead + kPiece);
                for (std::size_t line = at + kAhead; line < aheadEnd; line += kCacheLine) {
                    __builtin_prefetch(block.data() + line);
                }
                going = walk.Feed(block.substr(at, kPiece), sink);
            }
            written = static_cast<std::size_t>(sink.at - out.get());
            return going;
        });
    if (status == kExitBadInput) {
        report = std::string(inputName) + ":" + std::to_string(walk.ErrorLine()) + ":" +
                 std::to_string(walk.ErrorColumn()) + ": " + OneLineStopMessage(from, walk.Stop());
    }
    if (status != kExitOk) {
        return status;
    }
    Out sink{out.get()};
    walk.Finish(sink);
    return WriteOut(write, out.get(), static_cast<std::size_t>(sink.at - out.get()), report)
               ? kExitOk
               : kExitTrouble;
}

// The most characters taken at once from a block, so that what is made of them stays
// small whatever the block.
constexpr std::size_t kFormatPiece = 1 << 18;

// Bytes in one of three ways, from a format's reader, from number text through the
// walk, or as they come.
class TByteSource {
public:
    TByteSource(const TConvertOptions& options, std::string_view inputName)
        : kind_(KindOf(options.from)), inputName_(inputName) {
        if (options.fromFormat != nullptr) {
            reader_ = options.fromFormat->reader();
        } else if (kind_) {
            walk_.emplace(*kind_);
        }
    }
    void Use(const formats::TFormat& format) {
        reader_ = format.reader();
        reader_->SetSpill(spill_);
    }
    // Where the bytes go while a short text stands for many.
    void SetSpill(std::function<void(std::string&)> spill) {
        spill_ = std::move(spill);
        if (reader_) {
            reader_->SetSpill(spill_);
        }
    }
    // Whether the bytes are the text as it comes.
    bool Raw() const { return !reader_ && !walk_; }
    // Appends the bytes of `text`; false with `report` set at bad input.
    bool Feed(std::string_view text, std::string& bytes, std::string& report) {
        if (reader_) {
            return reader_->Feed(text, bytes) || Located(report);
        }
        if (!walk_) {
            bytes.append(text);
            return true;
        }
        const std::size_t at = bytes.size();
        bytes.resize(at + text.size() + kSpare);
        TByteOut sink{bytes.data() + at};
        const bool going = walk_->Feed(text, sink);
        bytes.resize(static_cast<std::size_t>(sink.at - bytes.data()));
        if (!going) {
            report = std::string(inputName_) + ":" + std::to_string(walk_->ErrorLine()) + ":" +
                     std::to_string(walk_->ErrorColumn()) + ": " +
                     OneLineStopMessage(*kind_, walk_->Stop());
        }
        return going;
    }
    bool Finish(std::string& bytes, std::string& report) {
        if (reader_) {
            return reader_->Finish(bytes) || Located(report);
        }
        if (walk_) {
            const std::size_t at = bytes.size();
            bytes.resize(at + kSpare);
            TByteOut sink{bytes.data() + at};
            walk_->Finish(sink);
            bytes.resize(static_cast<std::size_t>(sink.at - bytes.data()));
        }
        return true;
    }

private:
    bool Located(std::string& report) const {
        const formats::TDumpError& error = reader_->Error();
        report = std::string(inputName_) + ":" + std::to_string(error.line) + ":" +
                 std::to_string(error.column) + ": " + error.reason;
        return false;
    }
    std::optional<TBaseKind> kind_;
    std::string_view inputName_;
    std::unique_ptr<formats::TDumpReader> reader_;
    std::optional<TConversionWalk> walk_;
    std::function<void(std::string&)> spill_;
};

// Text made of bytes: a format's writer, the byte dump of a base, or the bytes.
class TByteSink {
public:
    explicit TByteSink(const TConvertOptions& options) {
        if (options.toFormat != nullptr) {
            writer_ = options.toFormat->writer();
        } else if (const std::optional<TBaseKind> to = KindOf(options.to)) {
            dump_.emplace(*to, options.width);
        }
    }
    void Feed(std::string_view bytes, std::string& text) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        if (writer_) {
            writer_->Feed(data, bytes.size(), text);
        } else if (dump_) {
            const std::size_t at = text.size();
            text.resize(at + dump_->MaxOutput(bytes.size()));
            text.resize(at + dump_->Feed(data, bytes.size(), text.data() + at));
        } else {
            text.append(bytes);
        }
    }
    void Finish(std::string& text) {
        if (writer_) {
            writer_->Finish(text);
        } else if (dump_) {
            const std::size_t at = text.size();
            text.resize(at + dump_->MaxOutput(0));
            text.resize(at + dump_->Finish(text.data() + at));
        }
    }

private:
    std::unique_ptr<formats::TDumpWriter> writer_;
    std::optional<TByteDump> dump_;
};

// The note of --verbose, or the usage error of a text that no format, or more than
// one, reads.
int Detected(const std::vector<formats::TCandidate>& candidates, const TConvertOptions& options,
             std::string_view inputName, std::string& note, std::string& report) {
    if (candidates.empty()) {
        report = std::string(inputName) +
                 ":1:1: no format reads this text (quorvel-convert --list-formats lists them)";
        return kExitBadInput;
    }
    if (candidates.size() > 1) {
        report = std::string(kProgram) + ": " + std::string(inputName) +
                 ": formats that read this text differently; give --from with one of them:";
        for (const formats::TCandidate& c : candidates) {
            report += "\n  " + std::string(c.format->name) + ": " + c.found;
        }
        return kExitTrouble;
    }
    if (options.verbose) {
        note = std::string(kProgram) + ": " + std::string(inputName) + ": found " +
               std::string(candidates[0].format->name) + ": " + candidates[0].found;
    }
    return kExitOk;
}

// Input through a format's reader or into a format's writer, piece by piece. `note`
// gets what --verbose says.
template <class Source>
int RunFormats(const TConvertOptions& options, Source& source, const TWriter& write,
               std::string_view inputName, std::string& report, std::string& note) {
    TByteSource bytesIn(options, inputName);
    TByteSink textOut(options);
    std::string bytes;
    std::string text;
    // With --from auto the start of the input is kept until the format is known.
    std::string head;
    bool detecting = options.fromAuto;
    // The bytes of a repeat or a gap go out as they are made, after the text made
    // before them; a failed write stops the rest of them from being written.
    bool writeFailed = false;
    bytesIn.SetSpill([&](std::string& made) {
        textOut.Feed(made, text);
        made.clear();
        writeFailed = writeFailed || !WriteOut(write, text.data(), text.size(), report);
        text.clear();
    });
    // Appends to `text` what `part` makes.
    auto convert = [&](std::string_view part, bool last) {
        bytes.clear();
        // Raw bytes go to the writer where they lie.
        const bool raw = bytesIn.Raw();
        bool good = raw || bytesIn.Feed(part, bytes, report);
        if (last && good) {
            good = bytesIn.Finish(bytes, report);
        }
        textOut.Feed(raw ? part : std::string_view(bytes), text);
        if (last || !good) {
            textOut.Finish(text);
        }
        return good ? kExitOk : kExitBadInput;
    };
    // Writes `text`; `status` is what made it.
    auto flush = [&](int status) {
        const bool written = !writeFailed && WriteOut(write, text.data(), text.size(), report);
        text.clear();
        return written ? status : kExitTrouble;
    };
    auto startFormat = [&](bool whole) {
        detecting = false;
        const std::vector<formats::TCandidate> candidates = formats::Detect(head, whole);
        const int status = Detected(candidates, options, inputName, note, report);
        if (status == kExitOk) {
            bytesIn.Use(*candidates[0].format);
        }
        return status;
    };
    // Taken in pieces, so that what is made of each stays small whatever the block.
    TPartSource<Source> pieces(source, kFormatPiece);
    const int walked = EachBlock(
        pieces, inputName, report,
        [&](std::string_view part) {
            if (detecting) {
                const std::size_t room = formats::kDetectSize - head.size();
                head.append(part.substr(0, room));
                if (head.size() < formats::kDetectSize) {
                    return kExitOk;
                }
                const int status = startFormat(false);
                if (status != kExitOk) {
                    return status;
                }
                const int converted = convert(head, false);
                part.remove_prefix(std::min(room, part.size()));
                if (converted != kExitOk || part.empty()) {
                    return converted;
                }
            }
            return convert(part, false);
        },
        flush);
    if (walked != kExitOk) {
        return walked;
    }
    if (detecting) {
        const int detected = startFormat(true);
        if (detected != kExitOk) {
            return detected;
        }
        return flush(convert(head, true));
    }
    return flush(convert({}, true));
}

template <class Source>
int Run(const TConvertOptions& options, Source& source, const TWriter& write,
        std::string_view inputName, std::string& report) {
    report.clear();
    if (options.fromFormat != nullptr || options.toFormat != nullptr || options.fromAuto) {
        std::string note;
        const int status = RunFormats(options, source, write, inputName, report, note);
        if (!note.empty()) {
            report = report.empty() ? note : note + "\n" + report;
        }
        return status;
    }
    const std::optional<TBaseKind> from = KindOf(options.from);
    const std::optional<TBaseKind> to = KindOf(options.to);
    if (!from && !to) {
        // Raw bytes to raw bytes: no base to write values in; the command line refuses
        // it as well.
        report = std::string(kProgram) + ": --from and --to must differ";
        return kExitTrouble;
    }
    if (!from) {
        return DumpBytes(*to, options.width, source, write, inputName, report);
    }
    if (!to) {
        return WalkText<TByteOut>(*from, source, write, inputName, report);
    }
    return WithCodec(*to, [&](auto codec) {
        return WalkText<TTextOut<decltype(codec), true>>(*from, source, write, inputName, report);
    });
}

// The checksums of the input's bytes: those of the input itself with --from bytes, else
// those the conversion to bytes makes, fed to the checksums in place of the output. At
// bad input nothing is written: the values would be of part of the input.
template <class Source>
int Checksums(const TConvertOptions& options, std::span<const checksums::TChecksum> asked,
              Source& source, const TWriter& write, std::string_view inputName,
              std::string& report) {
    report.clear();
    checksums::TChecksummer summer(asked);
    int status = kExitOk;
    if (options.from == TTextForm::Bytes && options.fromFormat == nullptr && !options.fromAuto) {
        status = EachBlock(
            source, inputName, report,
            [&](std::string_view block) {
                summer.Add(block);
                return kExitOk;
            },
            [](int taken) { return taken; });
    } else {
        TConvertOptions toBytes = options;
        toBytes.to = TTextForm::Bytes;
        toBytes.toFormat = nullptr;
        toBytes.width = 0;
        const TWriter feed = [&summer](std::string_view bytes) {
            summer.Add(bytes);
            return true;
        };
        status = Run(toBytes, source, feed, inputName, report);
    }
    if (status != kExitOk) {
        return status;
    }
    std::string lines;
    const std::vector<std::string> values = summer.Values();
    for (std::size_t i = 0; i < values.size(); ++i) {
        lines += std::string(checksums::InfoOf(asked[i]).name) + ": " + values[i] + "\n";
    }
    return WriteOut(write, lines.data(), lines.size(), report) ? kExitOk : kExitTrouble;
}

} // namespace

std::string ParseCommandLine(const std::vector<std::string_view>& args, TCommandLine& line) {
    bool haveFrom = false;
    bool haveTo = false;
    bool haveWidth = false;
    bool haveFile = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            if (haveFile) {
                return "extra operand '" + std::string(arg) + "'";
            }
            line.file = std::string(arg);
            haveFile = true;
            continue;
        }
        if (arg == "--help") {
            line.action = TCommandLine::TAction::Help;
            return {};
        }
        if (arg == "--version") {
            line.action = TCommandLine::TAction::Version;
            return {};
        }
        if (arg == "--list-formats") {
            line.action = TCommandLine::TAction::ListFormats;
            return {};
        }
        if (arg == "--verbose") {
            line.options.verbose = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name != "--from" && name != "--to" && name != "--width" && name != "--checksum") {
            return "unrecognized option '" + std::string(arg) + "'";
        }
        if (equals == std::string_view::npos) {
            if (i + 1 >= args.size()) {
                return "option '" + std::string(name) + "' requires an argument";
            }
            value = args[++i];
        }
        if (name == "--checksum") {
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                const std::string_view one = value.substr(at, comma - at);
                const std::optional<checksums::TChecksum> checksum = checksums::ChecksumNamed(one);
                if (!checksum) {
                    std::string names;
                    for (const checksums::TChecksumInfo& info : checksums::AllChecksums()) {
                        names += (names.empty() ? "" : ", ") + std::string(info.name);
                    }
                    return "invalid --checksum '" + std::string(one) + "': give one or more of " +
                           names + ", separated by commas";
                }
                line.checksums.push_back(*checksum);
                at = comma + 1;
            }
            continue;
        }
        if (name == "--width") {
            if (value.empty() || !std::all_of(value.begin(), value.end(),
                                              [](char c) { return c >= '0' && c <= '9'; })) {
                return "invalid --width '" + std::string(value) + "': give a whole number";
            }
            // Nine digits at most after any leading zeros: the number is then at most
            // kMaxWidth, and fits std::stoul.
            const std::size_t first = std::min(value.find_first_not_of('0'), value.size());
            if (value.size() - first > 9) {
                return "invalid --width '" + std::string(value) + "': give a whole number up to " +
                       std::to_string(kMaxWidth);
            }
            line.options.width =
                first == value.size() ? 0 : std::stoul(std::string(value.substr(first)));
            haveWidth = true;
            continue;
        }
        TTextForm form = TTextForm::Bytes;
        const bool from = name == "--from";
        const formats::TFormat* format = formats::FindFormat(value);
        if (format != nullptr && !from && format->writer == nullptr) {
            return "invalid --to '" + std::string(value) + "': " + std::string(value) +
                   " is read only";
        }
        if (format == nullptr && !(from && value == "auto") && !FormOf(value, form)) {
            return "invalid " + std::string(name) + " '" + std::string(value) +
                   "': give hex, dec, bin, bytes" + (from ? ", auto" : "") +
                   " or a format of --list-formats";
        }
        (from ? line.options.fromFormat : line.options.toFormat) = format;
        if (from) {
            line.options.fromAuto = value == "auto";
        }
        if (from) {
            line.options.from = form;
            haveFrom = true;
        } else {
            line.options.to = form;
            haveTo = true;
        }
    }
    if (!line.checksums.empty()) {
        // The input's bytes, as they are unless --from says what they are written in.
        if (haveTo || haveWidth) {
            return haveTo ? "--to does not apply with --checksum"
                          : "--width does not apply with --checksum";
        }
        if (!haveFrom) {
            line.options.from = TTextForm::Bytes;
        }
        return {};
    }
    if (!haveFrom || !haveTo) {
        return haveFrom ? "missing --to" : "missing --from";
    }
    const bool formats = line.options.fromFormat != nullptr || line.options.toFormat != nullptr ||
                         line.options.fromAuto;
    if (line.options.from == line.options.to && !formats) {
        return "--from and --to must differ";
    }
    if (haveWidth && line.options.from != TTextForm::Bytes) {
        return "--width applies only with --from bytes";
    }
    if (haveWidth && (line.options.to == TTextForm::Bytes || line.options.toFormat != nullptr)) {
        return "--width applies only with --to hex, dec or bin";
    }
    return {};
}

std::string HelpText() {
    return R"(Usage: quorvel-convert --from FORM --to FORM [--width N] [--verbose] [FILE]
  or:  quorvel-convert [--from FORM] --checksum NAME[,NAME...] [FILE]
  or:  quorvel-convert --list-formats
Convert byte values between hexadecimal, decimal and binary text and raw bytes,
by the rules of Quorvel's Convert buttons and of its hex dump, and read and
write the shapes other tools give bytes in: dumps, C arrays, escaped strings,
base64, Intel HEX and S-records.

With no FILE, or when FILE is -, read standard input. Write standard output.

  --from FORM   what the input holds: hex, dec, bin, bytes, a format, or auto
                (the format that the first 64 KiB of the input is in)
  --to FORM     what to write: hex, dec, bin, bytes or a format that writes
  --width N     with --from bytes or a format, --to hex, dec or bin: start a
                new line after every N values, N up to 999999999 (0, the
                default: all values on one line)
  --verbose     with --from auto: say on standard error which format it is
  --checksum NAME[,NAME...]  write the checksums of the bytes the input stands
                for (its own bytes without --from), one "NAME: VALUE" line
                each, NAME one of CRC-8/SMBUS, CRC-16/CCITT-FALSE,
                CRC-16/XMODEM, CRC-16/MODBUS, CRC-16/KERMIT, CRC-32/ISO-HDLC,
                CRC-32C, Adler-32, MD5, SHA-1, SHA-256, SHA-512 (in any case)
  --list-formats  list the formats: xxd, xxd-plain, xxd-bits, hexdump, od,
                gdb, c-array, escaped, base64, ihex, srec
  --help        display this help and exit
  --version     output version information and exit

Number text holds byte values (0 to 255) and separators: spaces, LF and CR.
  hex   pairs of digits, in either case; separators may stand inside a pair,
        and a last odd digit is dropped
  dec   groups of up to three digits, ended by a separator or the third digit
  bin   groups of up to eight digits, ended by a separator or the eighth digit
Number text converted to number text keeps its separators where they stood.
Raw bytes become values of two, three or eight digits, separated by single
spaces, with a line feed at the end. Number text becomes raw bytes with its
separators dropped.

Exit status:
  0  the whole input was converted
  1  the input holds a character that is neither a digit of its base nor a
     separator, or a decimal value above 255, or does not fit its format;
     everything before it is written, and FILE:LINE:COLUMN: and the reason
     go to standard error
  2  a usage error, or FILE cannot be opened or read or shrinks while it is
     converted, or output cannot be written, or with --from auto formats
     that read the input differently (they are listed: give one)

Examples:
  quorvel-convert --from bytes --to hex --width 16 firmware.bin
  echo '255 1 16' | quorvel-convert --from dec --to bin
  quorvel-convert --from hex --to bytes dump.txt > restored.bin
  xxd firmware.bin | quorvel-convert --from auto --verbose --to bytes
  quorvel-convert --from bytes --to ihex firmware.bin > firmware.hex
  quorvel-convert --from ihex --checksum CRC-32/ISO-HDLC,SHA-256 firmware.hex
)";
}

std::string FormatsText() {
    std::string text;
    for (const formats::TFormat& format : formats::Formats()) {
        std::string name(format.name);
        name.resize(std::max<std::size_t>(name.size() + 1, 11), ' ');
        text += name + "reads " + std::string(format.reads) + "\n";
        text += std::string(11, ' ') +
                (format.writer != nullptr ? "writes " + std::string(format.writes) : "read only") +
                "\n";
    }
    return text;
}

std::string VersionText(std::string_view version) {
    return "quorvel-convert (Quorvel) " + std::string(version) +
           "\nLicense MIT: <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

int RunConversion(const TConvertOptions& options, const TReader& read, const TWriter& write,
                  std::string_view inputName, std::string& report, std::size_t blockSize) {
    TReadSource source(read, std::max<std::size_t>(blockSize, 1));
    return Run(options, source, write, inputName, report);
}

int RunConversion(const TConvertOptions& options, TInputWindows& input, const TWriter& write,
                  std::string_view inputName, std::string& report) {
    TWindowSource source(input);
    return Run(options, source, write, inputName, report);
}

int RunChecksums(const TConvertOptions& options, std::span<const checksums::TChecksum> asked,
                 const TReader& read, const TWriter& write, std::string_view inputName,
                 std::string& report, std::size_t blockSize) {
    TReadSource source(read, std::max<std::size_t>(blockSize, 1));
    return Checksums(options, asked, source, write, inputName, report);
}

int RunChecksums(const TConvertOptions& options, std::span<const checksums::TChecksum> asked,
                 TInputWindows& input, const TWriter& write, std::string_view inputName,
                 std::string& report) {
    TWindowSource source(input);
    return Checksums(options, asked, source, write, inputName, report);
}

} // namespace quorvel::cli
