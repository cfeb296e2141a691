#include "csv/CompressedInput.h"

#include <bzlib.h>
#include <fmt/format.h>
#include <isa-l/igzip_lib.h>
#include <lzma.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

namespace quorvel::drevane::decimate {
namespace compressed_input {

struct DecodeStep {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Why the stream does not decode; empty while it does.
    std::string_view fault;
    // The stream may be sound, but asks for more than is given.
    bool refused = false;
};

// One compressed format, decoding a stream of concatenated members or frames.
class Decoder {
public:
    virtual ~Decoder() = default;

    // Decodes from the input into the output as far as both allow; nothing consumed and nothing
    // produced asks for more input, unless `inputEnded` says there is none.
    virtual DecodeStep decode(const char* input, std::size_t inputSize, bool inputEnded, char* output,
                              std::size_t outputCapacity) = 0;
    // Whether the input decoded so far ends where a member or frame ends.
    virtual bool atStreamEnd() const = 0;
    virtual std::string_view name() const = 0;
};

namespace {

// The inflater is given its input in windows and its output in units of fixed sizes, so that its
// calls, and so the bytes it hands out before a fault, are the same however the input arrives and
// however much the caller asks for: given less, it decodes into buffers of its own and drops what
// they hold at a fault. Where the caller's buffer has no room for a whole unit, a unit decoded
// here fills it.
class GzipDecoder final : public Decoder {
    static constexpr std::string_view magic{"\x1F\x8B"};
    // As fast as larger ones (bench/csv/GzipInflateBench.cpp), and a live stream waits little.
    static constexpr std::size_t inputWindowBytes = 4096;
    static constexpr std::size_t outputUnitBytes = 4096;

public:
    GzipDecoder()
    {
        isal_inflate_init(m_state.get());
        startMember();
    }

    DecodeStep decode(const char* input, std::size_t inputSize, bool inputEnded, char* output,
                      std::size_t outputCapacity) override
    {
        DecodeStep step;
        while (step.produced < outputCapacity) {
            if (m_unitBegin != m_unitEnd)
                step.produced += handOutUnit(output + step.produced, outputCapacity - step.produced);
            else if (!m_fault.empty() || !inflateUnit(input, inputSize, inputEnded, output, outputCapacity, step))
                break;
        }
        if (!m_fault.empty() && m_unitBegin == m_unitEnd)
            step.fault = m_fault;
        return step;
    }

    bool atStreamEnd() const override { return m_atMemberEnd && m_unitBegin == m_unitEnd; }
    std::string_view name() const override { return "gzip"; }

private:
    void startMember()
    {
        m_state->crc_flag = ISAL_GZIP; // the header and trailer are read and checked
        m_atMemberEnd = false;
        m_magicChecked = false;
    }

    // One call of the inflater, into the caller's buffer when a unit fits there, else into the
    // unit of its own; false when it waits for more input.
    bool inflateUnit(const char* input, std::size_t inputSize, bool inputEnded, char* output,
                     std::size_t outputCapacity, DecodeStep& step)
    {
        const char* next = input + step.consumed;
        const std::size_t available = inputSize - step.consumed;
        if (m_atMemberEnd) {
            if (available == 0)
                return false;
            isal_inflate_reset(m_state.get());
            startMember();
        }
        if (!m_magicChecked) {
            // The inflater waits for a whole header before it looks at it; bytes that cannot
            // begin a member are refused at once, as they arrive.
            const std::size_t seen = std::min(available, magic.size());
            if (std::memcmp(next, magic.data(), seen) != 0) {
                m_fault = "incorrect header check";
                return false;
            }
            if (seen < magic.size() && !inputEnded)
                return false;
            m_magicChecked = true;
        }
        const std::size_t offered = std::min(available, m_windowLeft);
        if (offered < m_windowLeft && !inputEnded)
            return false;
        const bool direct = outputCapacity - step.produced >= outputUnitBytes;
        char* unit = direct ? output + step.produced : m_unit.data();
        inflate_state& state = *m_state;
        // The inflater takes the input through a non-const pointer but does not write to it.
        state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(next));
        state.avail_in = static_cast<std::uint32_t>(offered);
        state.next_out = reinterpret_cast<std::uint8_t*>(unit);
        state.avail_out = outputUnitBytes;
        const int result = isal_inflate(&state);
        // At some faults the inflater leaves more input than it was given.
        const std::size_t consumed = offered - std::min<std::size_t>(state.avail_in, offered);
        const std::size_t produced = outputUnitBytes - state.avail_out;
        step.consumed += consumed;
        m_windowLeft = m_windowLeft == consumed ? inputWindowBytes : m_windowLeft - consumed;
        if (result < 0)
            m_fault = faultOf(result);
        else
            m_atMemberEnd = state.block_state == ISAL_BLOCK_FINISH;
        if (direct) {
            step.produced += produced;
        } else {
            m_unitBegin = 0;
            m_unitEnd = produced;
        }
        return consumed != 0 || produced != 0;
    }

