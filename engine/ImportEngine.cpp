#include "engine/ImportEngine.h"

#include "engine/FileBytes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr std::array<bool, 256> MakeNumberTextTable() {
    std::array<bool, 256> table{};
    for (const char c : std::string_view("\r\n 0123456789ABCDEFabcdef")) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}
constexpr std::array<bool, 256> kNumberText = MakeNumberTextTable();

// The read that looks for more once the room made for a file is full, and the least
// room made when there is more.
constexpr std::size_t kProbeSize = 4096;
constexpr std::size_t kMinRoom = 64 * 1024;

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A regular file read through its POSIX descriptor. Nothing locks the file: other
// programs may read and write it meanwhile.
class TFileByteSource : public IByteSource {
public:
    TFileByteSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~TFileByteSource() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TFileByteSource(const TFileByteSource&) = delete;
    TFileByteSource& operator=(const TFileByteSource&) = delete;

    std::size_t Read(unsigned char* buffer, std::size_t count) override {
        return ReadAll(buffer, count, [this](unsigned char* to, std::size_t n, std::size_t) {
            return ::read(fd_, to, n);
        });
    }

    bool CanReadAt() const override { return true; }

    std::size_t ReadAt(unsigned char* buffer, std::size_t count, std::uint64_t offset) override {
        return ReadAll(buffer, count,
                       [this, offset](unsigned char* to, std::size_t n, std::size_t done) {
                           return ::pread(fd_, to, n, static_cast<off_t>(offset + done));
                       });
    }

    void Close() override {
        if (fd_ < 0) {
            return;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            ThrowErrno(errno, "Cannot close the file");
        }
    }

    std::uint64_t Size() override { return size_; }

private:
    // Reads until `count` bytes or the end of the file, through `once(to, n, done)`, one
    // system call that returns what it read or -1; an interrupted call is made again.
    template <class F> std::size_t ReadAll(unsigned char* buffer, std::size_t count, F once) {
        CheckOpen();
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = once(buffer + done, count - done, done);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowErrno(errno, "Cannot read the file");
            }
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    void CheckOpen() const {
        if (fd_ < 0) {
            ThrowErrno(EBADF, "The file is not open");
        }
    }

    int fd_;
    std::uint64_t size_;
};

} // namespace

int OpenRegularFile(const std::string& path, struct stat& info) {
    // Non-blocking, so that a named pipe cannot hang the window in open(); such
    // files are refused below anyway.
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw TOpenFailure(std::system_error(errno, std::generic_category(), path).what());
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw TOpenFailure("Not a regular file: " + path);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    // Read from its start to its end: the system may read ahead further.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

std::unique_ptr<IByteSource> OpenFileForReading(const std::string& path) {
    struct stat info {};
    const int fd = OpenRegularFile(path, info);
    return std::make_unique<TFileByteSource>(fd, static_cast<std::uint64_t>(info.st_size));
}

bool IsNumberTextByte(unsigned char byte) {
    return kNumberText[byte];
}

bool HoldsNonTextByte(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
#if defined(__SSE2__)
    // A byte is number text when it is CR, LF or space, when byte - '0' is below 10 (a
    // digit), or when (byte | 0x20) - 'a' is below 6 (a letter A..F in either case:
    // only bit 5 tells 'A' from 'a'). Unsigned "below" is min(x, limit) == x.
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i lowerA = _mm_set1_epi8('a');
    const __m128i five = _mm_set1_epi8(5);
    const auto textIn = [&](const unsigned char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i digit = _mm_sub_epi8(v, zero);
        const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, caseBit), lowerA);
        __m128i ok = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
        ok = _mm_or_si128(ok, _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter));
        ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, space));
        ok = _mm_or_si128(ok, _mm_cmpeq_epi8(v, cr));
        return _mm_or_si128(ok, _mm_cmpeq_epi8(v, lf));
    };
    // Four blocks at a time, then one at a time.
    for (; end - p >= 64; p += 64) {
        const __m128i all = _mm_and_si128(_mm_and_si128(textIn(p), textIn(p + 16)),
                                          _mm_and_si128(textIn(p + 32), textIn(p + 48)));
        if (_mm_movemask_epi8(all) != 0xFFFF) {
            return true;
        }
    }
    for (; end - p >= 16; p += 16) {
        if (_mm_movemask_epi8(textIn(p)) != 0xFFFF) {
            return true;
        }
    }
#endif
    return std::any_of(p, end, [](unsigned char c) { return !kNumberText[c]; });
}

std::size_t IByteSource::ReadAt(unsigned char* /*buffer*/, std::size_t /*count*/,
                                std::uint64_t /*offset*/) {
    throw std::logic_error("This file cannot be read anywhere");
}

