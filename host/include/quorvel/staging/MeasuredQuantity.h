// Identifiers of measured quantities. A host names its quantities once through
// MeasuredQuantity::registerType(); the same name always gives the same Type, in every thread.
#pragma once

#include <quorvel/host_export.h>

#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <iosfwd>

namespace quorvel::staging {

class QUORVEL_HOST_EXPORT MeasuredQuantity {
public:
    class Type {
    public:
        constexpr Type() = default;
        constexpr explicit Type(std::uint32_t id) : m_id(id) {}

        constexpr std::uint32_t id() const { return m_id; }

        friend constexpr bool operator==(Type a, Type b) { return a.m_id == b.m_id; }
        friend constexpr bool operator!=(Type a, Type b) { return a.m_id != b.m_id; }
        friend constexpr bool operator<(Type a, Type b) { return a.m_id < b.m_id; }
        friend uint qHash(Type type, uint seed = 0) noexcept { return ::qHash(type.m_id, seed); }

    private:
        std::uint32_t m_id = 0;
    };

    // The Type registered under `name`, registering it first if needed.
    [[nodiscard]] static Type registerType(const QString& name);
    // The registered name, or "quantity#<id>" for an identifier that was never registered.
    static QString name(Type type);
};

// Writes the quantity's name.
QUORVEL_HOST_EXPORT std::ostream& operator<<(std::ostream& out, MeasuredQuantity::Type type);

} // namespace quorvel::staging