    std::size_t handOutUnit(char* output, std::size_t capacity)
    {
        const std::size_t count = std::min(capacity, m_unitEnd - m_unitBegin);
        std::memcpy(output, m_unit.data() + m_unitBegin, count);
        m_unitBegin += count;
        return count;
    }

    static std::string_view faultOf(int result)
    {
        switch (result) {
        case ISAL_INVALID_WRAPPER:
            return "incorrect header check";
        case ISAL_UNSUPPORTED_METHOD:
            return "unknown compression method";
        case ISAL_INCORRECT_CHECKSUM:
            return "incorrect data check";
        case ISAL_INVALID_LOOKBACK:
            return "invalid distance too far back";
        case ISAL_INVALID_SYMBOL:
            return "invalid code";
        default:
            return "invalid block";
        }
    }

    // Tables and window of some 100 KiB, kept off the caller's stack.
    std::unique_ptr<inflate_state> m_state = std::make_unique<inflate_state>();
    bool m_atMemberEnd = false;
    bool m_magicChecked = false;
    std::size_t m_windowLeft = inputWindowBytes;
    std::array<char, outputUnitBytes> m_unit{};
    std::size_t m_unitBegin = 0;
    std::size_t m_unitEnd = 0;
    // A fault found, reported once the unit decoded before it is handed out.
    std::string_view m_fault;
};

class ZstdDecoder final : public Decoder {
    static constexpr std::size_t blockHeaderBytes = 3;

public:
    explicit ZstdDecoder(int windowLog)
        : m_context(ZSTD_createDCtx()),
          m_refusal(fmt::format("needs a window larger than {} MiB, the most that is read (zstd --long={})",
                                1 << (windowLog - 20), windowLog))
    {
        if (m_context == nullptr)
            throw std::bad_alloc();
        ZSTD_DCtx_setParameter(m_context, ZSTD_d_windowLogMax, windowLog);
    }
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_context); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // libzstd leaves the positions unchanged when it fails, so output flushed in a failing call
    // would be lost. Each call therefore either only flushes, after a call that filled the
    // output, or takes exactly the input of the next block or header, as the last call's hint
    // says; so the calls, and where a fault shows, do not depend on how the input arrives.
    DecodeStep decode(const char* input, std::size_t inputSize, bool inputEnded, char* output,
                      std::size_t outputCapacity) override
    {
        if (m_mayHoldOutput) {
            const DecodeStep flushed = decompress(input, 0, output, outputCapacity);
            if (flushed.produced != 0 || !flushed.fault.empty())
                return flushed;
        }
        if (inputSize < m_nextInputSize && !inputEnded)
            return {};
        return decompress(input, std::min(inputSize, m_nextInputSize), output, outputCapacity);
    }

    bool atStreamEnd() const override { return m_atFrameEnd; }
    std::string_view name() const override { return "zstd"; }

private:
    DecodeStep decompress(const char* input, std::size_t inputSize, char* output, std::size_t outputCapacity)
    {
        ZSTD_inBuffer in{input, inputSize, 0};
        ZSTD_outBuffer out{output, outputCapacity, 0};
        const std::size_t result = ZSTD_decompressStream(m_context, &out, &in);
        DecodeStep step{in.pos, out.pos, {}};
        if (ZSTD_isError(result)) {
            step.refused = ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge;
            step.fault = step.refused ? std::string_view(m_refusal) : ZSTD_getErrorName(result);
            return step;
        }
        m_mayHoldOutput = out.pos == out.size;
        if (in.pos != 0 || out.pos != 0)
            m_atFrameEnd = result == 0; // 0: a frame is complete and all of it handed out
        // The hint takes in the header of the block after the next one, which must wait for a
        // call of its own; at a frame's end the next frame is read a byte at a time.
        m_nextInputSize = result > blockHeaderBytes ? result - blockHeaderBytes : std::max<std::size_t>(result, 1);
        return step;
    }

    ZSTD_DCtx* m_context;
    std::string m_refusal;
    bool m_atFrameEnd = false;
    bool m_mayHoldOutput = false;
    std::size_t m_nextInputSize = 1;
};

// Decoded bytes handed out in units of a fixed size, each once it is whole, so that a fault
// drops the unit it falls in: libbz2 leaves uncounted the bytes it wrote in the call that finds
// a block corrupt, and liblzma finds a fault sooner or later by how much output it is given.
class OutputUnits {
public:
    static constexpr std::size_t unitBytes = 4096;

