// quorvel-convert: see ConvertCommand.h, or run it with --help.
#include "cli/ConvertCommand.h"
#include "cli/MappedFile.h"
#include "common/Version.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace quorvel::cli;

// Writes all of `text` to a file descriptor, through interruptions and short writes.
bool WriteAll(int fd, std::string_view text) {
    // A write may take only part of the text: if 4 of 10 bytes went out, the next call gets the
    // remaining 6. Empty text succeeds without a write.
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            // The caller reads errno for its message, so nothing may change it on the way out.
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int PrintAndExit(const std::string& text) {
    if (!WriteAll(STDOUT_FILENO, text)) {
        std::fprintf(stderr, "%s: write error: %s\n", kProgram.data(), std::strerror(errno));
        return kExitTrouble;
    }
    return kExitOk;
}

} // namespace

int main(int argc, char** argv) {
    // The views start after the program's name: argc 3 gives two. With argc 0 the minimum keeps
    // the range empty instead of starting past its end.
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    TCommandLine line;
    const std::string usage = ParseCommandLine(args, line);
    if (!usage.empty()) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram.data(),
                     usage.c_str(), kProgram.data());
        return kExitTrouble;
    }
    // The text-only actions return here, before a file is opened.
    switch (line.action) {
    case TCommandLine::TAction::Help:
        return PrintAndExit(HelpText());
    case TCommandLine::TAction::Version:
        return PrintAndExit(VersionText(quorvel::kVersion));
    case TCommandLine::TAction::ListFormats:
        return PrintAndExit(FormatsText());
    case TCommandLine::TAction::Convert:
        break;
    }

    int fd = STDIN_FILENO;
    if (line.file != "-") {
        fd = ::open(line.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "%s: %s: cannot open: %s\n", kProgram.data(), line.file.c_str(),
                         std::strerror(errno));
            return kExitTrouble;
        }
    }
    const TWriter write = [](std::string_view text) { return WriteAll(STDOUT_FILENO, text); };
    std::string report;
    int status = kExitOk;
    // A named regular file is walked where it lies, mapped; standard input (whose
    // position may not be the start), pipes and files that mmap refuses are read.
    TMappedFile mapped(fd == STDIN_FILENO ? -1 : fd);
    // Checksums take the place of the conversion, so one run never writes both.
    if (!line.checksums.empty()) {
        status = mapped.Mapped()
                     ? RunChecksums(line.options, line.checksums, mapped, write, line.file, report)
                     : RunChecksums(line.options, line.checksums, FileReader(fd), write, line.file,
                                    report);
    } else if (mapped.Mapped()) {
        status = RunConversion(line.options, mapped, write, line.file, report);
    } else {
        status = RunConversion(line.options, FileReader(fd), write, line.file, report);
    }
    // Closed only after the run, because Touch checks the file's size through this descriptor and
    // FileReader reads from it. The mapping itself outlasts the close and is removed when `mapped`
    // is destroyed.
    if (fd != STDIN_FILENO) {
        ::close(fd);
    }
    // The report goes to standard error, apart from the converted output.
    if (!report.empty()) {
        std::fprintf(stderr, "%s\n", report.c_str());
    }
    return status;
}
