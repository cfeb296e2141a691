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
    Recycled& recycled = take();
    for (std::size_t index = 0; index < recycled.places.size(); ++index)
        *recycled.places[index] = values[index];
    // The next row most likely fills the oldest hash, whose entries have long left the cache:
    // fetching them now saves that row the wait.
    for (double* place : m_handedOut[m_oldest].places)
        __builtin_prefetch(place, 1);
    return recycled.values;
}

// The oldest hash when nobody shares it any more, as writing in place needs; else a new one,
// which goes between the newest and the oldest.
RecycledValues::Recycled& RecycledValues::take()
{
    if (m_handedOut.empty() || !m_handedOut[m_oldest].values.isDetached()) {
        const auto place = m_handedOut.begin() + static_cast<std::ptrdiff_t>(m_oldest);
        if (m_handedOut.size() == maxHandedOut)
            *place = makeRecycled();
        else
            m_handedOut.insert(place, makeRecycled());
    }
    Recycled& recycled = m_handedOut[m_oldest];
    m_oldest = (m_oldest + 1) % m_handedOut.size();
    return recycled;
}

} // namespace quorvel::drevane::decimate
