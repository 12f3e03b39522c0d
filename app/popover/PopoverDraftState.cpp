/*
 * Keeps the panel's draft speeds in step with AppState. While no shared drag runs, changes from
 * AppState pass through popover::clampDraft with the shared range. Drag steps write the draft
 * directly and emit draftsChanged on each step. A drag's end hands the speed to AppState and seeds
 * the draft again from AppState if the speed is refused.
 */
#include "popover/PopoverDraftState.hpp"

#include "state/AppState.hpp"

namespace kelvane {

PopoverDraftState::PopoverDraftState(AppState& state, QObject* parent) : QObject(parent), state_(state) {
    // The slider draft holds kInitialDraftRPM until a seed, a drag or a chip changes it.
    drafts_.sliderDraftRPM = kInitialDraftRPM;
}

void PopoverDraftState::setShowAllSensors(bool show) {
    if (show == showAllSensors_) return;
    showAllSensors_ = show;
    emit showAllSensorsChanged();
}

void PopoverDraftState::setHoveringTempsStrip(bool hovering) {
    if (hovering == isHoveringTempsStrip_) return;
    isHoveringTempsStrip_ = hovering;
    emit hoveringTempsStripChanged();
}

// AppState's lower and upper bounds become min and max unchanged.
popover::SpeedRange PopoverDraftState::sharedRange() const {
    const AppState::RPMRange range = state_.quickConstantRPMRange();
    return {range.lower, range.upper};
}

void PopoverDraftState::setSliderDraft(double rpm) {
    // A clamp often leaves the draft where it was: only a real change is passed on.
    if (rpm == drafts_.sliderDraftRPM) return;
    drafts_.sliderDraftRPM = rpm;
    emit draftsChanged();
}

// The value goes through popover::clampDraft with the shared min and max, and setSliderDraft
// stores the result only if it differs.
void PopoverDraftState::clampIdleDraft(double value) {
    const popover::SpeedRange range = sharedRange();
    setSliderDraft(popover::clampDraft(value, range.min, range.max));
}

void PopoverDraftState::seedFromQuickSpeed() {
    clampIdleDraft(state_.quickConstantRPM());
}

void PopoverDraftState::quickSpeedChanged() {
    if (drafts_.isDraggingSlider) return;
    clampIdleDraft(state_.quickConstantRPM());
}

void PopoverDraftState::safeRangeChanged() {
    if (drafts_.isDraggingSlider) return;
    clampIdleDraft(drafts_.sliderDraftRPM);
}

// A split drag marks the fan and keeps one draft per fan ID; the shared drag sets the flag and the
// single slider draft. Nothing reaches AppState until dragEnded.
void PopoverDraftState::dragChanged(int fanID, bool split, double rpm) {
    if (split) {
        drafts_.draggingFanID = fanID;
        drafts_.splitDraftRPMs[fanID] = rpm;
    } else {
        drafts_.isDraggingSlider = true;
        drafts_.sliderDraftRPM = rpm;
    }
    emit draftsChanged();
}

// The split branch returns early, so the shared flag and draft stay untouched. Each branch clears
// its flag and emits before AppState is told, so listeners see the drag over first.
void PopoverDraftState::dragEnded(int fanID, bool split, double rpm) {
    if (split) {
        drafts_.draggingFanID.reset();
        drafts_.splitDraftRPMs[fanID] = rpm;
        emit draftsChanged();
        state_.updateIndividualFanRPM(fanID, rpm);
        return;
    }
    drafts_.isDraggingSlider = false;
    drafts_.sliderDraftRPM = rpm;
    emit draftsChanged();
    applyQuickSpeed(rpm);
}

void PopoverDraftState::cancelDrags() {
    if (!isDragging()) return;
    // Read before clearing: only a shared drag's draft is seeded again. Split drafts stay in
    // splitDraftRPMs.
    const bool wasShared = drafts_.isDraggingSlider;
    drafts_.isDraggingSlider = false;
    drafts_.draggingFanID.reset();
    emit draftsChanged();
    // The draft of a dropped drag is no speed of the fans.
    if (wasShared) seedFromQuickSpeed();
}

void PopoverDraftState::chooseQuickSpeed(double rpm) {
    setSliderDraft(rpm);
    applyQuickSpeed(rpm);
}

// When updateQuickConstantRPM returns false, the draft takes AppState's current quick speed, so
// the bars never keep a speed that was not taken.
void PopoverDraftState::applyQuickSpeed(double rpm) {
    if (!state_.updateQuickConstantRPM(rpm)) seedFromQuickSpeed();
}

}  // namespace kelvane
