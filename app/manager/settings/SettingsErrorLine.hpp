#pragma once

#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

class KelvCapsulePill;
class KelvLabel;

// The error of an action started in a settings card, under the control that
// started it: the text in red as it stands (wrapped, never cut) and a button
// that dismisses it. Hidden while there is none.
class SettingsErrorLine final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kTextPoints = 10.5;

    explicit SettingsErrorLine(AppState& state, QWidget* parent = nullptr);

    void setMessage(const OptionalText& message);
    KelvLabel* text() const { return text_; }
    KelvCapsulePill* dismissButton() const { return dismiss_; }

protected:
    void changeEvent(QEvent* event) override;

signals:
    // The person dismissed the message; its owner forgets it.
    void dismissed();

private:
    void retext();
    void showLook();

    AppState& state_;
    KelvLabel* text_;
    KelvCapsulePill* dismiss_;
};

}  // namespace kelvane
