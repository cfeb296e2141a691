/*
 * Reads a descriptor in two ways: in sequence through read(), which first polls the input together
 * with an eventfd so that interrupt() can end the wait, and at given offsets through readAt(),
 * which leaves the sequential position alone. Both report to reached(), which keeps the furthest
 * point. A read or poll broken off by a signal is tried again; other failures of theirs are
 * thrown.
 */
#include "csv/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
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
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (m_owned)
            ::close(m_descriptor);
        throwSystemError(EISDIR);
    }
    // A pipe cannot seek, and the -1 becomes 0. Standard input already read to byte 100 of a file
    // gives 100, which readAt() adds to its offsets.
    m_begin = std::max<off_t>(::lseek(m_descriptor, 0, SEEK_CUR), 0);
    m_interruption = ::eventfd(0, EFD_CLOEXEC);
}

InputFile::~InputFile()
{
    if (m_interruption >= 0)
        ::close(m_interruption);
    if (m_owned)
        ::close(m_descriptor);
}

void InputFile::interrupt()
{
    m_interrupted.store(true);
    // Nothing reads the eventfd, so it stays readable and ends later polls too.
    if (m_interruption >= 0) {
        const std::uint64_t one = 1;
        static_cast<void>(::write(m_interruption, &one, sizeof one));
    }
}

bool InputFile::wouldWait() const
{
    pollfd descriptor{m_descriptor, POLLIN, 0};
    // With a timeout of 0, poll returns 0 only when nothing is ready; a hang-up counts as ready.
    return ::poll(&descriptor, 1, 0) == 0;
}

bool InputFile::waitForInput()
{
    if (m_interrupted.load())
        return false;
    if (m_interruption < 0)
        return true;
    pollfd descriptors[] = {{m_descriptor, POLLIN, 0}, {m_interruption, POLLIN, 0}};
    while (::poll(descriptors, 2, -1) < 0) {
        if (errno != EINTR)
            throwSystemError(errno);
    }
    // An interruption wins even when input is ready as well.
    return descriptors[1].revents == 0;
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
        // A regular file is always ready; the poll is for what may keep a read waiting.
        if (!waitForInput())
            return 0;
        const ssize_t count = ::read(m_descriptor, buffer, capacity);
        if (count >= 0) {
            m_readPosition += static_cast<std::uint64_t>(count);
            reached(m_readPosition);
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR)
            throwSystemError(errno);
    }
}

std::size_t InputFile::readAt(char* buffer, std::size_t capacity, std::uint64_t offset)
{
    for (;;) {
        const ssize_t count = ::pread(m_descriptor, buffer, capacity, m_begin + static_cast<off_t>(offset));
        if (count >= 0) {
            reached(offset + static_cast<std::uint64_t>(count));
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR)
            throwSystemError(errno);
    }
}

void InputFile::reached(std::uint64_t end)
{
    std::uint64_t known = m_bytesRead.load(std::memory_order_relaxed);
    // A failed exchange reloads `known`, so the loop stops once another thread has got as far;
    // with 500 known, an end of 300 changes nothing.
    while (known < end && !m_bytesRead.compare_exchange_weak(known, end, std::memory_order_relaxed)) {
    }
}

} // namespace quorvel::drevane::decimate
