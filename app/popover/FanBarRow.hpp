#pragma once

#include <QWidget>

#include "popover/PopoverRules.hpp"
#include "smc/FanSnapshot.hpp"
#include "theme/ColorScheme.hpp"

namespace kelvane {

class AppState;
class InteractiveFanBar;
class PopoverDraftState;
class SpinningFanIcon;

// One fan in the fan-speed section: its turning icon, name and speed
// read-out over its speed bar, as a full row or, when the wide layout shows
// two fans side by side, a compact cell. A drag or click on the bar becomes a
// speed (the bar's fraction of the range, snapped to 50 RPM, clamped), held
// as a draft while the drag runs and handed to AppState when it ends: one
// shared speed for all fans, or in split mode this fan's own.
class FanBarRow final : public QWidget {
    Q_OBJECT

public:
    FanBarRow(AppState& state, PopoverDraftState& drafts, bool compact, QWidget* parent = nullptr);

    static qreal rowHeight(bool compact);

    bool isCompact() const { return compact_; }
    int fanID() const { return fan_.id; }
    const FanSnapshot& fan() const { return fan_; }
    // `fan` of `total` fans; repaints only when something shown changed.
    void setFan(const FanSnapshot& fan, int total);
    popover::FanRowValues values() const;

    InteractiveFanBar* bar() const { return bar_; }
    SpinningFanIcon* icon() const { return icon_; }
    // The read-out's texts, left to right, as drawn.
    QStringList readoutTexts() const;
    QString nameText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct ReadoutItem;
    std::vector<ReadoutItem> readout(const popover::FanRowValues& values, ColorScheme scheme) const;
    qreal topLineHeight() const;
    ColorScheme scheme() const;
    void sync();
    void syncIcon();
    void dragTo(double fraction, bool ended);

    AppState& state_;
    PopoverDraftState& drafts_;
    bool compact_;
    FanSnapshot fan_;
    int total_ = 1;
    SpinningFanIcon* icon_;
    InteractiveFanBar* bar_;
};

}  // namespace kelvane
