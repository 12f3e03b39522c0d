#pragma once

#include <array>

#include <QWidget>

#include "state/OnboardingStep.hpp"

namespace kelvane {

class AppState;

// The bubble's header row: the step badge ("STEP 2 OF 4") and one progress
// capsule per step, the current one long and in the accent. The bubble sets
// the step it shows; the capsules' widths follow the step's spring.
class CoachMarkHeader final : public QWidget {
    Q_OBJECT

public:
    explicit CoachMarkHeader(AppState& state, QWidget* parent = nullptr);

    void setStep(OnboardingStep step);
    void setCapsuleWidths(const std::array<qreal, 4>& widths);
    const std::array<qreal, 4>& capsuleWidths() const { return widths_; }
    QRectF badgeRect() const;
    QRectF capsuleRect(int index) const;

    // The capsules alone, in the header's coordinates: while the bubble
    // draws pictures of itself, it draws them live over the pictures, which
    // are taken with the capsules hidden.
    void paintCapsules(QPainter& painter) const;
    void setCapsulesShown(bool shown);
    // Leaves the capsules out of the header's paints, without a repaint:
    // for a picture of the bubble at rest, while the screen shows them.
    void setCapsulesLeftOut(bool leftOut) { capsulesLeftOut_ = leftOut; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
    OnboardingStep step_;
    std::array<qreal, 4> widths_{};
    bool capsulesShown_ = true;
    bool capsulesLeftOut_ = false;
};

}  // namespace kelvane
