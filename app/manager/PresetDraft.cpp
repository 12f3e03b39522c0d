/*
 * Holds one preset's working copy beside the stored preset it came from. Every edit builds a whole
 * new preset, and write() is the only place the draft changes, so changed() fires once for each
 * real difference.
 */
#include "manager/PresetDraft.hpp"

#include "state/AppState.hpp"

namespace kelvane {

PresetDraft::PresetDraft(AppState& state, const FanPreset& stored, QObject* parent)
    : QObject(parent), state_(state), source_(stored), draft_(stored) {}

void PresetDraft::write(const FanPreset& value) {
    // An equal value emits nothing. So adopting a stored preset that matches the edits, as after a
    // save that AppState kept unchanged, triggers no refresh.
    if (value == draft_) return;
    draft_ = value;
    emit changed();
}

void PresetDraft::setName(const std::string& name) {
    FanPreset next = draft_;
    next.name = name;
    write(next);
}

void PresetDraft::setMode(const PresetMode& mode) {
    FanPreset next = draft_;
    next.mode = mode;
    write(next);
}

void PresetDraft::save() {
    // A copy: the save comes straight back through adopt() while it runs.
    const FanPreset saved = draft_;
    state_.saveEditedPreset(saved);
}

bool PresetDraft::adopt(const FanPreset& stored) {
    if (stored == source_) return false;
    source_ = stored;
    write(stored);
    return true;
}

}  // namespace kelvane