namespace {

// The readers of the parts of the room after the first, each on a thread of its own,
// while the calling thread reads the first part and tells the progress.
struct TPartReaders {
    struct TPart {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::atomic<std::uint64_t> read{0}; // bytes of the part read so far
        bool failed = false;                // a read failed (read after join)
        std::thread thread;
    };
    std::atomic<bool> stop{false}; // asked to stop before the ends of their parts
    std::array<TPart, kMostReaders - 1> parts;
    std::size_t count = 0; // of the parts

    std::uint64_t Read() const {
        std::uint64_t read = 0;
        for (std::size_t i = 0; i < count; ++i) {
            read += parts[i].read;
        }
        return read;
    }
    void Join() {
        for (TPart& part : parts) {
            if (part.thread.joinable()) {
                part.thread.join();
            }
        }
    }
    // Always joined, on every way out.
    ~TPartReaders() {
        stop = true;
        Join();
    }
};

// Reads one block of the file's bytes from `offset`, no further than `to`, into `at` +
// offset, and has it checked. Returns how many bytes came, and whether the block came
// whole (else the file ended).
std::pair<std::size_t, bool> ReadBlockAt(IByteSource& source, char* at, std::uint64_t offset,
                                         std::uint64_t to, const TBlockCheck& check) {
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kImportBlockSize, to - offset));
    const std::size_t got =
        source.ReadAt(reinterpret_cast<unsigned char*>(at + offset), wanted, offset);
    if (check && got > 0) {
        check(std::string_view(at + offset, got), offset);
    }
    return {got, got == wanted};
}

// Reads the file's bytes of `part` into `at` + its start, in blocks, until a short read.
void ReadPart(IByteSource& source, char* at, TPartReaders::TPart& part,
              const std::atomic<bool>& stop, const TBlockCheck& check) {
    for (std::uint64_t offset = part.from; offset < part.to && !stop;) {
        const auto [got, whole] = ReadBlockAt(source, at, offset, part.to, check);
        offset += got;
        part.read += got;
        if (!whole) {
            return;
        }
    }
}

// Reads the room made for `reported` bytes after `bytes`' first `first` bytes in up to
// kMostReaders parts at once. Returns Completed when the reading can go on after the
// bytes read (then a beginning of the file), another stop when it ends here. Blocks that
// were checked but are not kept are told to `dropped` once no reader checks any more.
TLoadStop ReadInParts(IByteSource& source, TBytes& bytes, std::uint64_t reported,
                      std::size_t readers, const TReadProgress& progress, const TBlockCheck& check,
                      const TBlocksDropped& dropped) {
    const std::size_t first = bytes.size();
    char* const at = bytes.data() + first; // nothing moves: the room is made
    const auto boundary = [&](std::size_t k) {
        return k == readers ? reported
                            : reported / readers * k / kImportBlockSize * kImportBlockSize;
    };
    TPartReaders others;
    for (std::size_t k = 1; k < readers; ++k) {
        TPartReaders::TPart& part = others.parts[k - 1];
        part.from = boundary(k);
        part.to = boundary(k + 1);
        ++others.count;
        try {
            part.thread = std::thread([&source, at, &part, &others, &check] {
                try {
                    ReadPart(source, at, part, others.stop, check);
                } catch (...) {
                    part.failed = true;
                }
            });
        } catch (const std::system_error&) {
            break; // no thread: this part and those after it are read on by one
        }
    }
    const std::uint64_t end = boundary(1);
    std::uint64_t read = 0;
    for (;;) {
        const auto [got, whole] = ReadBlockAt(source, at, read, end, check);
        read += got;
        bytes.ResizeForOverwrite(first + read); // within the room: nothing moves
        if (!whole) {
            // The file ended before the end of the first part: it shrank, and what the
            // other readers read (if anything) is no continuation of these bytes. Once
            // they are done, what they had checked is told gone.
            others.stop = true;
            others.Join();
            if (dropped) {
                dropped(read);
            }
            return TLoadStop::Completed;
        }
        if (progress && !progress(read + others.Read(), reported)) {
            return TLoadStop::Cancelled;
        }
        if (read == end) {
            break;
        }
    }
    others.Join();
    // The parts read whole, in order, and what the next one read up to its end or its
    // failure: a part read short (the file shrank, or no thread read it) ends the bytes.
    std::uint64_t kept = end;
    for (std::size_t i = 0; i < others.count; ++i) {
        const TPartReaders::TPart& part = others.parts[i];
        kept += part.read;
        if (part.failed) {
            bytes.ResizeForOverwrite(first + kept);
            return TLoadStop::ReadFailed;
        }
        if (part.read < part.to - part.from) {
            // The parts after it are no continuation of these bytes.
            if (dropped && i + 1 < others.count) {
                dropped(kept);
            }
            break;
        }
    }
    bytes.ResizeForOverwrite(first + kept);
    return TLoadStop::Completed;
}

} // namespace

