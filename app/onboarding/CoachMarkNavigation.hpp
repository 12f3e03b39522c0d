#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvCapsulePill;

// The bubble's navigation row: Skip (first step) or Back on the left, Next
// or, on the last step, "Done & Start" on the right. Back and Next only
// move the state's step; Skip and "Done & Start" end the tour. The bubble
// refreshes it on a step change, once it has kept a picture of the old one.
class CoachMarkNavigation final : public QWidget {
    Q_OBJECT

public:
    explicit CoachMarkNavigation(AppState& state, QWidget* parent = nullptr);

    KelvCapsulePill* skipButton() const { return skip_; }
    KelvCapsulePill* backButton() const { return back_; }
    KelvCapsulePill* nextButton() const { return next_; }
    KelvCapsulePill* doneButton() const { return done_; }

    // Shows the buttons of the state's step.
    void refresh();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppState& state_;
    KelvCapsulePill* skip_;
    KelvCapsulePill* back_;
    KelvCapsulePill* next_;
    KelvCapsulePill* done_;
};

}  // namespace kelvane
