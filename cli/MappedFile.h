// A regular file mapped read-only and handed out in windows, so that a conversion walks
// the file's pages where they lie instead of copying them through read(); and the
// reader for input that is not mapped.
#pragma once

#include "cli/ConvertCommand.h"

#include <cstddef>
#include <string_view>

namespace quorvel::cli {

class TMappedFile final : public TInputWindows {
public:
    // Maps the open file `fd` when it is a non-empty regular file that mmap takes; else
    // Mapped() is false and the caller reads the file as before. The mapping covers the
    // file's size at this moment; `fd` stays open while windows are read, for Touch.
    explicit TMappedFile(int fd, std::size_t windowSize = kBlockSize);
    ~TMappedFile() override;
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    bool Mapped() const { return data_ != nullptr; }

    std::size_t WindowSize() const override { return window_; }
    std::string_view Next() override;
    // A page of the window that the file no longer reaches raises SIGBUS when read; a
    // handler installed for the call alone turns that into false with errno EIO, and
    // the previous handler is back afterwards. The last page the file still reaches in
    // part reads zeros past its end instead: after `touch`, the file's size is taken
    // again, and a file that no longer reaches the window's end gives false, errno EIO.
    bool Touch(void (*touch)(void*), void* context) override;

private:
    int fd_;
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t window_;
    std::size_t at_ = 0;      // of the next window
    std::size_t page_ = 4096; // the system's page size
    std::size_t dropped_ = 0; // pages before this are out of the resident set
};

// Reads `fd` through interruptions. When it is a regular file, the end of the input is
// checked against the size the file had at this call: a file that shrank meanwhile ends
// in a failing read (errno EIO) instead of passing for a whole, shorter input.
TReader FileReader(int fd);

} // namespace quorvel::cli
