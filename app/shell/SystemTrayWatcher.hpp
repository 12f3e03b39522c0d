#pragma once

#include <QObject>

class QTimer;

namespace kelvane {

// Whether a system tray exists now, followed while the application runs: at
// login a tray often comes up after the applications that dock in it, and a
// tray can go away and come back (a panel restarted).
//
// Where the platform announces that the tray changed, the watcher listens;
// elsewhere it asks every kPollIntervalMs.
class SystemTrayWatcher final : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 2000;

    explicit SystemTrayWatcher(QObject* parent = nullptr);

    bool available() const { return available_; }
    // Whether it asks on a timer (no announcement from the platform).
    bool polls() const;

signals:
    void availableChanged(bool available);

private slots:
    // The platform's announcement leads here by name.
    void check();

private:
    bool available_ = false;
    QTimer* poll_ = nullptr;
};

}  // namespace kelvane
