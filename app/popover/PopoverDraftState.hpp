#pragma once

#include <map>
#include <optional>

#include <QObject>

#include "popover/PopoverRules.hpp"

namespace kelvane {

class AppState;

// The presentation state the panel's sections share: the draft speed of the
// shared bars, the per-fan drafts of split control, the dragging flags, and
// the expansion and hover of the sensors strip. Never stored; it lives as
// long as the panel's view.
//
// The drafts follow their rules here: the shared draft is seeded and
// re-clamped from AppState while no drag runs, a drag's end hands the speed
// to AppState, and a drag that never ends is dropped without applying it.
class PopoverDraftState final : public QObject {
    Q_OBJECT

public:
    static constexpr double kInitialDraftRPM = 2400;

    explicit PopoverDraftState(AppState& state, QObject* parent = nullptr);

    double sliderDraftRPM() const { return drafts_.sliderDraftRPM; }
    bool isDraggingSlider() const { return drafts_.isDraggingSlider; }
    std::optional<int> draggingFanID() const { return drafts_.draggingFanID; }
    const std::map<int, double>& splitDraftRPMs() const { return drafts_.splitDraftRPMs; }
    const popover::DraftView& drafts() const { return drafts_; }
    bool isDragging() const { return drafts_.isDraggingSlider || drafts_.draggingFanID.has_value(); }

    bool showAllSensors() const { return showAllSensors_; }
    void setShowAllSensors(bool show);
    void setHoveringTempsStrip(bool hovering);

    // Where the shared bars and chips range: the quick speed's range.
    popover::SpeedRange sharedRange() const;

    // The appear step's seeding: the draft becomes the quick speed, clamped,
    // whether or not a drag runs.
    void seedFromQuickSpeed();
    // The change handlers: nothing while a shared drag runs.
    void quickSpeedChanged();
    void safeRangeChanged();

    // A drag on fan `fanID`'s bar, already turned into a speed.
    void dragChanged(int fanID, bool split, double rpm);
    void dragEnded(int fanID, bool split, double rpm);
    // A drag whose release will not come (the panel hid, the window lost
    // the pointer): both flags clear, no speed is applied.
    void cancelDrags();
    // A quick chip: the draft takes its speed, which is then applied.
    void chooseQuickSpeed(double rpm);

signals:
    // Any draft or flag changed.
    void draftsChanged();
    void showAllSensorsChanged();
    void hoveringTempsStripChanged();

private:
    void setSliderDraft(double rpm);
    void clampIdleDraft(double value);
    // Applies the shared speed; a refused one puts the draft back.
    void applyQuickSpeed(double rpm);

    AppState& state_;
    popover::DraftView drafts_;
    bool showAllSensors_ = false;
    bool isHoveringTempsStrip_ = false;
};

}  // namespace kelvane
