#pragma once

#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

class KelvCapsulePill;
class WindowRouter;

// The replica's header: the fan badge, the product name over the active
// preset, and two round buttons that end the tour and open the manager
// window on the curves or the settings tab. The panel paints its gradient
// (see IlluminatedPanel), so the buttons' glow lies over it.
class ReplicaHeader final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kButtonSize = 26;
    static constexpr int kButtonSpacing = 6;
    static constexpr int kButtonsPadding = 4;
    static constexpr qreal kGlowCornerRadius = 16;

    ReplicaHeader(AppState& state, WindowRouter& router, QWidget* parent = nullptr);

    KelvCapsulePill* curvesButton() const { return curves_; }
    KelvCapsulePill* settingsButton() const { return settings_; }
    // The two buttons with their padding: what glows on the last step.
    QRect buttonsRect() const;

    // Ends the tour, then opens the manager window on `tab`. Touches no view:
    // completing the tour deletes the window that holds the caller.
    static void openManagerAndFinish(AppState& state, WindowRouter& router, AppState::SettingsTab tab);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    AppState& state_;
    KelvCapsulePill* curves_;
    KelvCapsulePill* settings_;
};

}  // namespace kelvane
