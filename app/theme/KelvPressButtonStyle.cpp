#include "theme/KelvPressButtonStyle.hpp"

#include <cmath>

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

#include "theme/BlendAnimator.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvEasing.hpp"

namespace kelvane {

KelvPressButtonStyle* KelvPressButtonStyle::apply(QAbstractButton& button) {
    auto* style = new KelvPressButtonStyle(button);
    button.setGraphicsEffect(style);
    return style;
}

KelvPressButtonStyle::KelvPressButtonStyle(QAbstractButton& button)
    : QGraphicsEffect(&button),
      button_(button),
      press_(new BlendAnimator(QStringLiteral("press"), kDurationMs, KelvEasing::easeOut(), this)) {
    connect(press_, &BlendAnimator::valueChanged, this, &QGraphicsEffect::update);
    // pressed() and released() also follow the pointer leaving and re-entering a held button.
    connect(&button, &QAbstractButton::pressed, press_, [this] { press_->setOn(true); });
    connect(&button, &QAbstractButton::released, press_, [this] { press_->setOn(false); });
    button.installEventFilter(this);
}

bool KelvPressButtonStyle::eventFilter(QObject* watched, QEvent* event) {
    // A button hidden while held never hears its release: it is let go at
    // once, so it shows released when shown again, and nothing animates unseen.
    if (watched == &button_ && event->type() == QEvent::Hide) {
        if (button_.isDown()) button_.setDown(false);
        press_->setOn(false);
        KelvControlLook::settle(*press_);
    }
    return QGraphicsEffect::eventFilter(watched, event);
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
    // The button and its children are drawn again under the shrinking
    // transform, as vectors at the device's resolution, not as a scaled
    // bitmap of them: resampling a bitmap softens every edge and glyph. The
    // fade goes onto the finished layer, drawn one to one, because Qt renders
    // a widget through a bitmap of its logical size when the painter is
    // translucent.
    const qreal ratio = paintingRatio(*painter);
    const QSize size = button_.size();
    QPixmap layer(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                        static_cast<int>(std::ceil(size.height() * ratio))));
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHints(painter->renderHints());
        const QPointF centre = QRectF(button_.rect()).center();
        layerPainter.translate(centre);
        layerPainter.scale(scale(), scale());
        layerPainter.translate(-centre);
        button_.render(&layerPainter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    painter->save();
    painter->setOpacity(painter->opacity() * opacity());
    painter->drawPixmap(QPointF(0, 0), layer);
    painter->restore();
}

}  // namespace kelvane
