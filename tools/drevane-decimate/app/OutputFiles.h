// The outputs checked against the input before anything is opened for writing: an output that
// is the input file (by device and inode, whatever path or link names it), or the other output,
// would destroy what the run reads or writes.
#pragma once

#include "app/CommandLine.h"

#include <string>

namespace quorvel::drevane::decimate {

// Why the outputs of `options` cannot be written as given, or empty when they can. Standard
// input and output count when they are files.
[[nodiscard]] std::string outputsOverwritingEachOther(const Options& options);

} // namespace quorvel::drevane::decimate
