#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class CoachMarkDaemonBlock;
class CoachMarkHeader;
class CoachMarkNavigation;
class KelvCheckBox;
class KelvWrappedLabel;
class TourLanguageRow;

// The tour's explanatory card beside the replica: header (step badge and
// progress), the step's title and body, the step's own control (language,
// daemon installation, launch at login; none on the cooling step), a
// divider and the navigation row, with a pointer on its right edge at the
// lit section. Everything it shows is read from the state as it is drawn.
//
// Its own shadow and the pointer's glow reach beyond it: the tour view
// draws them underneath (cardRect(), pointerRect()).
class CoachMarkBubble final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 312;
    static constexpr qreal kCornerRadius = 14;
    static constexpr qreal kPointerTop = 26;
    static constexpr qreal kPointerPoints = 16;

    explicit CoachMarkBubble(AppState& state, QWidget* parent = nullptr);

    CoachMarkHeader* header() const { return header_; }
    KelvWrappedLabel* titleLabel() const { return title_; }
    KelvWrappedLabel* bodyLabel() const { return body_; }
    TourLanguageRow* languageRow() const { return languageRow_; }
    CoachMarkDaemonBlock* daemonBlock() const { return daemonBlock_; }
    KelvCheckBox* launchAtLoginToggle() const { return launchAtLogin_; }
    CoachMarkNavigation* navigation() const { return navigation_; }

    // The card, and the pointer beside it, in the bubble's coordinates.
    QRectF cardRect() const;
    QRectF pointerRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshTexts();

    AppState& state_;
    CoachMarkHeader* header_;
    KelvWrappedLabel* title_;
    KelvWrappedLabel* body_;
    TourLanguageRow* languageRow_;
    CoachMarkDaemonBlock* daemonBlock_;
    KelvCheckBox* launchAtLogin_;
    QWidget* divider_;
    CoachMarkNavigation* navigation_;
};

}  // namespace kelvane
