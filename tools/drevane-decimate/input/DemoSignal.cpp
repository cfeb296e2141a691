/*
 * Computes the rows one at a time from a sample counter and a noise state, so each object gives
 * the same 5000 rows once, after which readRow returns false.
 */
#include "input/DemoSignal.h"

#include <cmath>
#include <limits>

namespace quorvel::drevane::decimate {
namespace {

constexpr unsigned sampleCount = 5000;
constexpr unsigned long long ticksPerSample = 10'000; // 1 ms
constexpr double pi = 3.14159265358979323846;

Quantity namedQuantity(const char* name)
{
    return {name, staging::MeasuredQuantity::registerType(QString::fromLatin1(name))};
}

} // namespace

DemoSignal::DemoSignal()
    : m_quantities{namedQuantity("voltage"), namedQuantity("current"), namedQuantity("temperature")}
{
}

DemoSignal::~DemoSignal() = default;

bool DemoSignal::readRow(MeasurementRow& row)
{
    if (m_sample == sampleCount)
        return false;
    const double seconds = m_sample / 1000.0;
    // A small linear congruential generator: the same noise on every run and platform.
    m_noise = m_noise * 1103515245u + 12345u;
    // Ranges from -0.5 to 0.499: the first row draws 838, which gives 0.338 and adds 0.00338 to
    // the current.
    const double noise = static_cast<double>((m_noise >> 16) % 1000) / 1000.0 - 0.5;
    const bool sensorOut = seconds >= 2.0 && seconds < 3.0;

    row.ticks = m_sample * ticksPerSample;
    row.line = 0;
    m_values = {5.0 + 0.5 * std::sin(2.0 * pi * 0.25 * seconds),
                0.1 * static_cast<double>(m_sample % 250) / 250.0 + 0.01 * noise,
                sensorOut ? std::numeric_limits<double>::quiet_NaN() : 21.5 + 0.2 * seconds};
    // Points into this object, so the values last only until the next readRow overwrites them.
    row.values = m_values.data();
    ++m_sample;
    return true;
}

} // namespace quorvel::drevane::decimate
