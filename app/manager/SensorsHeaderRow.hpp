#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvCapsulePill;
class KelvLabel;

// The header over the sensors tab's tiles: the title, how many readings
// there are, and the button that resets the peak temperatures.
class SensorsHeaderRow final : public QWidget {
    Q_OBJECT

public:
    explicit SensorsHeaderRow(AppState& state, QWidget* parent = nullptr);

    KelvLabel* title() const { return title_; }
    KelvLabel* count() const { return count_; }
    KelvCapsulePill* resetButton() const { return reset_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retext();
    void restyle();

    AppState& state_;
    KelvLabel* title_;
    KelvLabel* count_;
    KelvCapsulePill* reset_;
};

}  // namespace kelvane
