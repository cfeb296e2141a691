#include "csv/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorvel::drevane::decimate {
namespace {

[[noreturn]] void throwSystemError(int error)
{
    throw std::system_error(error, std::generic_category());
}

} // namespace

InputFile::InputFile(const std::string& path) : m_name(path)
{
    if (path == "-") {
        m_descriptor = STDIN_FILENO;
    } else {
        m_descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_descriptor < 0)
            throwSystemError(errno);
        m_owned = true;
    }
    struct stat status {};
    if (::fstat(m_descriptor, &status) == 0 && S_ISDIR(status.st_mode)) {
        if (m_owned)
            ::close(m_descriptor);
        throwSystemError(EISDIR);
    }
}

InputFile::~InputFile()
{
    if (m_owned)
        ::close(m_descriptor);
}

std::optional<std::uint64_t> InputFile::regularFileSize() const
{
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t InputFile::read(char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t count = ::read(m_descriptor, buffer, capacity);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throwSystemError(errno);
    }
}

} // namespace quorvel::drevane::decimate
