// The fuzzer's bytes as a file that may be compressed: the first byte picks a header to put
// before the rest (none, gzip's, zstd's, bzip2's or xz's, so that the decoders see more than
// their magic check) and how many bytes each read of the source hands over. Whatever the bytes, reading
// must end, or stop with a CompressedInputError, and:
// - the bytes and the error are the same in whichever pieces the input arrives;
// - input that is not compressed comes out unchanged, unless it is refused whole as a format
//   that is not read;
// - the source bytes counted are the bytes the source handed over.
#include "csv/CompressedInput.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace quorvel::drevane::decimate;

// A decompression bomb is read this far and no further.
constexpr std::size_t outputLimit = 8 << 20;

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

struct Reading {
    std::string output;
    std::string error;
    bool refused = false;
    CompressedInput::Format format;
    std::uint64_t sourceBytesRead = 0;
    std::size_t handedOver = 0;
};

Reading readThrough(std::string_view input, std::size_t piece, std::size_t capacity)
{
    Reading reading;
    // zstd windows up to 128 MiB: the sanitizer maps the shadow of a 2 GiB one at every input,
    // too slow to fuzz; the tests read the largest.
    CompressedInput compressed(
        [&](char* buffer, std::size_t size) {
            const std::size_t count = std::min({size, piece, input.size() - reading.handedOver});
            std::memcpy(buffer, input.data() + reading.handedOver, count);
            reading.handedOver += count;
            return count;
        },
        27);
    std::string buffer(capacity, '\0');
    try {
        while (reading.output.size() < outputLimit) {
            const std::size_t count = compressed.read(buffer.data(), buffer.size());
            if (count == 0)
                break;
            reading.output.append(buffer.data(), count);
        }
    } catch (const UnreadFormatError& error) {
        reading.error = error.what();
        reading.refused = true;
    } catch (const CompressedInputError& error) {
        reading.error = error.what();
    }
    reading.output.resize(std::min(reading.output.size(), outputLimit));
    reading.format = compressed.format();
    reading.sourceBytesRead = compressed.sourceBytesRead();
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // A gzip member header (deflate, no flags), the zstd magic, a bzip2 stream header (900 kB
    // blocks) and an xz stream header (CRC64 check, with the header's own CRC32).
    static constexpr std::string_view headers[] = {{},
                                                   std::string_view("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10),
                                                   "\x28\xB5\x2F\xFD",
                                                   "BZh9",
                                                   std::string_view("\xFD"
                                                                    "7zXZ\x00\x00\x04\xE6\xD6\xB4\x46",
                                                                    12)};
    std::string input(headers[data[0] % 5]);
    input.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t piece = 1 + (data[0] >> 2) % 7;

    const Reading whole = readThrough(input, input.size() + 1, 1 << 16);
    const Reading pieces = readThrough(input, piece, 1 + (data[0] >> 5));
    if (whole.output != pieces.output || whole.error != pieces.error)
        fault("the input read whole and in pieces differs");
    if (whole.refused
            ? !whole.output.empty()
            : whole.format == CompressedInput::Format::Plain && (whole.output != input || !whole.error.empty()))
        fault("plain input did not come out unchanged, or refused input came out");
    for (const Reading* reading : {&whole, &pieces}) {
        if (reading->sourceBytesRead != reading->handedOver)
            fault("the source bytes counted are not those handed over");
    }
    return 0;
}
