#pragma once

#include <array>

#include <QWidget>

namespace kelvane {

class AppState;

// The bubble's header row: the step badge ("STEP 2 OF 4") and one progress
// capsule per step, the current one long and in the accent. The capsules'
// widths follow the step's spring.
class CoachMarkHeader final : public QWidget {
    Q_OBJECT

public:
    explicit CoachMarkHeader(AppState& state, QWidget* parent = nullptr);

    void setCapsuleWidths(const std::array<qreal, 4>& widths);
    const std::array<qreal, 4>& capsuleWidths() const { return widths_; }
    QRectF badgeRect() const;
    QRectF capsuleRect(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
    std::array<qreal, 4> widths_{};
};

}  // namespace kelvane
