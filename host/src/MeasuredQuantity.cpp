#include <quorvel/staging/MeasuredQuantity.h>

#include <QHash>
#include <QReadWriteLock>
#include <QVector>

#include <ostream>

namespace quorvel::staging {
namespace {

// Ids start at 1 so that a default-constructed Type never names a registered quantity.
class Registry {
public:
    MeasuredQuantity::Type registerType(const QString& name)
    {
        {
            QReadLocker lock(&m_lock);
            if (auto it = m_ids.constFind(name); it != m_ids.constEnd())
                return MeasuredQuantity::Type(*it);
        }
        QWriteLocker lock(&m_lock);
        if (auto it = m_ids.constFind(name); it != m_ids.constEnd())
            return MeasuredQuantity::Type(*it);
        m_names.append(name);
        const auto id = static_cast<std::uint32_t>(m_names.size());
        m_ids.insert(name, id);
        return MeasuredQuantity::Type(id);
    }

    QString name(MeasuredQuantity::Type type) const
    {
        QReadLocker lock(&m_lock);
        if (type.id() == 0 || type.id() > static_cast<std::uint32_t>(m_names.size()))
            return QStringLiteral("quantity#%1").arg(type.id());
        return m_names[static_cast<int>(type.id() - 1)];
    }

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, std::uint32_t> m_ids;
    QVector<QString> m_names;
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
