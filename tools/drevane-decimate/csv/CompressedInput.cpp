#include "csv/CompressedInput.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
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

class GzipDecoder final : public Decoder {
public:
    GzipDecoder()
    {
        // 16 + the largest window: gzip framing only, any window size.
        if (inflateInit2(&m_stream, 16 + MAX_WBITS) != Z_OK)
            throw std::bad_alloc();
    }
    ~GzipDecoder() override { inflateEnd(&m_stream); }
    GzipDecoder(const GzipDecoder&) = delete;
    GzipDecoder& operator=(const GzipDecoder&) = delete;

    DecodeStep decode(const char* input, std::size_t inputSize, bool, char* output, std::size_t outputCapacity) override
    {
        if (m_atMemberEnd) {
            if (inputSize == 0)
                return {};
            inflateReset(&m_stream);
            m_atMemberEnd = false;
        }
        const auto outputSize = static_cast<uInt>(std::min<std::size_t>(outputCapacity, UINT_MAX));
        // zlib takes the input through a non-const pointer but does not write to it.
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
        m_stream.avail_in = static_cast<uInt>(inputSize);
        m_stream.next_out = reinterpret_cast<Bytef*>(output);
        m_stream.avail_out = outputSize;
        const int result = inflate(&m_stream, Z_NO_FLUSH);
        DecodeStep step{inputSize - m_stream.avail_in, outputSize - m_stream.avail_out, {}};
        if (result == Z_STREAM_END)
            m_atMemberEnd = true;
        else if (result != Z_OK && result != Z_BUF_ERROR)
            step.fault = m_stream.msg != nullptr ? m_stream.msg : "it needs a preset dictionary";
        return step;
    }

    bool atStreamEnd() const override { return m_atMemberEnd; }
    std::string_view name() const override { return "gzip"; }

private:
    z_stream m_stream{};
    bool m_atMemberEnd = false;
};

class ZstdDecoder final : public Decoder {
    static constexpr std::size_t blockHeaderBytes = 3;

public:
    ZstdDecoder() : m_context(ZSTD_createDCtx())
    {
        if (m_context == nullptr)
            throw std::bad_alloc();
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
            step.fault = ZSTD_getErrorName(result);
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
    bool m_atFrameEnd = false;
    bool m_mayHoldOutput = false;
    std::size_t m_nextInputSize = 1;
};

constexpr std::size_t magicBytes = 4;
// Holds the largest zstd block (128 KiB) whole, with room to read on.
constexpr std::size_t inputBufferBytes = 256 * 1024;

bool startsWith(const std::vector<char>& bytes, std::string_view magic)
{
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// A zstd file may also begin with a skippable frame, magic 0x184D2A50 to 0x184D2A5F.
bool startsWithSkippableFrame(const std::vector<char>& bytes)
{
    return bytes.size() >= magicBytes && (static_cast<unsigned char>(bytes[0]) & 0xF0) == 0x50 &&
           std::memcmp(bytes.data() + 1, "\x2A\x4D\x18", 3) == 0;
}

} // namespace
} // namespace compressed_input

using compressed_input::Decoder;

CompressedInput::CompressedInput(ReadFunction source) : m_source(std::move(source)) {}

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
        m_decoder = std::make_unique<compressed_input::ZstdDecoder>();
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
                                          " stream is corrupt: " + std::string(step.fault));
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
