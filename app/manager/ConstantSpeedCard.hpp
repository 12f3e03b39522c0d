#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvLabel;
class KelvSlider;
class PresetDraft;

// The editor of a constant-speed draft: the speed it holds, a slider over
// the fans' safe range that moves the draft in steps of 50 RPM, and a note
// on the thermal failsafe. The slider saves the whole draft when its edit
// ends (released, or changed by key or wheel without being held).
class ConstantSpeedCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 10;
    static constexpr double kSpeedStep = 50;

    ConstantSpeedCard(AppState& state, PresetDraft& draft, QWidget* parent = nullptr);

    KelvLabel* valueLabel() const { return value_; }
    KelvSlider* slider() const { return slider_; }
    KelvLabel* description() const { return description_; }

    // The speed shown for a stored speed: within lower...upper, the lower end
    // for one that is no number.
    static double shownSpeed(double rpm, double lower, double upper);
    // The speed a slider position gives: the nearest multiple of 50 within lower...upper.
    static double snappedSpeed(double position, double lower, double upper);

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void moved(double position);
    void retext();

    AppState& state_;
    PresetDraft& draft_;
    KelvLabel* title_;
    KelvLabel* value_;
    KelvSlider* slider_;
    KelvLabel* description_;
};

}  // namespace kelvane
