#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace kelvane {

// Reports the system waking from sleep: logind's PrepareForSleep(false) on
// the system bus. Where there is no system bus at start, or no logind, it
// never fires. A bus that goes away (restarted, say) is looked for again
// every few seconds and listened to again once it is back.
class SystemWakeMonitor final : public QObject {
    Q_OBJECT

public:
    static constexpr int kReconnectMs = 2000;

    explicit SystemWakeMonitor(QObject* parent = nullptr);
    ~SystemWakeMonitor() override;

signals:
    void didWake();

private slots:
    void prepareForSleep(bool sleeping);
    void busLost();

private:
    // A fresh connection to the system bus, subscribed; whether it took.
    bool listen();

    // The connection is this monitor's own: the shared system bus connection
    // stays lost once its bus has gone.
    QString connectionName_;
    QTimer* reconnect_;
};

}  // namespace kelvane
