// The application's time source as far as staging processors see it: the signals that tell
// them the time has jumped. Anyone may emit them, from any thread.
#pragma once

#include <quorvel/host_export.h>

#include <QObject>

namespace quorvel::pylar {

class QUORVEL_HOST_EXPORT ITimeSource : public QObject {
    Q_OBJECT

public:
    explicit ITimeSource(QObject* parent = nullptr);
    ~ITimeSource() override;

Q_SIGNALS:
    void nonMonotonicTimeChange();
    void discontinuousTimeChange();
};

} // namespace quorvel::pylar
