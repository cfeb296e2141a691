// drevane-decimate as a whole: the command line, the input, the pipeline and the messages.
#pragma once

#include <ostream>

namespace quorvel::drevane::decimate {

// The exit status: 0 done, 1 the output could not be written, 2 a wrong command line or input.
// Failures other than bad input and output (running out of memory, say) are thrown.
[[nodiscard]] int runProgram(int argc, const char* const* argv);
// The same run with what it would write to standard output and standard error sent to these
// streams, and no progress bar.
[[nodiscard]] int runProgram(int argc, const char* const* argv, std::ostream& standardOutput, std::ostream& messages);

} // namespace quorvel::drevane::decimate
