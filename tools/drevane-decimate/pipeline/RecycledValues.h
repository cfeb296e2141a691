// The values of rows that all carry the same quantities, each written into the storage of an
// earlier row's hash that nobody holds any longer. The decimator releases its items in the
// order they came, so the oldest hash handed out is the first to come free, and once the
// pipeline runs a row allocates nothing. Use it in the thread that releases the items.
#pragma once

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <vector>

namespace quorvel::drevane::decimate {

class RecycledValues {
public:
    using Values = staging::MeasuredQuantitiesItem::Values;

    explicit RecycledValues(std::vector<staging::MeasuredQuantity::Type> types);
    ~RecycledValues();

    // A hash with an entry for each quantity: the value in the same position of `values`, which
    // holds one for each. Valid until the next call; copy it to keep it.
    [[nodiscard]] const Values& fill(const double* values);

private:
    struct Recycled {
        Values values;
        // Where each quantity's value lies, in the order of the types.
        std::vector<double*> places;
    };

    [[nodiscard]] Recycled makeRecycled() const;
    [[nodiscard]] Recycled& take();

    std::vector<staging::MeasuredQuantity::Type> m_types;
    // In the order they were handed out, round from the oldest.
    std::vector<Recycled> m_handedOut;
    std::size_t m_oldest = 0;
};

} // namespace quorvel::drevane::decimate
