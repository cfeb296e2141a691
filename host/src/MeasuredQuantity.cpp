#include <quorvel/staging/MeasuredQuantity.h>

#include <QHash>
#include <QVector>

#include <mutex>
#include <ostream>
#include <shared_mutex>

namespace quorvel::staging {
namespace {

// Ids start at 1 so that a default-constructed Type never names a registered quantity. The
// standard lock rather than Qt's keeps the locking visible to ThreadSanitizer.
class Registry {
public:
    MeasuredQuantity::Type registerType(const QString& name)
    {
        {
            std::shared_lock lock(m_lock);
            if (auto it = m_ids.constFind(name); it != m_ids.constEnd())
                return MeasuredQuantity::Type(*it);
        }
        std::unique_lock lock(m_lock);
        if (auto it = m_ids.constFind(name); it != m_ids.constEnd())
            return MeasuredQuantity::Type(*it);
        m_names.append(name);
        const auto id = static_cast<std::uint32_t>(m_names.size());
        m_ids.insert(name, id);
        return MeasuredQuantity::Type(id);
    }

    QString name(MeasuredQuantity::Type type) const
    {
        std::shared_lock lock(m_lock);
        if (type.id() == 0 || type.id() > static_cast<std::uint32_t>(m_names.size()))
            return QStringLiteral("quantity#%1").arg(type.id());
        return m_names[static_cast<int>(type.id() - 1)];
    }

private:
    mutable std::shared_mutex m_lock;
    QHash<QString, std::uint32_t> m_ids; // guarded by m_lock
    QVector<QString> m_names;            // guarded by m_lock
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

MeasuredQuantity::Type MeasuredQuantity::registerType(const QString& name)
{
    return registry().registerType(name);
}

QString MeasuredQuantity::name(Type type)
{
    return registry().name(type);
}

std::ostream& operator<<(std::ostream& out, MeasuredQuantity::Type type)
{
    return out << MeasuredQuantity::name(type).toStdString();
}

} // namespace quorvel::staging
