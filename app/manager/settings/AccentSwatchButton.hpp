#pragma once

#include <QAbstractButton>

#include "theme/KelvTheme.hpp"

namespace kelvane {

class AppState;

// One of the four fixed accent themes as a round swatch, 25 by 25: its
// colour in a 19-point dot, with a ring and a white check mark while it is
// the state's theme (never while the custom theme is). Its tooltip is the
// theme's title; a click makes it the theme and leaves the custom colour as
// it is.
class AccentSwatchButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal kSize = 25;
    static constexpr qreal kDot = 19;
    static constexpr qreal kRingWidth = 1.5;
    static constexpr qreal kCheckPoints = 9;

    AccentSwatchButton(AppState& state, KelvTheme theme, QWidget* parent = nullptr);

    KelvTheme theme() const { return theme_; }
    bool isCurrent() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void retitle();

    AppState& state_;
    KelvTheme theme_;
};

}  // namespace kelvane
