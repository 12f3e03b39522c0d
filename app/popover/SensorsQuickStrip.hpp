#pragma once

#include <functional>

#include <QRect>

#include "popover/PopoverSection.hpp"
#include "state/AppState.hpp"

namespace kelvane {

class AnimatedReveal;
class ExpandedSensorList;
class KelvCapsulePill;
class PopoverDraftState;
class ProbeReadyPrompt;
class SensorStripBox;

// The temperature section: a header with the toggle that expands the full
// sensor list, the box of key temperatures and/or the 24-hour probe card,
// the one-time probe-ready prompt, and the expanded list. Expanding and
// collapsing slide over 0.18 s.
class SensorsQuickStrip final : public PopoverSection {
    Q_OBJECT

public:
    using OpenManager = std::function<void(AppState::SettingsTab)>;

    static constexpr int kExpandMs = 180;
    static constexpr int kPromptDismissMs = 150;

    SensorsQuickStrip(AppState& state, PopoverDraftState& drafts, OpenManager openManager, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    // Whether the expanded list scrolls within its own height or shows every
    // reading (in a panel that scrolls itself); true when this changed it.
    bool setListScrollsItself(bool scrolls);
    // How much taller the strip is now than with its list scrolling itself.
    qreal heightBeyondListScrolling() const;

    QString titleText() const;
    KelvCapsulePill* toggle() const { return toggle_; }
    SensorStripBox* box() const { return box_; }
    AnimatedReveal* promptReveal() const { return promptReveal_; }
    ProbeReadyPrompt* prompt() const { return prompt_; }
    AnimatedReveal* listReveal() const { return listReveal_; }
    ExpandedSensorList* expandedList() const { return list_; }

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the box, the prompt and the list go at `width`, on whole points,
    // and the height that holds them all.
    struct Frames {
        QRect box, prompt, list;
        qreal height = 0;
    };
    Frames frames(qreal width) const;
    qreal headerHeight() const;
    // Shows or hides the prompt as AppState says.
    void syncPrompt();

    PopoverDraftState& drafts_;
    OpenManager openManager_;
    KelvCapsulePill* toggle_;
    SensorStripBox* box_;
    ProbeReadyPrompt* prompt_;
    AnimatedReveal* promptReveal_;
    ExpandedSensorList* list_;
    AnimatedReveal* listReveal_;
    // How long the prompt takes to go, while one of its buttons acts.
    int promptMs_ = 0;
};

}  // namespace kelvane
