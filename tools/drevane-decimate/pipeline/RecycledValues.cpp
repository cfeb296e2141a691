#include "pipeline/RecycledValues.h"

namespace quorvel::drevane::decimate {
namespace {

// Hashes still held when this many are out (a period longer than the input) are let go, so
// that keeping track of them stays bounded; their rows then fill new ones.
constexpr std::size_t maxHandedOut = std::size_t{1} << 16;

} // namespace

RecycledValues::RecycledValues(std::vector<staging::MeasuredQuantity::Type> types) : m_types(std::move(types)) {}

RecycledValues::~RecycledValues() = default;

RecycledValues::Recycled RecycledValues::makeRecycled() const
{
    Recycled recycled;
    recycled.values.reserve(static_cast<int>(m_types.size()));
    for (const staging::MeasuredQuantity::Type type : m_types)
        recycled.values.insert(type, 0.0);
    // Entries stay where they are until the hash changes shape, which a full hash never does here.
    for (const staging::MeasuredQuantity::Type type : m_types)
        recycled.places.push_back(&recycled.values.find(type).value());
    return recycled;
}

const RecycledValues::Values& RecycledValues::fill(const double* values)
{
    // Writing in place is only safe into a hash that no item shares any more.
    if (!m_handedOut.empty() && m_handedOut.front().values.isDetached()) {
        m_handedOut.push_back(std::move(m_handedOut.front()));
        m_handedOut.pop_front();
    } else {
        if (m_handedOut.size() == maxHandedOut)
            m_handedOut.pop_front();
        m_handedOut.push_back(makeRecycled());
    }
    const std::vector<double*>& places = m_handedOut.back().places;
    for (std::size_t index = 0; index < places.size(); ++index)
        *places[index] = values[index];
    // The next row most likely fills the hash now in front, whose entries have long left the
    // cache: fetching them now saves that row the wait.
    for (double* place : m_handedOut.front().places)
        __builtin_prefetch(place, 1);
    return m_handedOut.back().values;
}

} // namespace quorvel::drevane::decimate
