#pragma once

#include "popover/PopoverSection.hpp"

namespace kelvane {

class KelvCapsulePill;

// The one-time invitation, once half an hour of history is recorded, to
// show the 24-hour probe card: "Show" turns it on, "Chart" opens the
// sensors tab, the cross dismisses it. Each of them marks it seen; the strip
// holding it carries out the actions.
class ProbeReadyPrompt final : public PopoverSection {
    Q_OBJECT

public:
    explicit ProbeReadyPrompt(AppState& state, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    QString message() const;
    KelvCapsulePill* showButton() const { return show_; }
    KelvCapsulePill* chartButton() const { return chart_; }
    KelvCapsulePill* dismissButton() const { return dismiss_; }

signals:
    void showClicked();
    void chartClicked();
    void dismissClicked();

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal rowHeight() const;

    KelvCapsulePill* show_;
    KelvCapsulePill* chart_;
    KelvCapsulePill* dismiss_;
};

}  // namespace kelvane
