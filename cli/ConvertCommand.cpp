#include "cli/ConvertCommand.h"

#include "engine/BaseInfo.h"
#include "engine/ByteDump.h"
#include "engine/ConversionWalk.h"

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
// it does with bytes. Each base's own rules (its digits, its conversion, its messages)
// live in its BaseInfo, engine/BaseKind.h.
std::optional<TBaseKind> KindOf(TTextForm form) {
    switch (form) {
    case TTextForm::Hex:
        return TBaseKind::bkHex;
    case TTextForm::Dec:
        return TBaseKind::bkDec;
    case TTextForm::Bin:
        return TBaseKind::bkBin;
    case TTextForm::Bytes:
        break;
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

// Takes the source block by block. `convert` reads a block (within the source's Touch,
// which guards a mapped file), puts what it makes into `out` and tells how much; that
// is written before the next block is taken. Returns kExitOk at the end of the source,
// kExitBadInput when `convert` returned false (its output written), or kExitTrouble
// with `report` set when the input cannot be read or the output cannot be written.
template <class Source, class Convert>
int ForEachBlock(Source& source, const char* out, const TWriter& write, std::string_view inputName,
                 std::string& report, Convert convert) {
    for (;;) {
        std::string_view block;
        if (!source.Next(block)) {
            report = ReadFailure(inputName);
            return kExitTrouble;
        }
        if (block.empty()) {
            return kExitOk;
        }
        std::size_t written = 0;
        bool going = true;
        auto step = [&] { going = convert(block, written); };
        if (!source.Touch(step)) {
            report = ReadFailure(inputName);
            return kExitTrouble;
        }
        if (!WriteOut(write, out, written, report)) {
            return kExitTrouble;
        }
        if (!going) {
            return kExitBadInput;
        }
    }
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

template <class Source>
int Run(const TConvertOptions& options, Source& source, const TWriter& write,
        std::string_view inputName, std::string& report) {
    report.clear();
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
    switch (*to) {
    case TBaseKind::bkHex:
        return WalkText<TTextOut<TBaseKind::bkHex, true>>(*from, source, write, inputName, report);
    case TBaseKind::bkDec:
        return WalkText<TTextOut<TBaseKind::bkDec, true>>(*from, source, write, inputName, report);
    case TBaseKind::bkBin:
        break;
    }
    return WalkText<TTextOut<TBaseKind::bkBin, true>>(*from, source, write, inputName, report);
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
        std::string_view name = arg;
        std::string_view value;
        const std::size_t equals = arg.find('=');
        if (equals != std::string_view::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        if (name != "--from" && name != "--to" && name != "--width") {
            return "unrecognized option '" + std::string(arg) + "'";
        }
        if (equals == std::string_view::npos) {
            if (i + 1 >= args.size()) {
                return "option '" + std::string(name) + "' requires an argument";
            }
            value = args[++i];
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
        TTextForm form = TTextForm::Hex;
        if (!FormOf(value, form)) {
            return "invalid " + std::string(name) + " '" + std::string(value) +
                   "': give hex, dec, bin or bytes";
        }
        if (name == "--from") {
            line.options.from = form;
            haveFrom = true;
        } else {
            line.options.to = form;
            haveTo = true;
        }
    }
    if (!haveFrom || !haveTo) {
        return haveFrom ? "missing --to" : "missing --from";
    }
    if (line.options.from == line.options.to) {
        return "--from and --to must differ";
    }
    if (haveWidth && line.options.from != TTextForm::Bytes) {
        return "--width applies only with --from bytes";
    }
    return {};
}

std::string HelpText() {
    return R"(Usage: quorvel-convert --from FORM --to FORM [--width N] [FILE]
Convert byte values between hexadecimal, decimal and binary text and raw bytes,
by the rules of Quorvel's Convert buttons and of its hex dump.

With no FILE, or when FILE is -, read standard input. Write standard output.

  --from FORM   what the input holds: hex, dec, bin or bytes
  --to FORM     what to write: another of the four
  --width N     with --from bytes: start a new line after every N values,
                N up to 999999999 (0, the default: all values on one line)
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
     separator, or a decimal value above 255; everything before it is written,
     and FILE:LINE:COLUMN: and the reason go to standard error
  2  a usage error, or FILE cannot be opened or read or shrinks while it is
     converted, or output cannot be written

Examples:
  quorvel-convert --from bytes --to hex --width 16 firmware.bin
  echo '255 1 16' | quorvel-convert --from dec --to bin
  quorvel-convert --from hex --to bytes dump.txt > restored.bin
)";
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

} // namespace quorvel::cli
