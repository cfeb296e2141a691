/*
 * Turns a path into a picture file in two steps: open() settles the format from the name and gets
 * hold of a regular file, and write() later stores the picture in it. The whole picture is encoded
 * in memory before the file is truncated, so a failed encoding leaves earlier contents as they
 * were. m_created and m_written together decide whether the destructor removes the file.
 */
#include "plot/PlotFile.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace quorvel::drevane::decimate::plot {

namespace {

// `ending` has to be in lower case, since only the characters of `text` are lowered. The size test
// comes first because a shorter text would put the start of the comparison before its beginning.
bool endsWithNoCase(const std::string& text, std::string_view ending)
{
    return text.size() >= ending.size() &&
           std::equal(
               ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
               [](char expected, char actual) { return std::tolower(static_cast<unsigned char>(actual)) == expected; });
}

std::optional<PlotFormat> formatOf(const std::string& path)
{
    if (endsWithNoCase(path, ".png")) {
        return PlotFormat::Png;
    }
    if (endsWithNoCase(path, ".svg")) {
        return PlotFormat::Svg;
    }
    if (endsWithNoCase(path, ".pdf")) {
        return PlotFormat::Pdf;
    }
    return std::nullopt;
}

bool writeAll(int descriptor, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The kernel may take fewer bytes than offered, so the loop goes on from `done`; a call
        // that a signal interrupted before it wrote anything is repeated.
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

PlotFile::Opened PlotFile::open(const std::string& path)
{
    const std::optional<PlotFormat> format = formatOf(path);
    if (!format) {
        return {nullptr, fmt::format("{}: the picture's name must end in .png, .svg or .pdf", path)};
    }
    bool created = true;
    // With O_EXCL this succeeds only if the name did not exist yet, the one case in which the
    // destructor may unlink the file. An existing file is opened by the second call instead.
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        return {nullptr, fmt::format("{}: cannot be written: {}", path, std::strerror(errno))};
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return {nullptr, fmt::format("{}: is not a regular file", path)};
    }
    return {std::unique_ptr<PlotFile>(new PlotFile(path, *format, descriptor, created)), {}};
}

PlotFile::PlotFile(std::string path, PlotFormat format, int descriptor, bool created)
    : m_path(std::move(path)), m_format(format), m_descriptor(descriptor), m_created(created)
{
}

PlotFile::~PlotFile()
{
    ::close(m_descriptor);
    if (m_created && !m_written) {
        ::unlink(m_path.c_str());
    }
}

std::string PlotFile::write(EncodePicture encode, const PlotData& data, const PlotDescription& description, int width,
                            int height)
{
    if (width < 1 || height < 1 || width > maxPictureSide || height > maxPictureSide) {
        return fmt::format("{}: a picture of {}x{} pixels cannot be drawn (at most {} on a side)", m_path, width,
                           height, maxPictureSide);
    }
    std::string picture;
    std::string error;
    if (!encode(m_format, data, description, width, height, picture, error)) {
        return fmt::format("{}: the picture could not be drawn: {}", m_path, error);
    }
    // The descriptor can stand on a longer picture from an earlier run, whose tail would remain
    // behind the new one without the truncation.
    if (::ftruncate(m_descriptor, 0) != 0 || ::lseek(m_descriptor, 0, SEEK_SET) != 0 ||
        !writeAll(m_descriptor, picture)) {
        return fmt::format("{}: cannot be written: {}", m_path, std::strerror(errno));
    }
    m_written = true;
    return {};
}

} // namespace quorvel::drevane::decimate::plot
