#pragma once

#include <functional>

#include "popover/PopoverSection.hpp"

namespace kelvane {

class KelvCapsulePill;
class SensorScrollList;

// The sensors strip expanded: every reading in a scrolling list, then the
// link that opens the full sensor monitor (the manager window's sensors tab).
class ExpandedSensorList final : public PopoverSection {
    Q_OBJECT

public:
    ExpandedSensorList(AppState& state, std::function<void()> openSensors, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    SensorScrollList* list() const { return list_; }
    KelvCapsulePill* monitorLink() const { return link_; }

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncReadings();
    qreal listHeight() const;

    SensorScrollList* list_;
    KelvCapsulePill* link_;
};

}  // namespace kelvane
