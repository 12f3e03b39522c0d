#pragma once

#include <vector>

#include <QWidget>

#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

class AppState;
class PopoverDraftState;

// The quick constant speeds under the fans in shared mode: one to three
// chips sharing the width, the one at the current draft lit while the gentle
// preset (the quick speeds' preset) is active. A click sets the draft and
// applies the speed.
class QuickSpeedChipRow final : public QWidget {
    Q_OBJECT

public:
    static qreal rowHeight();

    QuickSpeedChipRow(AppState& state, PopoverDraftState& drafts, QWidget* parent = nullptr);

    const std::vector<double>& speeds() const { return speeds_; }
    const std::vector<KelvCapsulePill*>& chips() const { return chips_; }

    // Re-reads the speeds (from the quick range) and which one is lit.
    void sync();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeChips();

    AppState& state_;
    PopoverDraftState& drafts_;
    std::vector<double> speeds_;
    std::vector<KelvCapsulePill*> chips_;
    KelvPillLook plainLook_;
    KelvPillLook litLook_;
};

}  // namespace kelvane
