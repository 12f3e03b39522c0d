#pragma once

#include <functional>

#include <QColor>
#include <QString>

#include "theme/AppearanceSurface.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

// The header's small round icon button: a symbol on a circle of the
// surface's card fill, which turns to the hover fill with an accent border
// and an accent symbol while the pointer is over it (0.12 s), with the press
// feedback and a tooltip.
class HeaderIconButton final : public KelvCapsulePill {
    Q_OBJECT

public:
    static constexpr qreal kDiameter = 26;
    static constexpr qreal kSymbolPoints = 12;

    HeaderIconButton(const QString& symbol, AppearanceSurface surface, const QColor& accent, const QString& helpText,
                     std::function<void()> action, QWidget* parent = nullptr);

    // The look for a surface and accent, in the appearance `scheme` (the
    // neutral colours of the glass surface follow it).
    void setLook(AppearanceSurface surface, const QColor& accent, ColorScheme scheme);
    void setHelpText(const QString& helpText);

private:
    std::function<void()> action_;
};

}  // namespace kelvane
