#include "theme/KelvWheelGuard.hpp"

#include <QEvent>
#include <QWidget>

namespace kelvane {

namespace {

const char* const kGuardName = "kelvaneWheelGuard";

// Turns the wheel away from its unfocused parent widget.
class WheelGuard final : public QObject {
public:
    explicit WheelGuard(QWidget& control) : QObject(&control), control_(control) {
        setObjectName(QString::fromLatin1(kGuardName));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &control_ || event->type() != QEvent::Wheel || control_.hasFocus()) return false;
        // Filtered but not accepted: the application hands it on to the parent.
        event->ignore();
        return true;
    }

private:
    QWidget& control_;
};

}  // namespace

void ignoreWheelUnlessFocused(QWidget& control) {
    if (control.findChild<QObject*>(QString::fromLatin1(kGuardName), Qt::FindDirectChildrenOnly)) return;
    control.installEventFilter(new WheelGuard(control));
    // The wheel must not give it focus either, or the first notch would both focus and change it.
    const int wheelOnly = Qt::WheelFocus & ~Qt::StrongFocus;
    control.setFocusPolicy(static_cast<Qt::FocusPolicy>(control.focusPolicy() & ~wheelOnly));
}

}  // namespace kelvane
