#pragma once

#include <QObject>

namespace kelvane {

// Reports the system waking from sleep: logind's PrepareForSleep(false) on
// the system bus. Where there is no system bus or no logind, it never fires.
class SystemWakeMonitor final : public QObject {
    Q_OBJECT

public:
    explicit SystemWakeMonitor(QObject* parent = nullptr);

    // Whether the subscription to the sleep signal took.
    bool isListening() const { return listening_; }

signals:
    void didWake();

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool listening_ = false;
};

}  // namespace kelvane
