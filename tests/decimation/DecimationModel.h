// A deliberately simple model of a decimating processor's output, for comparing the processor
// against. It keeps every pending item in a vector and works each closing out from scratch, with
// plain integers for times (100 ns ticks) and quantity identifiers. Items of other types change
// nothing, so it has no operation for them.
//
// It also keeps a ledger of where every accepted value went, so that a test can show that none
// is lost unseen. A value is one quantity value of an accepted item that is not NaN (a NaN stands
// for a missing value and is not counted).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace drevane_test {

class DecimationModel {
public:
    enum class Reduction { Average, Min, Max, Median, Last, Count, Sum, First, StdDev };
    using Values = std::map<std::uint32_t, double>;

    struct Output {
        bool stop = false;
        std::uint64_t time = 0;
        std::int64_t distance = 0;
        Values values;
        // The reduction in force when the item was made: a median of mixed zeros may carry
        // either sign, because which zero the selection picks is not fixed.
        Reduction reduction = Reduction::Average;
    };

    // Each accepted value ends up in exactly one of these, or is still pending.
    struct Ledger {
        std::uint64_t accepted = 0;
        // Taken into a closing's list for its quantity. This holds even when the list reduces
        // to NaN (+inf and -inf averaged) and the quantity so shows in no emitted item; a
        // result repeated at later boundaries of the same closing counts once.
        std::uint64_t reduced = 0;
        std::uint64_t discardedLate = 0;   // older than the period start when a closing came
        std::uint64_t droppedBySetter = 0; // period or policy set while the value was pending
        std::uint64_t droppedByTimeJump = 0;
    };

    // Returns the item's identifier: the items taken in, counted from zero.
    std::uint64_t processItem(std::uint64_t time, const Values& values)
    {
        const std::uint64_t id = m_nextId++;
        m_pending.push_back({id, time, values});
        m_ledger.accepted += countValues(values);
        if (!m_windowOpen) {
            m_windowOpen = true;
            m_periodStart = time - time % static_cast<std::uint64_t>(m_period);
            record(m_periodStart, {});
            return id;
        }
        std::optional<Values> result;
        for (std::optional<std::uint64_t> end = periodEnd(); end && *end < time; end = periodEnd()) {
            discardOlderThan(m_periodStart);
            // A further boundary of the same call repeats the result unless its period holds items.
            if (!result || (!m_pending.empty() && m_pending.front().time < *end))
                result = consumeUntil(*end);
            m_periodStart = *end;
            record(m_periodStart, *result);
        }
        return id;
    }

    void flush()
    {
        Output stop;
        stop.stop = true;
        m_output.push_back(stop);
    }

    void setDecimationPeriod(std::int64_t ticks)
    {
        if (ticks <= 0)
            throw std::invalid_argument("period must be greater than zero");
        m_period = ticks;
        drop(m_ledger.droppedBySetter);
        m_windowOpen = false;
    }

    void setDecimationPolicy(int policy)
    {
        if (policy >= 0 && policy <= 8)
            m_reduction = static_cast<Reduction>(policy);
        m_policy = policy;
        drop(m_ledger.droppedBySetter);
    }

    void timeJump()
    {
        drop(m_ledger.droppedByTimeJump);
        m_windowOpen = false;
    }

    // The pending items stay; the next item opens a new window.
    void timeSourceReplaced() { m_windowOpen = false; }

    std::int64_t decimationPeriod() const { return m_period; }
    bool windowOpen() const { return m_windowOpen; }
    int decimationPolicy() const { return m_policy; }

    const Ledger& ledger() const { return m_ledger; }

    std::uint64_t pendingValueCount() const
    {
        std::uint64_t count = 0;
        for (const Pending& item : m_pending)
            count += countValues(item.values);
        return count;
    }

    // Identifiers of the pending items, in arrival order.
    std::vector<std::uint64_t> pendingItems() const
    {
        std::vector<std::uint64_t> ids;
        for (const Pending& item : m_pending)
            ids.push_back(item.id);
        return ids;
    }

    std::vector<Output> takeOutput()
    {
        std::vector<Output> output;
        output.swap(m_output);
        return output;
    }

private:
    struct Pending {
        std::uint64_t id;
        std::uint64_t time;
        Values values;
    };

    // None when the period reaches past the last timestamp: such a period never ends.
    std::optional<std::uint64_t> periodEnd() const
    {
        const auto period = static_cast<std::uint64_t>(m_period);
        if (m_periodStart > std::numeric_limits<std::uint64_t>::max() - period)
            return std::nullopt;
        return m_periodStart + period;
    }

