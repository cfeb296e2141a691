/*
 * Holds the current time source behind a mutex and announces each call that sets it.
 */
#include <quorvel/pylar/ITimeSource.h>
#include <quorvel/pylar/Pylar.h>

#include <QMutexLocker>

namespace quorvel::pylar {

ITimeSource::ITimeSource(QObject* parent) : QObject(parent) {}

ITimeSource::~ITimeSource() = default;

Pylar::Pylar(QObject* parent) : QObject(parent) {}

Pylar::~Pylar() = default;

QPointer<ITimeSource> Pylar::timeSource() const
{
    QMutexLocker lock(&m_mutex);
    return m_timeSource;
}

void Pylar::setTimeSource(ITimeSource* timeSource)
{
    {
        QMutexLocker lock(&m_mutex);
        m_timeSource = timeSource;
    }
    // Emitted after the lock is released, so a directly connected slot can call timeSource().
    Q_EMIT timeSourceChanged();
}

} // namespace quorvel::pylar
