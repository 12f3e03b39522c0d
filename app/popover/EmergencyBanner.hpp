#pragma once

#include "popover/PopoverSection.hpp"

namespace kelvane {

// The red strip shown while the daemon's thermal failsafe is active. It says
// the fans are at full speed only while the failsafe holds them there, and
// else why not. It has no control; it goes when the emergency ends.
class EmergencyBanner final : public PopoverSection {
    Q_OBJECT

public:
    explicit EmergencyBanner(AppState& state, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal textWidth(qreal width) const;
};

}  // namespace kelvane
