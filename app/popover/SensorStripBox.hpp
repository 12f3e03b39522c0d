#pragma once

#include <functional>

#include "popover/PopoverSection.hpp"

class QVariantAnimation;

namespace kelvane {

class MenuBarThermalProbeCard;
class PopoverDraftState;
class TempChipRow;

// The sensors strip's rounded box: the temperature chips, the 24-hour probe
// card, or both with a divider between them, as the temperature display mode
// selects. The card is clipped to the box's rounded corners.
class SensorStripBox final : public PopoverSection {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr int kRevealMs = 180;

    SensorStripBox(AppState& state, PopoverDraftState& drafts, std::function<void()> openSensors,
                   QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    TempChipRow* chipRow() const { return chips_; }
    MenuBarThermalProbeCard* probeCard() const { return card_; }
    QVariantAnimation* cardAnimation() const { return cardAnimation_; }
    // The next change of the display mode slides the card in or out.
    void animateNextModeChange() { animateNext_ = true; }

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Corners;

    bool showsChips() const;
    bool showsDivider() const;
    bool showsCard() const;
    qreal chipsHeight() const;
    qreal cardPartHeight() const;
    void modeChanged();

    TempChipRow* chips_;
    MenuBarThermalProbeCard* card_;
    Corners* corners_;
    QVariantAnimation* cardAnimation_;
    qreal cardProgress_ = 0;
    bool animateNext_ = false;
};

}  // namespace kelvane
