#pragma once

#include <QColor>

#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

// A push button of the settings tab in the small control size: the
// platform's raised bezel with its text in the primary colour (plain) or in
// red (destructive), or the prominent face filled with the accent and a white
// text. Its text is drawn as it stands; it clicks with the press feedback.
class SettingsPushButton : public KelvCapsulePill {
    Q_OBJECT

public:
    enum class Role { plain, destructive, prominent };

    static constexpr qreal kCornerRadius = 5;
    static constexpr qreal kTextPoints = 11;

    explicit SettingsPushButton(Role role, QWidget* parent = nullptr);

    Role role() const { return role_; }
    // The prominent fill and the focus ring.
    void setAccentColor(const QColor& accent);
    void setTextWeight(QFont::Weight weight);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshLooks();

    Role role_;
    QColor accent_;
    QFont::Weight weight_ = QFont::Normal;
};

}  // namespace kelvane
