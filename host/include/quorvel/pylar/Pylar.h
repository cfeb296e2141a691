// The system-object model: it owns the application's current time source.
#pragma once

#include <quorvel/host_export.h>
#include <quorvel/pylar/ITimeSource.h>

#include <QMutex>
#include <QObject>
#include <QPointer>

namespace quorvel::pylar {

class QUORVEL_HOST_EXPORT Pylar : public QObject {
    Q_OBJECT

public:
    explicit Pylar(QObject* parent = nullptr);
    ~Pylar() override;

    // Null when there is none or it has been destroyed. Thread-safe.
    QPointer<ITimeSource> timeSource() const;
    // Makes `timeSource` (which may be null) current, then emits timeSourceChanged(). The caller
    // keeps ownership. Thread-safe: receivers in other threads get the signal queued.
    void setTimeSource(ITimeSource* timeSource);

Q_SIGNALS:
    void timeSourceChanged();

private:
    mutable QMutex m_mutex;
    QPointer<ITimeSource> m_timeSource; // guarded by m_mutex
};

} // namespace quorvel::pylar