    [[nodiscard]] bool empty() const { return m_ready == 0; }
    [[nodiscard]] bool full() const { return m_filled == unitBytes; }
    [[nodiscard]] char* space() { return m_unit.data() + m_filled; }
    [[nodiscard]] std::size_t room() const { return unitBytes - m_filled; }
    void add(std::size_t bytes) { m_filled += bytes; }
    void drop() { m_filled = 0; }
    // The unit is handed out as it is: whole, or the last one.
    void close() { m_ready = m_filled; }

    std::size_t handOut(char* output, std::size_t capacity)
    {
        const std::size_t count = std::min(capacity, m_ready - m_handedOut);
        std::memcpy(output, m_unit.data() + m_handedOut, count);
        m_handedOut += count;
        if (m_ready != 0 && m_handedOut == m_ready)
            m_ready = m_filled = m_handedOut = 0;
        return count;
    }

private:
    std::array<char, unitBytes> m_unit{};
    // The bytes of the unit decoded, those ready to hand out, and those handed out.
    std::size_t m_filled = 0;
    std::size_t m_ready = 0;
    std::size_t m_handedOut = 0;
};

class Bzip2Decoder final : public Decoder {
public:
    Bzip2Decoder() { start(); }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&m_stream); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    DecodeStep decode(const char* input, std::size_t inputSize, bool inputEnded, char* output,
                      std::size_t outputCapacity) override
    {
        DecodeStep step;
        if (m_units.empty()) {
            if (m_atStreamEnd && inputSize != 0) {
                // Another stream follows, as parallel compressors write them.
                BZ2_bzDecompressEnd(&m_stream);
                start();
            }
            if (!m_atStreamEnd)
                fillUnit(input, inputSize, inputEnded, step);
            if (!step.fault.empty())
                return step;
        }
        step.produced = m_units.handOut(output, outputCapacity);
        return step;
    }

    bool atStreamEnd() const override { return m_atStreamEnd && m_units.empty(); }
    std::string_view name() const override { return "bzip2"; }

private:
    void start()
    {
        m_stream = bz_stream{};
        m_atStreamEnd = false;
        if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
            throw std::bad_alloc();
    }

    // Decodes until the unit is whole, the stream ends, or more input is needed; at the end of
    // a truncated input the bytes decoded so far, all counted, make the last unit.
    void fillUnit(const char* input, std::size_t inputSize, bool inputEnded, DecodeStep& step)
    {
        for (;;) {
            const auto inputBytes = static_cast<unsigned>(std::min<std::size_t>(inputSize - step.consumed, UINT_MAX));
            const auto outputBytes = static_cast<unsigned>(m_units.room());
            // libbz2 takes the input through a non-const pointer but does not write to it.
            m_stream.next_in = const_cast<char*>(input + step.consumed);
            m_stream.avail_in = inputBytes;
            m_stream.next_out = m_units.space();
            m_stream.avail_out = outputBytes;
            const int result = BZ2_bzDecompress(&m_stream);
            const std::size_t consumed = inputBytes - m_stream.avail_in;
            const std::size_t produced = outputBytes - m_stream.avail_out;
            step.consumed += consumed;
            m_units.add(produced);
            if (result == BZ_MEM_ERROR)
                throw std::bad_alloc();
            if (result != BZ_OK && result != BZ_STREAM_END) {
                step.fault =
                    result == BZ_DATA_ERROR_MAGIC ? "no bzip2 stream follows" : "its data does not match its checks";
                m_units.drop();
                return;
            }
            m_atStreamEnd = result == BZ_STREAM_END;
            if (m_atStreamEnd || m_units.full() || (consumed == 0 && produced == 0))
                break;
        }
        if (m_atStreamEnd || m_units.full() || inputEnded)
            m_units.close();
    }

    bz_stream m_stream{};
    bool m_atStreamEnd = false;
    OutputUnits m_units;
};