    static std::uint64_t countValues(const Values& values)
    {
        return static_cast<std::uint64_t>(
            std::count_if(values.begin(), values.end(), [](const auto& entry) { return !std::isnan(entry.second); }));
    }

    void drop(std::uint64_t& fate)
    {
        fate += pendingValueCount();
        m_pending.clear();
    }

    void discardOlderThan(std::uint64_t time)
    {
        while (!m_pending.empty() && m_pending.front().time < time) {
            m_ledger.discardedLate += countValues(m_pending.front().values);
            m_pending.erase(m_pending.begin());
        }
    }

    Values consumeUntil(std::uint64_t end)
    {
        std::map<std::uint32_t, std::vector<double>> lists;
        while (!m_pending.empty() && m_pending.front().time < end) {
            for (const auto& [id, value] : m_pending.front().values)
                if (!std::isnan(value)) {
                    lists[id].push_back(value);
                    ++m_ledger.reduced;
                }
            m_pending.erase(m_pending.begin());
        }
        Values result;
        for (const auto& [id, list] : lists)
            if (const double reduced = reduce(list); !std::isnan(reduced))
                result[id] = reduced;
        return result;
    }

    static double sum(const std::vector<double>& list)
    {
        double sum = 0.0;
        for (const double value : list)
            sum += value;
        return sum;
    }

    static bool allFinite(const std::vector<double>& list)
    {
        return std::all_of(list.begin(), list.end(), [](double value) { return std::isfinite(value); });
    }

    // A sum of finite values that overflows is taken again over the values divided by a power of
    // two above their count, and the mean kept within the values.
    static double average(const std::vector<double>& list)
    {
        const auto count = static_cast<double>(list.size());
        if (!std::isinf(sum(list)) || !allFinite(list))
            return sum(list) / count;
        int exponent = 0;
        while (std::ldexp(1.0, exponent) <= count)
            ++exponent;
        double scaled = 0.0;
        for (const double value : list)
            scaled += value / std::ldexp(1.0, exponent);
        const double mean = scaled / count * std::ldexp(1.0, exponent);
        return std::clamp(mean, *std::min_element(list.begin(), list.end()),
                          *std::max_element(list.begin(), list.end()));
    }

    static double stdDev(const std::vector<double>& list)
    {
        if (list.size() < 2)
            return std::numeric_limits<double>::quiet_NaN();
        const double mean = average(list);
        double squares = 0.0;
        for (const double value : list)
            squares += (value - mean) * (value - mean);
        if (std::isinf(squares) && std::isfinite(mean)) {
            // Scaled below 1 by the power of two above the largest magnitude.
            double largest = 0.0;
            for (const double value : list)
                largest = std::max(largest, std::fabs(value));
            int exponent = std::ilogb(largest) + 1;
            const double scale = std::ldexp(1.0, -exponent);
            squares = 0.0;
            for (const double value : list)
                squares += (value * scale - mean * scale) * (value * scale - mean * scale);
            return std::sqrt(squares / static_cast<double>(list.size() - 1)) / scale;
        }
        return std::sqrt(squares / static_cast<double>(list.size() - 1));
    }

    double reduce(std::vector<double> list) const
    {
        switch (m_reduction) {
        case Reduction::Average:
            return average(list);
        case Reduction::Min:
            return *std::min_element(list.begin(), list.end());
        case Reduction::Max:
            return *std::max_element(list.begin(), list.end());
        case Reduction::Median: {
            std::sort(list.begin(), list.end());
            const std::size_t middle = list.size() / 2;
            if (list.size() % 2 != 0)
                return list[middle];
            const double low = list[middle - 1];
            const double high = list[middle];
            const bool overflows = std::isinf(low + high) && std::isfinite(low) && std::isfinite(high);
            return overflows ? low + (high - low) * 0.5 : (high + low) * 0.5;
        }
        case Reduction::Last:
            return list.back();
        case Reduction::Count:
            return static_cast<double>(list.size());
        case Reduction::Sum:
            return sum(list);
        case Reduction::First:
            return list.front();
        case Reduction::StdDev:
            return stdDev(list);
        }
        return std::numeric_limits<double>::quiet_NaN();
    }

    void record(std::uint64_t time, const Values& values)
    {
        m_output.push_back({false, time, m_period, values, m_reduction});
    }

    std::int64_t m_period = 10000000; // one second
    int m_policy = 0;
    Reduction m_reduction = Reduction::Average;
    bool m_windowOpen = false;
    std::uint64_t m_periodStart = 0;
    std::vector<Pending> m_pending;
    std::vector<Output> m_output;
    std::uint64_t m_nextId = 0;
    Ledger m_ledger;
};

} // namespace drevane_test
