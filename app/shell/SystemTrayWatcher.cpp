#include "shell/SystemTrayWatcher.hpp"

#include <QGuiApplication>
#include <QMetaMethod>
#include <QSystemTrayIcon>
#include <QTimer>

namespace kelvane {

namespace {

// The X11 platform announces a tray's arrival and departure with this signal
// of its native interface (the same one QSystemTrayIcon re-docks on).
constexpr const char* kTrayChangedSignal = "systemTrayWindowChanged(QScreen*)";

// The platform's native interface as the QObject it is: its class is not
// public, but it derives from QObject alone, so the object starts there.
QObject* platformNativeObject() {
    if (!qGuiApp) return nullptr;
    return reinterpret_cast<QObject*>(qGuiApp->platformNativeInterface());
}

}  // namespace

SystemTrayWatcher::SystemTrayWatcher(QObject* parent) : QObject(parent) {
    // Asking once also makes the X11 platform watch for a tray.
    available_ = QSystemTrayIcon::isSystemTrayAvailable();
    QObject* native = platformNativeObject();
    const int signal = native ? native->metaObject()->indexOfSignal(kTrayChangedSignal) : -1;
    if (signal >= 0) {
        connect(native, native->metaObject()->method(signal), this,
                metaObject()->method(metaObject()->indexOfSlot("check()")));
        return;
    }
    poll_ = new QTimer(this);
    poll_->setInterval(kPollIntervalMs);
    connect(poll_, &QTimer::timeout, this, &SystemTrayWatcher::check);
    poll_->start();
}

bool SystemTrayWatcher::polls() const { return poll_ != nullptr; }

void SystemTrayWatcher::check() {
    const bool now = QSystemTrayIcon::isSystemTrayAvailable();
    if (now == available_) return;
    available_ = now;
    emit availableChanged(now);
}

}  // namespace kelvane
