#pragma once

#include "popover/PopoverSection.hpp"

namespace kelvane {

class KelvCapsulePill;

// The call to action while the fan daemon is not running: a step badge and
// title with a link to the tour's daemon step, the explanation that the
// application only watches, and the Install button (busy while installing).
class HelperPromptBanner final : public PopoverSection {
    Q_OBJECT

public:
    explicit HelperPromptBanner(AppState& state, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    KelvCapsulePill* tourLink() const { return tourLink_; }
    KelvCapsulePill* installButton() const { return install_; }

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal firstRowHeight() const;
    qreal explanationWidth(qreal width) const;
    QString explanation() const;

    KelvCapsulePill* tourLink_;
    KelvCapsulePill* install_;
};

}  // namespace kelvane
