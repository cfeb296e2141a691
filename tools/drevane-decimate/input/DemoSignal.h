// A built-in recording, so that the program shows its work without any set-up: five seconds
// sampled at 1 kHz of a slowly swinging voltage, a sawtooth current with a little deterministic
// noise, and a temperature whose sensor drops out (NaN) from 2 s to 3 s.
#pragma once

#include "input/MeasurementRows.h"

#include <array>

namespace quorvel::drevane::decimate {

class DemoSignal : public MeasurementRows {
public:
    DemoSignal();
    ~DemoSignal() override;

    [[nodiscard]] const std::vector<Quantity>& quantities() const override { return m_quantities; }
    [[nodiscard]] bool readRow(MeasurementRow& row) override;

private:
    std::vector<Quantity> m_quantities;
    std::array<double, 3> m_values{};
    unsigned m_sample = 0;
    unsigned m_noise = 1;
};

} // namespace quorvel::drevane::decimate
