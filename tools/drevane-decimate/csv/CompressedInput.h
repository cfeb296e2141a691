// Decompresses gzip, zstd, bzip2 and xz input as it streams through, and passes any other input
// through unchanged, but for the archives and compressed formats it knows and does not read. The format is told by the
// first bytes, never by a file name. Memory is one fixed input buffer and the decoder's state, whatever the size of the
// input; the output goes straight into the caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate {

namespace compressed_input {
class Decoder;
}

// A compressed stream that ends early or does not decode.
class CompressedInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An input in a compressed format that is not read (zip, 7z, lz4, ...), told by its first bytes.
class UnreadFormatError : public CompressedInputError {
public:
    using CompressedInputError::CompressedInputError;
};

class CompressedInput {
public:
    // Fills `buffer` with up to `capacity` bytes and returns how many; 0 at the end.
    using ReadFunction = std::function<std::size_t(char* buffer, std::size_t capacity)>;

    enum class Format { Plain, Gzip, Zstd, Bzip2, Xz };

    // zstd frames with windows up to 2^31 bytes are read (zstd --long=31 writes them), and the
    // decoder holds the frame's window; a frame that declares a larger one is refused.
    static constexpr int zstdWindowLogMax = 31;

    // zstd frames with windows larger than 2^zstdWindowLog bytes are refused.
    explicit CompressedInput(ReadFunction source, int zstdWindowLog = zstdWindowLogMax);
    ~CompressedInput();
    CompressedInput(const CompressedInput&) = delete;
    CompressedInput& operator=(const CompressedInput&) = delete;

    // The next decompressed bytes, in the shape of ReadFunction. Concatenated gzip members, zstd
    // frames, bzip2 and xz streams are read as one input. Throws CompressedInputError for a truncated or corrupt
    // stream, but only once every byte decoded before the fault has been returned (for zstd,
    // the block in which libzstd finds the fault gives none, for gzip the inflater keeps what it
    // holds then, up to some 32 KiB, for bzip2 and xz the 4 KiB of output it falls in). The same
    // bytes come out however
    // the source splits its input. Throws UnreadFormatError at the first read of a format
    // that is not read. Exceptions of the source pass through.
    std::size_t read(char* buffer, std::size_t capacity);

    // Known from the first read on; Plain before it.
    Format format() const { return m_format; }
    // The bytes taken from the source so far, compressed or not: what progress follows.
    std::uint64_t sourceBytesRead() const { return m_sourceBytesRead; }

private:
    void sniffFormat();
    std::size_t readSource(char* buffer, std::size_t capacity);
    std::size_t handOutSniffed(char* buffer, std::size_t capacity);
    std::size_t decode(char* buffer, std::size_t capacity);
    void readMoreInput();
    std::size_t failAfter(std::size_t decoded, std::string message);

    ReadFunction m_source;
    int m_zstdWindowLog;
    Format m_format = Format::Plain;
    bool m_sniffed = false;
    bool m_sourceEnded = false;
    std::uint64_t m_sourceBytesRead = 0;
    // Compressed bytes read and not yet decoded; for plain input, the sniffed bytes only.
    std::vector<char> m_input;
    std::size_t m_inputBegin = 0;
    std::size_t m_inputEnd = 0;
    std::unique_ptr<compressed_input::Decoder> m_decoder;
    // A fault found after some bytes were decoded, raised at the next read.
    std::string m_pendingError;
};

} // namespace quorvel::drevane::decimate
