#pragma once

#include <QAbstractButton>
#include <QColorDialog>
#include <QPointer>

namespace kelvane {

class AppState;

// The custom accent's colour well: a small raised well showing the accent in
// use (the custom colour or a fixed theme's). A click opens the colour panel
// (no opacity), whose every change is picked as the custom accent through
// AppState::pickCustomAccent: one save for each change, none for a change
// that gives the same colour code, and none when the panel only follows a
// change made elsewhere.
class AccentColorWell : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize kSize{44, 24};
    static constexpr qreal kCornerRadius = 5;
    static constexpr qreal kSwatchInset = 4;

    explicit AccentColorWell(AppState& state, QWidget* parent = nullptr);
    ~AccentColorWell() override;

    // The colour panel, once opened; it stays for the next opening.
    QColorDialog* panel() const { return panel_; }
    void openPanel();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retitle();
    void accentChanged();
    void picked(const QColor& color);

    AppState& state_;
    QPointer<QColorDialog> panel_;
};

}  // namespace kelvane
