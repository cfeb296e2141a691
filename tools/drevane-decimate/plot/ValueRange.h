// The lowest and highest of some values; empty (both NaN) until a value is included.
#pragma once

#include <cmath>
#include <limits>

namespace quorvel::drevane::decimate::plot {

struct ValueRange {
    double low = std::numeric_limits<double>::quiet_NaN();
    double high = std::numeric_limits<double>::quiet_NaN();

    bool empty() const { return std::isnan(low); }

    // Non-finite values are missing values: they cannot be placed on an axis.
    void include(double value)
    {
        if (!std::isfinite(value)) {
            return;
        }
        if (empty()) {
            low = high = value;
            return;
        }
        low = std::fmin(low, value);
        high = std::fmax(high, value);
    }

    void include(const ValueRange& other)
    {
        if (!other.empty()) {
            include(other.low);
            include(other.high);
        }
    }
};

} // namespace quorvel::drevane::decimate::plot
