#include "theme/KelvPressButtonStyle.hpp"

#include <QAbstractButton>
#include <QPainter>

#include "theme/BlendAnimator.hpp"
#include "theme/KelvEasing.hpp"

namespace kelvane {

KelvPressButtonStyle* KelvPressButtonStyle::apply(QAbstractButton& button) {
    auto* style = new KelvPressButtonStyle(button);
    button.setGraphicsEffect(style);
    return style;
}

KelvPressButtonStyle::KelvPressButtonStyle(QAbstractButton& button)
    : QGraphicsEffect(&button),
      press_(new BlendAnimator(QStringLiteral("press"), kDurationMs, KelvEasing::easeOut(), this)) {
    connect(press_, &BlendAnimator::valueChanged, this, &QGraphicsEffect::update);
    // pressed() and released() also follow the pointer leaving and re-entering a held button.
    connect(&button, &QAbstractButton::pressed, press_, [this] { press_->setOn(true); });
    connect(&button, &QAbstractButton::released, press_, [this] { press_->setOn(false); });
}

qreal KelvPressButtonStyle::scale() const {
    return 1 + (kPressedScale - 1) * press_->value();
}

qreal KelvPressButtonStyle::opacity() const {
    return 1 + (kPressedOpacity - 1) * press_->value();
}

void KelvPressButtonStyle::draw(QPainter* painter) {
    if (press_->value() <= 0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull()) return;
    const QRectF bounds = boundingRectFor(sourceBoundingRect(Qt::LogicalCoordinates));
    const QPointF centre = bounds.center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(painter->opacity() * opacity());
    painter->translate(centre);
    painter->scale(scale(), scale());
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

}  // namespace kelvane
