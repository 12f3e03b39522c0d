#pragma once

#include <string>

#include <QObject>

#include "curves/FanPreset.hpp"

namespace kelvane {

class AppState;

// The working copy of one preset that the detail pane's controls edit, and
// the stored preset it was taken from. Edits are written into the draft and
// handed to AppState whole by save(). A stored preset that comes back
// replaces the draft only when it differs from the one the draft was taken
// from: AppState announces every assignment of its presets, also when
// another preset changed or nothing did, and such an announcement must not
// wipe edits not yet saved.
class PresetDraft final : public QObject {
    Q_OBJECT

public:
    PresetDraft(AppState& state, const FanPreset& stored, QObject* parent = nullptr);

    const FanPreset& value() const { return draft_; }
    // The stored preset the draft was last taken from.
    const FanPreset& source() const { return source_; }

    // Writes into the draft without saving.
    void setName(const std::string& name);
    void setMode(const PresetMode& mode);
    // Hands the whole draft to AppState.
    void save();
    // The stored preset as AppState now holds it. Returns whether the draft
    // was taken from it anew.
    bool adopt(const FanPreset& stored);

signals:
    // The draft's value changed, by an edit or by a new stored preset.
    void changed();

private:
    void write(const FanPreset& value);

    AppState& state_;
    FanPreset source_;
    FanPreset draft_;
};

}  // namespace kelvane
