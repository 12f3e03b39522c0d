#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QWidget>

#include "smc/FanSnapshot.hpp"
#include "text/AppLanguage.hpp"

namespace kelvane {

class AppState;
class SpinningFanIcon;

// One fan's live card on the sensors tab: a spinning fan on a soft accent
// circle, the fan's name with its mode badge, its safe range and mode key,
// and its actual speed. It shows the fan with its id among AppState's fans.
class ManagerFanCard final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kPadding = 10;
    static constexpr qreal kCornerRadius = 10;
    static constexpr qreal kIconCircle = 30;

    ManagerFanCard(AppState& state, int fanID, QWidget* parent = nullptr);
    ~ManagerFanCard() override;

    int fanID() const { return fanID_; }
    SpinningFanIcon* icon() const { return icon_; }

    // The texts the card shows for `fan` of `total` fans.
    static QString modeLabel(FanMode mode, AppLanguage language);
    static QString rangeLine(const FanSnapshot& fan);
    static QString speedText(const FanSnapshot& fan);
    QString nameText() const;
    // Where the mode badge is drawn.
    QRectF badgeRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layout;
    Layout layout() const;
    // What a paint draws: the texts, elided, and where they go. Kept until
    // the texts or the card's size change, so a paint measures no text.
    struct Drawn;
    const Drawn& drawn() const;
    void refresh();
    std::optional<FanSnapshot> fan() const;

    AppState& state_;
    int fanID_;
    SpinningFanIcon* icon_;
    mutable std::unique_ptr<Drawn> drawn_;
};

}  // namespace kelvane