// liblzma is also given its input in windows of a fixed size, each whole unless the input ends,
// so that every call, and where a fault shows, is the same however the input arrives.
class XzDecoder final : public Decoder {
    static constexpr std::size_t inputWindowBytes = 4096;

public:
    XzDecoder()
    {
        // Concatenated streams are read as one; the memory is that of the stream's dictionary.
        if (lzma_stream_decoder(&m_stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
            throw std::bad_alloc();
    }
    ~XzDecoder() override { lzma_end(&m_stream); }
    XzDecoder(const XzDecoder&) = delete;
    XzDecoder& operator=(const XzDecoder&) = delete;

    DecodeStep decode(const char* input, std::size_t inputSize, bool inputEnded, char* output,
                      std::size_t outputCapacity) override
    {
        DecodeStep step;
        if (m_units.empty() && !m_atStreamEnd) {
            fillUnit(input, inputSize, inputEnded, step);
            if (!step.fault.empty())
                return step;
        }
        step.produced = m_units.handOut(output, outputCapacity);
        return step;
    }

    bool atStreamEnd() const override { return m_atStreamEnd && m_units.empty(); }
    std::string_view name() const override { return "xz"; }

private:
    void fillUnit(const char* input, std::size_t inputSize, bool inputEnded, DecodeStep& step)
    {
        for (;;) {
            const std::size_t offered = std::min(inputSize - step.consumed, m_windowLeft);
            const bool last = inputEnded && offered == inputSize - step.consumed;
            if (offered < m_windowLeft && !last)
                break;
            m_stream.next_in = reinterpret_cast<const std::uint8_t*>(input + step.consumed);
            m_stream.avail_in = offered;
            m_stream.next_out = reinterpret_cast<std::uint8_t*>(m_units.space());
            m_stream.avail_out = m_units.room();
            // Only the end of the input tells whether another stream follows.
            const lzma_ret result = lzma_code(&m_stream, last ? LZMA_FINISH : LZMA_RUN);
            const std::size_t consumed = offered - m_stream.avail_in;
            const std::size_t produced = m_units.room() - m_stream.avail_out;
            step.consumed += consumed;
            m_windowLeft = m_windowLeft == consumed ? inputWindowBytes : m_windowLeft - consumed;
            m_units.add(produced);
            if (result == LZMA_MEM_ERROR)
                throw std::bad_alloc();
            if (result != LZMA_OK && result != LZMA_STREAM_END && result != LZMA_BUF_ERROR) {
                step.fault = result == LZMA_FORMAT_ERROR    ? "no xz stream follows"
                             : result == LZMA_OPTIONS_ERROR ? "it uses options this decoder does not know"
                                                            : "its data does not match its checks";
                m_units.drop();
                return;
            }
            // LZMA_BUF_ERROR: no progress, more input is needed or the stream is truncated.
            m_atStreamEnd = result == LZMA_STREAM_END;
            if (m_atStreamEnd || m_units.full() || (consumed == 0 && produced == 0))
                break;
        }
        if (m_atStreamEnd || m_units.full() || inputEnded)
            m_units.close();
    }

    lzma_stream m_stream = LZMA_STREAM_INIT;
    bool m_atStreamEnd = false;
    std::size_t m_windowLeft = inputWindowBytes;
    OutputUnits m_units;
};

// Enough for the longest magic told apart, xz's and 7z's six bytes.
constexpr std::size_t magicBytes = 6;
// Holds the largest zstd block (128 KiB) whole, with room to read on.
constexpr std::size_t inputBufferBytes = 256 * 1024;

bool startsWith(const std::vector<char>& bytes, std::string_view magic)
{
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// A zstd file may also begin with a skippable frame, magic 0x184D2A50 to 0x184D2A5F.
bool startsWithSkippableFrame(const std::vector<char>& bytes)
{
    return bytes.size() >= 4 && (static_cast<unsigned char>(bytes[0]) & 0xF0) == 0x50 &&
           std::memcmp(bytes.data() + 1, "\x2A\x4D\x18", 3) == 0;
}

// "BZh" and the block size, 1 to 9 hundred kilobytes.
bool startsWithBzip2(const std::vector<char>& bytes)
{
    return bytes.size() >= 4 && startsWith(bytes, "BZh") && bytes[3] >= '1' && bytes[3] <= '9';
}

// Formats of compressed files and archives that are not read, by their magic bytes.
struct KnownMagic {
    std::string_view magic;
    std::string_view name;
};
constexpr std::array unreadFormats{
    KnownMagic{"PK\x03\x04", "a zip archive"},
    KnownMagic{"7z\xBC\xAF\x27\x1C", "a 7z archive"},
    KnownMagic{"Rar!\x1A\x07", "a rar archive"},
    KnownMagic{"\x04\x22\x4D\x18", "lz4-compressed"},
    KnownMagic{"LZIP", "lzip-compressed"},
    KnownMagic{"\x89LZO", "lzo-compressed"},
    KnownMagic{"\x1F\x9D", "compressed with compress (.Z)"},
};

} // namespace
} // namespace compressed_input

using compressed_input::Decoder;

CompressedInput::CompressedInput(ReadFunction source, int zstdWindowLog)
    : m_source(std::move(source)), m_zstdWindowLog(zstdWindowLog)
{
}

CompressedInput::~CompressedInput() = default;

std::size_t CompressedInput::read(char* buffer, std::size_t capacity)
{
    if (!m_pendingError.empty())
        throw CompressedInputError(m_pendingError);
    if (!m_sniffed)
        sniffFormat();
    if (m_decoder != nullptr)
        return decode(buffer, capacity);
    if (m_inputBegin < m_inputEnd)
        return handOutSniffed(buffer, capacity);
    return readSource(buffer, capacity);
}

void CompressedInput::sniffFormat()
{
    m_sniffed = true;
    m_input.resize(compressed_input::magicBytes);
    while (m_inputEnd < m_input.size() && !m_sourceEnded)
        m_inputEnd += readSource(m_input.data() + m_inputEnd, m_input.size() - m_inputEnd);
    m_input.resize(m_inputEnd);
    if (compressed_input::startsWith(m_input, "\x1F\x8B")) {
        m_format = Format::Gzip;
        m_decoder = std::make_unique<compressed_input::GzipDecoder>();
    } else if (compressed_input::startsWith(m_input, "\x28\xB5\x2F\xFD") ||
               compressed_input::startsWithSkippableFrame(m_input)) {
        m_format = Format::Zstd;
        m_decoder = std::make_unique<compressed_input::ZstdDecoder>(m_zstdWindowLog);
    } else if (compressed_input::startsWithBzip2(m_input)) {
        m_format = Format::Bzip2;
        m_decoder = std::make_unique<compressed_input::Bzip2Decoder>();
    } else if (compressed_input::startsWith(m_input, std::string_view("\xFD"
                                                                      "7zXZ\0",
                                                                      6))) {
        m_format = Format::Xz;
        m_decoder = std::make_unique<compressed_input::XzDecoder>();
    } else {
        for (const compressed_input::KnownMagic& known : compressed_input::unreadFormats) {
            if (compressed_input::startsWith(m_input, known.magic)) {
                m_pendingError = "the input is " + std::string(known.name) +
                                 ", which is not read: only gzip, zstd, bzip2 and xz are decompressed";
                throw UnreadFormatError(m_pendingError);
            }
        }
    }
    if (m_decoder != nullptr)
        m_input.resize(compressed_input::inputBufferBytes);
}

std::size_t CompressedInput::readSource(char* buffer, std::size_t capacity)
{
    if (m_sourceEnded)
        return 0;
    const std::size_t count = m_source(buffer, capacity);
    m_sourceEnded = count == 0;
    m_sourceBytesRead += count;
    return count;
}

std::size_t CompressedInput::handOutSniffed(char* buffer, std::size_t capacity)
{
    const std::size_t count = std::min(capacity, m_inputEnd - m_inputBegin);
    std::memcpy(buffer, m_input.data() + m_inputBegin, count);
    m_inputBegin += count;
    return count;
}

std::size_t CompressedInput::decode(char* buffer, std::size_t capacity)
{
    std::size_t decoded = 0;
    while (decoded == 0) {
        const compressed_input::DecodeStep step = m_decoder->decode(
            m_input.data() + m_inputBegin, m_inputEnd - m_inputBegin, m_sourceEnded, buffer, capacity);
        m_inputBegin += step.consumed;
        decoded = step.produced;
        if (!step.fault.empty())
            return failAfter(decoded, "the " + std::string(m_decoder->name()) +
                                          (step.refused ? " stream " : " stream is corrupt: ") +
                                          std::string(step.fault));
        if (step.consumed != 0 || decoded != 0)
            continue;
        if (m_sourceEnded) {
            if (m_decoder->atStreamEnd())
                return 0;
            return failAfter(0, "the " + std::string(m_decoder->name()) + " stream is truncated");
        }
        readMoreInput();
    }
    return decoded;
}

void CompressedInput::readMoreInput()
{
    std::memmove(m_input.data(), m_input.data() + m_inputBegin, m_inputEnd - m_inputBegin);
    m_inputEnd -= m_inputBegin;
    m_inputBegin = 0;
    m_inputEnd += readSource(m_input.data() + m_inputEnd, m_input.size() - m_inputEnd);
}

std::size_t CompressedInput::failAfter(std::size_t decoded, std::string message)
{
    m_pendingError = std::move(message);
    if (decoded == 0)
        throw CompressedInputError(m_pendingError);
    return decoded;
}

} // namespace quorvel::drevane::decimate
