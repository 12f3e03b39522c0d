#pragma once

#include <functional>

#include "popover/PopoverSection.hpp"

namespace kelvane {

class KelvCapsulePill;
class SensorScrollList;

// The sensors strip expanded: every reading in a scrolling list, then the
// link that opens the full sensor monitor (the manager window's sensors tab).
// In a panel that scrolls itself the list shows every reading at full
// height instead: one scroll, not one inside another.
class ExpandedSensorList final : public PopoverSection {
    Q_OBJECT

public:
    ExpandedSensorList(AppState& state, std::function<void()> openSensors, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    // Whether the list scrolls within its own height (the start) or shows
    // every reading; true when this changed it.
    bool setScrollsItself(bool scrolls);
    bool scrollsItself() const { return scrollsItself_; }
    // How much taller the list is showing every reading than scrolling itself.
    qreal everyRowExtra() const;

    SensorScrollList* list() const { return list_; }
    KelvCapsulePill* monitorLink() const { return link_; }

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncReadings();
    qreal listHeight() const;
    qreal everyRowHeight() const;

    SensorScrollList* list_;
    KelvCapsulePill* link_;
    bool scrollsItself_ = true;
};

}  // namespace kelvane
