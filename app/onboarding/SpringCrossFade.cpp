#include "onboarding/SpringCrossFade.hpp"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace kelvane {

SpringCrossFade::SpringCrossFade(QWidget& host) : host_(host) {}

void SpringCrossFade::begin(QPixmap from, std::function<QPixmap()> takeTo, qreal takeAfter) {
    end();
    if (from.isNull()) return;
    from_ = std::move(from);
    takeTo_ = std::move(takeTo);
    takeAfter_ = std::max<qreal>(0, takeAfter);
    progress_ = 0;
    for (QWidget* widget : host_.findChildren<QWidget*>()) {
        widget->installEventFilter(this);
        stoodIn_.emplace_back(widget);
    }
    host_.update();
}

void SpringCrossFade::setProgress(qreal progress) {
    if (!isActive()) return;
    progress_ = std::clamp<qreal>(progress, 0, 1);
    if (to_.isNull() && progress_ > takeAfter_ && takeTo_) {
        // Taking it paints (and may lay out) the children as usual.
        takingPicture_ = true;
        to_ = takeTo_();
        takingPicture_ = false;
    }
    host_.update();
}

void SpringCrossFade::end() {
    if (!isActive()) return;
    for (const QPointer<QWidget>& widget : stoodIn_)
        if (widget) widget->removeEventFilter(this);
    stoodIn_.clear();
    from_ = QPixmap();
    to_ = QPixmap();
    takeTo_ = nullptr;
    host_.update();
    emit ended();
}

void SpringCrossFade::paint(QPainter& painter) const {
    painter.drawPixmap(QPointF(0, 0), from_);
    if (to_.isNull() || progress_ <= 0) return;
    const qreal opacity = painter.opacity();
    painter.setOpacity(opacity * progress_);
    painter.drawPixmap(QPointF(0, 0), to_);
    painter.setOpacity(opacity);
}

bool SpringCrossFade::eventFilter(QObject* watched, QEvent* event) {
    if (!isActive() || takingPicture_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Paint:
            // The pictures stand in for it.
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Wheel:
        case QEvent::Show:
        case QEvent::Hide:
            // The child answers: the host draws itself from now on.
            end();
            break;
        case QEvent::Resize:
            // A hidden child's size shows nowhere (taking a picture of the
            // window hands such children their pending resizes).
            if (static_cast<QWidget*>(watched)->isVisible()) end();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvane
