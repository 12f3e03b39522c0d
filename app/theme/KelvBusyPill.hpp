#pragma once

#include <QString>

namespace kelvane {

class KelvCapsulePill;

// The two labels of a capsule button whose action runs on after the click
// (the daemon's install waits for the system's approval): the call to act,
// and what the button says while the action runs.
struct KelvBusyLabels {
    QString idle;
    QString busy;
};

// Busy: the busy label, a spinner `spinnerScale` times a mini control's in
// place of the leading symbol, and no clicks, so the action cannot start
// twice. Idle: the idle label, the symbol back, clicks taken again.
void setPillBusy(KelvCapsulePill& pill, bool busy, const KelvBusyLabels& labels, qreal spinnerScale);

}  // namespace kelvane
