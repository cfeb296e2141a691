// What a picture says about its run beside the data: the input's name, the period, and how its
// time axis is labelled.
#pragma once

#include "plot/AxisTicks.h"

#include <string>

namespace quorvel::drevane::decimate::plot {

struct PlotDescription {
    std::string inputName;  // as the title names it: a file without its folders
    std::string periodText; // as the user wrote it, "1s"
    TimeLabels timeLabels{TimeUnit::Seconds};
};

} // namespace quorvel::drevane::decimate::plot
