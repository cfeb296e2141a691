/*
 * Finds out whether two of a run's input, output and picture are one file, before any is opened
 * for writing. Each is given a FileIdentity, from its descriptor for a standard stream or from its
 * path otherwise, and the identities are compared in pairs. What has no identity, such as a pipe
 * or a path that leads nowhere, matches nothing. The check has to come before the output is
 * truncated, as by then the input would be lost.
 */
#include "app/OutputFiles.h"

#include <fmt/format.h>

#include <climits>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvel::drevane::decimate {
namespace {

// A file by its device and inode, or one yet to be made by its directory's and its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string nameToMake;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        return a.device == b.device && a.inode == b.inode && a.nameToMake == b.nameToMake;
    }
};

// Pipes, terminals and sockets are streams: writing one overwrites nothing.
bool holdsData(const struct stat& status)
{
    return S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
}

std::optional<FileIdentity> identityOf(const struct stat& status)
{
    if (!holdsData(status))
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, {}};
}

std::optional<FileIdentity> identityOfDescriptor(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return identityOf(status);
}

// Gives "." for "x.csv", "/" for "/x.csv" and "a" for "a/x.csv".
std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a path leads: the file it names, or, for one that does not exist yet, the place where
// opening it would make it, following links that point to nothing so far.
std::optional<FileIdentity> identityOfPath(std::string path)
{
    // The bound ends a ring of links, for which stat fails and lstat succeeds on every pass.
    for (int links = 0; links < 40; ++links) {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0)
            return identityOf(status);
        // stat follows links, so its failure leaves two cases: nothing is there by this name, and
        // opening would make the file here, or a link is there whose target is missing, and the
        // next pass looks at that target.
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            struct stat directory {};
            if (::stat(directoryOf(path).c_str(), &directory) != 0)
                return std::nullopt;
            const std::size_t slash = path.rfind('/');
            return FileIdentity{directory.st_dev, directory.st_ino,
                                slash == std::string::npos ? path : path.substr(slash + 1)};
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return std::nullopt;
        // readlink writes no terminating null, so the length has to bound the text.
        std::string next(target, static_cast<std::size_t>(length));
        // A relative target counts from the link's own directory, not from the working directory:
        // a link "a/l" to "new.csv" leads to "a/new.csv".
        path = next.front() == '/' ? std::move(next) : directoryOf(path) + '/' + next;
    }
    return std::nullopt;
}

struct Named {
    std::string name;
    std::optional<FileIdentity> identity;
};

// Both identities must be present: two empty optionals compare equal, and two pipes would
// otherwise pass for the same file.
bool same(const Named& a, const Named& b)
{
    return a.identity && b.identity && *a.identity == *b.identity;
}

} // namespace

std::string outputsOverwritingEachOther(const Options& options)
{
    std::optional<Named> input;
    if (options.inputPath == "-")
        input = Named{"standard input", identityOfDescriptor(STDIN_FILENO)};
    else if (options.inputPath)
        input = Named{"the input " + *options.inputPath, identityOfPath(*options.inputPath)};

    const Named output = options.outputPath.empty()
                             ? Named{"standard output", identityOfDescriptor(STDOUT_FILENO)}
                             : Named{"-o " + options.outputPath, identityOfPath(options.outputPath)};
    std::optional<Named> plot;
    if (!options.plotPath.empty())
        plot = Named{"--plot " + options.plotPath, identityOfPath(options.plotPath)};

    // The input is compared with both outputs first, then the outputs with each other. Files yet
    // to be made are caught too: "-o new.csv" and "--plot ./new.csv" both give the working
    // directory's inode and the name "new.csv".
    const Named* const outputs[] = {&output, plot ? &*plot : nullptr};
    for (const Named* written : outputs) {
        if (written && input && same(*written, *input))
            return fmt::format("{} is the same file as {}: writing it would destroy the input", written->name,
                               input->name);
    }
    if (plot && same(output, *plot))
        return fmt::format("{} and {} are the same file: one output would overwrite the other", output.name,
                           plot->name);
    return {};
}

} // namespace quorvel::drevane::decimate
