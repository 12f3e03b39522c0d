#pragma once

#include "theme/KelvLabelledToggle.hpp"

namespace kelvane {

// The platform's checkbox: a small rounded square, filled with the accent and
// checked with a white mark when on. The label follows it.
class KelvCheckBox : public KelvLabelledToggle {
    Q_OBJECT

public:
    explicit KelvCheckBox(QWidget* parent = nullptr);

protected:
    QSizeF indicatorSize() const override;
    QPainterPath indicatorShape(const QRectF& rect) const override;
    void paintIndicator(QPainter& painter, const QRectF& rect) override;
};

}  // namespace kelvane
