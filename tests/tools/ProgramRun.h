// drevane-decimate as a user runs it: the real program in a scratch folder, its standard output,
// standard error and exit status, or its peak memory.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace drevane_test {

namespace fs = std::filesystem;

const fs::path dataDir = DREVANE_DECIMATE_DATA;

// However many threads read the input and decimate it, in chunks whose edges fall anywhere.
constexpr const char* threadedReadings[] = {"--threads 1", "", "--threads 2 --chunk-bytes 1",
                                            "--threads 3 --chunk-bytes 7", "--threads 5 --chunk-bytes 1"};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

class DrevaneDecimateTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string scratch = (fs::path(testing::TempDir()) / "drevane-decimate-XXXXXX").string();
        ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
        m_dir = scratch;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void writeFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << content;
    }

    std::string readScratchFile(const std::string& name) const { return readFile(m_dir / name); }
    std::string scratchPath(const std::string& name) const { return (m_dir / name).string(); }

    // Runs the program in the scratch folder with `arguments` (shell words) and `input` on its
    // standard input.
    Result run(const std::string& arguments, const std::string& input = {}) const
    {
        writeFile("stdin", input);
        const std::string command = fmt::format("cd '{}' && '{}' {} <stdin >stdout 2>stderr", m_dir.string(),
                                                DREVANE_DECIMATE_PROGRAM, arguments);
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readScratchFile("stdout"), readScratchFile("stderr")};
    }

    // Starts the program in the scratch folder with `arguments`, its standard input the read
    // end of a pipe whose write end `input` receives, its output thrown away, or with `output`
    // the read end of a pipe that its standard output writes to; its standard error thrown
    // away too, unless into the scratch file `errorFile`.
    pid_t start(const std::vector<std::string>& arguments, int& input, int* output = nullptr,
                const std::string& errorFile = {}) const
    {
        int ends[2];
        int outputEnds[2] = {-1, -1};
        if (::pipe(ends) != 0 || (output && ::pipe(outputEnds) != 0))
            return -1;
        const std::string stdinPath = (m_dir / "stdin").string();
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(ends[0], STDIN_FILENO);
            ::close(ends[0]);
            ::close(ends[1]);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(output ? outputEnds[1] : devNull, STDOUT_FILENO);
            if (errorFile.empty())
                ::dup2(devNull, STDERR_FILENO);
            else
                ::dup2(::open((m_dir / errorFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            if (output) {
                ::close(outputEnds[0]);
                ::close(outputEnds[1]);
            }
            std::vector<char*> argv{const_cast<char*>(DREVANE_DECIMATE_PROGRAM)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            if (::chdir(m_dir.c_str()) == 0)
                ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(ends[0]);
        input = ends[1];
        if (output) {
            ::close(outputEnds[1]);
            *output = outputEnds[0];
        }
        return child;
    }

    // What the program writes to `output` until the text ends with `ending`, the output ends, or
    // `seconds` have passed.
    static std::string readUntil(int output, const std::string& ending, int seconds)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (text.size() < ending.size() || text.compare(text.size() - ending.size(), ending.size(), ending) != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t count = ::read(output, buffer, sizeof buffer);
            if (count <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(count));
        }
        return text;
    }

    // Runs the program with `input` and returns its own peak memory in kilobytes, or -1 when it
    // did not exit with status 0.
    long peakKilobytesOf(const std::vector<std::string>& arguments, const std::string& input) const
    {
        int pipeIn = -1;
        const pid_t child = start(arguments, pipeIn);
        if (child < 0)
            return -1;
        const bool written = ::write(pipeIn, input.data(), input.size()) == static_cast<ssize_t>(input.size());
        ::close(pipeIn);
        int status = 0;
        rusage usage{};
        if (::wait4(child, &status, 0, &usage) != child || !written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return -1;
        return usage.ru_maxrss;
    }

    // Runs the program with `input` and returns the peak memory of the program itself in kilobytes,
    // read from the system while it runs (a child's rusage counts the memory of the process it
    // was forked from, and so the test's), or -1 when it did not exit with status 0.
    long ownPeakKilobytesOf(const std::vector<std::string>& arguments, const std::string& input) const
    {
        int pipeIn = -1;
        const pid_t child = start(arguments, pipeIn);
        if (child < 0)
            return -1;
        bool written = false;
        std::thread writer([&] {
            written = ::write(pipeIn, input.data(), input.size()) == static_cast<ssize_t>(input.size());
            ::close(pipeIn);
        });
        const fs::path program = fs::canonical(DREVANE_DECIMATE_PROGRAM);
        const std::string proc = "/proc/" + std::to_string(child);
        long peak = -1;
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            std::error_code error;
            if (fs::read_symlink(proc + "/exe", error) == program) {
                std::ifstream lines(proc + "/status");
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind("VmHWM:", 0) == 0)
                        peak = std::max(peak, std::stol(line.substr(6)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        writer.join();
        return written && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
    }

private:
    fs::path m_dir;
};

} // namespace drevane_test
