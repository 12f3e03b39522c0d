#pragma once

#include "popover/PopoverSection.hpp"

namespace kelvane {

class KelvCapsulePill;

// The bottom row under the divider: the daemon's status (a green or orange
// dot and a text, with the failsafe limit in its tooltip) and Quit, which
// ends the application through the quit path that hands the fans back.
class PopoverFooterBar final : public PopoverSection {
    Q_OBJECT

public:
    static constexpr qreal kPaddingH = 13;
    static constexpr qreal kPaddingV = 8;

    explicit PopoverFooterBar(AppState& state, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    QString statusText() const;
    // The area that carries the status tooltip.
    QWidget* statusArea() const { return statusArea_; }
    KelvCapsulePill* quitButton() const { return quit_; }

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal statusWidth() const;

    QWidget* statusArea_;
    KelvCapsulePill* quit_;
};

}  // namespace kelvane
