// The file the program reads, or standard input for "-", read as it comes in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

    // Whatever is available, up to `capacity` bytes, waiting for at least one; 0 at the end.
    // Throws std::system_error when reading fails.
    [[nodiscard]] std::size_t read(char* buffer, std::size_t capacity);

private:
    std::string m_name;
    int m_descriptor = -1;
    bool m_owned = false;
};

} // namespace quorvel::drevane::decimate
