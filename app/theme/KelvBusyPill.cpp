/*
 * Puts a capsule pill's label, spinner and enabled state into the idle or busy state together, in
 * one call.
 */
#include "theme/KelvBusyPill.hpp"

#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSpinner.hpp"

namespace kelvane {

void setPillBusy(KelvCapsulePill& pill, bool busy, const KelvBusyLabels& labels, qreal spinnerScale) {
    pill.setLabel(busy ? labels.busy : labels.idle);
    pill.setBusy(busy, KelvSpinner::diameterFor(KelvControlSize::mini) * spinnerScale);
    pill.setEnabled(!busy);
}

}  // namespace kelvane
