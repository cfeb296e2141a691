// Points in time and spans of time, counted in ticks of 100 ns (10 000 ticks per millisecond).
//
// A Timestamp is an unsigned count of ticks since the zero timestamp; the default-constructed
// one is null (operator! is true). Its arithmetic with spans wraps like the unsigned integer it
// holds, so callers that may reach the ends of the range check against max() themselves.
// A Timespan is a signed count of the same ticks.
#pragma once

#include <quorvel/host_export.h>

#include <cstdint>
#include <iosfwd>
#include <limits>
#include <type_traits>

namespace quorvel::utilities {

template <typename Signed> class TimespanTempl {
    static_assert(std::is_signed_v<Signed>);

public:
    using Integer = Signed;

    constexpr TimespanTempl() = default;

    static constexpr Signed lsbsPerMillisecond() { return 10000; }
    [[nodiscard]] static constexpr TimespanTempl fromInteger(Signed ticks) { return TimespanTempl(ticks); }
    [[nodiscard]] static constexpr TimespanTempl fromMilliseconds(Signed ms)
    {
        return TimespanTempl(ms * lsbsPerMillisecond());
    }
    constexpr Signed toInteger() const { return m_ticks; }

    constexpr TimespanTempl operator-() const { return TimespanTempl(-m_ticks); }
    constexpr TimespanTempl& operator+=(TimespanTempl other)
    {
        m_ticks += other.m_ticks;
        return *this;
    }
    constexpr TimespanTempl& operator-=(TimespanTempl other)
    {
        m_ticks -= other.m_ticks;
        return *this;
    }
    friend constexpr TimespanTempl operator+(TimespanTempl a, TimespanTempl b) { return a += b; }
    friend constexpr TimespanTempl operator-(TimespanTempl a, TimespanTempl b) { return a -= b; }

    friend constexpr bool operator==(TimespanTempl a, TimespanTempl b) { return a.m_ticks == b.m_ticks; }
    friend constexpr bool operator!=(TimespanTempl a, TimespanTempl b) { return a.m_ticks != b.m_ticks; }
    friend constexpr bool operator<(TimespanTempl a, TimespanTempl b) { return a.m_ticks < b.m_ticks; }
    friend constexpr bool operator>(TimespanTempl a, TimespanTempl b) { return b < a; }
    friend constexpr bool operator<=(TimespanTempl a, TimespanTempl b) { return !(b < a); }
    friend constexpr bool operator>=(TimespanTempl a, TimespanTempl b) { return !(a < b); }

private:
    constexpr explicit TimespanTempl(Signed ticks) : m_ticks(ticks) {}

    Signed m_ticks = 0;
};

template <typename Unsigned, typename Signed> class TimestampTempl {
    static_assert(std::is_unsigned_v<Unsigned> && sizeof(Unsigned) == sizeof(Signed));

public:
    using Integer = Unsigned;
    using Span = TimespanTempl<Signed>;

    constexpr TimestampTempl() = default;

    [[nodiscard]] static constexpr TimestampTempl fromInteger(Unsigned ticks) { return TimestampTempl(ticks); }
    static constexpr TimestampTempl max() { return TimestampTempl(std::numeric_limits<Unsigned>::max()); }
    constexpr Unsigned toInteger() const { return m_ticks; }

    constexpr bool operator!() const { return m_ticks == 0; }

    constexpr TimestampTempl& operator+=(Span span)
    {
        m_ticks += static_cast<Unsigned>(span.toInteger());
        return *this;
    }
    constexpr TimestampTempl& operator-=(Span span)
    {
        m_ticks -= static_cast<Unsigned>(span.toInteger());
        return *this;
    }
    friend constexpr TimestampTempl operator+(TimestampTempl t, Span span) { return t += span; }
    friend constexpr TimestampTempl operator-(TimestampTempl t, Span span) { return t -= span; }
    friend constexpr Span operator-(TimestampTempl a, TimestampTempl b)
    {
        return Span::fromInteger(static_cast<Signed>(a.m_ticks - b.m_ticks));
    }

    friend constexpr bool operator==(TimestampTempl a, TimestampTempl b) { return a.m_ticks == b.m_ticks; }
    friend constexpr bool operator!=(TimestampTempl a, TimestampTempl b) { return a.m_ticks != b.m_ticks; }
    friend constexpr bool operator<(TimestampTempl a, TimestampTempl b) { return a.m_ticks < b.m_ticks; }
    friend constexpr bool operator>(TimestampTempl a, TimestampTempl b) { return b < a; }
    friend constexpr bool operator<=(TimestampTempl a, TimestampTempl b) { return !(b < a); }
    friend constexpr bool operator>=(TimestampTempl a, TimestampTempl b) { return !(a < b); }

private:
    constexpr explicit TimestampTempl(Unsigned ticks) : m_ticks(ticks) {}

    Unsigned m_ticks = 0;
};

using Timestamp = TimestampTempl<unsigned long long, long long>;
using Timespan = TimespanTempl<long long>;

// Seconds with up to seven decimals, trailing zeros dropped ("12.3s", "0.0000001s", "0s"):
// readable, and exact because a tick is 10^-7 s.
QUORVEL_HOST_EXPORT std::ostream& operator<<(std::ostream& out, const Timestamp& timestamp);
QUORVEL_HOST_EXPORT std::ostream& operator<<(std::ostream& out, const Timespan& span);

} // namespace quorvel::utilities