TLoadStop ReadFileBytes(IByteSource& source, TBytes& bytes, const TReadProgress& progress,
                        const TBlockCheck& check, const TBlocksDropped& dropped) {
    try {
        const std::uint64_t reported = source.Size();
        if (reported > bytes.max_size() - bytes.size()) {
            return TLoadStop::OutOfMemory;
        }
        // Room for the whole file at once, as large as it says it is.
        bytes.reserve(bytes.size() + static_cast<std::size_t>(reported));
        const std::size_t first = bytes.size();
        const bool anywhere = source.CanReadAt();
        const std::size_t readers =
            std::min<std::size_t>(kMostReaders, std::thread::hardware_concurrency());
        if (anywhere && reported >= kReadersFrom && readers > 1) {
            const TLoadStop stop =
                ReadInParts(source, bytes, reported, readers, progress, check, dropped);
            if (stop != TLoadStop::Completed) {
                return stop;
            }
        }
        // Reads on from where the bytes end.
        const auto readInto = [&](unsigned char* buffer, std::size_t count) {
            return anywhere ? source.ReadAt(buffer, count, bytes.size() - first)
                            : source.Read(buffer, count);
        };
        for (;;) {
            std::size_t got = 0;
            const std::size_t room = bytes.capacity() - bytes.size();
            if (room > 0) {
                // Straight into the room past the bytes' end, which then takes in
                // what the read gave (within the capacity: nothing moves).
                const std::size_t at = bytes.size();
                const std::size_t wanted = std::min(room, kImportBlockSize);
                got = readInto(reinterpret_cast<unsigned char*>(bytes.data() + at), wanted);
                bytes.ResizeForOverwrite(at + got);
                if (check && got > 0) {
                    check(std::string_view(bytes.data() + at, got), at - first);
                }
            } else {
                // No room left: is there more than the file said? Only then does the
                // room grow, doubling, so that a growing file costs few moves.
                std::array<unsigned char, kProbeSize> probe;
                got = readInto(probe.data(), probe.size());
                if (got > 0) {
                    if (check) {
                        check(std::string_view(reinterpret_cast<const char*>(probe.data()), got),
                              bytes.size() - first);
                    }
                    bytes.reserve(std::max({bytes.capacity() * 2, bytes.size() + got, kMinRoom}));
                    bytes.append(
                        std::string_view(reinterpret_cast<const char*>(probe.data()), got));
                }
            }
            if (got == 0) {
                return TLoadStop::Completed;
            }
            if (progress && !progress(bytes.size() - first, reported)) {
                return TLoadStop::Cancelled;
            }
        }
    } catch (const std::bad_alloc&) {
        return TLoadStop::OutOfMemory;
    } catch (...) {
        return TLoadStop::ReadFailed;
    }
}

// ---- Files shown from disk -------------------------------------------------------------

TPieceList FromDiskPieces(std::shared_ptr<const TFileBytes> file, TBaseKind base, bool asText) {
    TPieceList pieces;
    if (file->Size() == 0) {
        return pieces;
    }
    auto block = TByteBlock::OverFile(std::move(file));
    pieces.push_back(asText ? StoredPiece(std::move(block)) : DumpPiece(std::move(block), base));
    return pieces;
}

bool StartsAsText(const TFileBytes& file) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), TFileBytes::kBlockSize));
    std::vector<unsigned char> start(n);
    return file.Read(0, n, start.data()) &&
           !HoldsNonTextByte(std::string_view(reinterpret_cast<const char*>(start.data()), n));
}

TFileText TestFileText(const TFileBytes& file, const TReadProgress& progress) {
    std::uint64_t done = 0;
    bool binary = false;
    bool cancelled = false;
    const bool read = file.Stream(0, file.Size(), [&](const unsigned char* run, std::size_t n) {
        if (HoldsNonTextByte(std::string_view(reinterpret_cast<const char*>(run), n))) {
            binary = true;
            return false;
        }
        done += n;
        if (progress && !progress(done, file.Size())) {
            cancelled = true;
            return false;
        }
        return true;
    });
    if (binary) {
        return TFileText::Binary;
    }
    if (cancelled) {
        return TFileText::Cancelled;
    }
    return read ? TFileText::Text : TFileText::Unreadable;
}

} // namespace quorvel
