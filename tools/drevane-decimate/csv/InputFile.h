// The file the program reads, or standard input for "-", read as it comes in.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quorvel::drevane::decimate {

class InputFile {
public:
    // Throws std::system_error when the file cannot be opened for reading.
    explicit InputFile(const std::string& path);
    ~InputFile();

    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The path as given, "-" for standard input.
    [[nodiscard]] const std::string& name() const { return m_name; }
    // The size of a regular file; none for a pipe, a terminal and the like.
    [[nodiscard]] std::optional<std::uint64_t> regularFileSize() const;

    // Whatever is available, up to `capacity` bytes, waiting for at least one; 0 at the end, and
    // from the time another thread has called interrupt(). Throws std::system_error when reading
    // fails.
    [[nodiscard]] std::size_t read(char* buffer, std::size_t capacity);
    // Of a regular file, from any thread: up to `capacity` bytes from `offset` on, counted from
    // where the input began (standard input may begin part way into a file), whatever read() has
    // read; 0 at the end. Throws std::system_error when reading fails.
    [[nodiscard]] std::size_t readAt(char* buffer, std::size_t capacity, std::uint64_t offset);
    // A read would wait for more input now. Any thread.
    [[nodiscard]] bool wouldWait() const;
    // Ends the input: a read waiting on a pipe or a terminal returns at once. Any thread.
    void interrupt();
    // How far into the input the reads have reached, from any thread: bytes read again (the look
    // at a range's end, then the range after it) count once.
    [[nodiscard]] std::uint64_t bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    // False once interrupted.
    bool waitForInput();
    void reached(std::uint64_t end);

    std::string m_name;
    int m_descriptor = -1;
    bool m_owned = false;
    // Where in the file the input began.
    off_t m_begin = 0;
    // Written by interrupt(), so that a read waiting for input wakes up.
    int m_interruption = -1;
    std::atomic<bool> m_interrupted{false};
    // Where read() has read to, from where the input began.
    std::uint64_t m_readPosition = 0;
    std::atomic<std::uint64_t> m_bytesRead{0};
};

} // namespace quorvel::drevane::decimate
