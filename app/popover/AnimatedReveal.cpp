/*
 * Animates a section's height between 0 and its content's full height. setRevealed records the
 * target and either jumps there or runs a QVariantAnimation from the current progress; every value
 * goes through setProgress, which hides the widget at 0 and emits heightChanged so the parent can
 * lay out again around shownHeight. The content is always given its full height and is clipped by
 * this widget's edge. When the window is not visible, or this widget is hidden mid-slide, the
 * animation is cut short to its end state.
 */
#include "popover/AnimatedReveal.hpp"

#include <cmath>

#include <QEvent>
#include <QVariantAnimation>

#include "popover/PopoverSection.hpp"
#include "theme/KelvEasing.hpp"

namespace kelvane {

AnimatedReveal::AnimatedReveal(PopoverSection* content, QWidget* parent)
    : QWidget(parent), content_(content), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reparented so this widget's bounds clip the content.
    content_->setParent(this);
    animation_->setObjectName(QStringLiteral("reveal"));
    animation_->setEasingCurve(KelvEasing::easeInOut());
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The window went away before this was shown: the slide ends at once.
        if (!window()->isVisible()) {
            animation_->stop();
            // Jumps to the state revealed_ names; each setRevealed sets it together with the
            // animation's end value, so the two agree.
            setProgress(revealed_ ? 1 : 0);
            return;
        }
        setProgress(value.toReal());
    });
    // Starts collapsed, matching progress_ 0 and revealed_ false.
    setVisible(false);
}

qreal AnimatedReveal::shownHeight(qreal width) const {
    // At 0 the content is not asked for its height at all.
    if (progress_ <= 0) return 0;
    return content_->contentHeight(width) * progress_;
}

void AnimatedReveal::setRevealed(bool revealed, int durationMs) {
    // A repeated call with the same state neither restarts nor stops a running slide.
    if (revealed == revealed_) return;
    revealed_ = revealed;
    const qreal target = revealed ? 1 : 0;
    animation_->stop();
    // The parent may be hidden while this is not yet shown: what counts is the window.
    const bool seen = window()->isVisible();
    if (durationMs <= 0 || !seen) {
        setProgress(target);
        return;
    }
    animation_->setDuration(durationMs);
    // Starts from the current progress, so reversing mid-slide carries on from where it stands,
    // not from 0 or 1.
    animation_->setStartValue(progress_);
    animation_->setEndValue(target);
    animation_->start();
}

void AnimatedReveal::setProgress(qreal progress) {
    // An unchanged value emits nothing, so a jump to the current progress causes no relayout.
    if (progress == progress_) return;
    progress_ = progress;
    setVisible(progress_ > 0);
    emit heightChanged();
}

void AnimatedReveal::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The content keeps its whole height; this widget's edge clips it.
    content_->setGeometry(0, 0, width(), static_cast<int>(std::ceil(content_->contentHeight(width()))));
}

bool AnimatedReveal::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        content_->setGeometry(0, 0, width(), static_cast<int>(std::ceil(content_->contentHeight(width()))));
        // A collapsed reveal takes no height, so a content change then needs no relayout.
        if (progress_ > 0) emit heightChanged();
        // Handled here in full: the content's geometry has been set, so the event is not passed
        // on.
        return true;
    }
    return QWidget::event(event);
}

void AnimatedReveal::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (animation_->state() == QAbstractAnimation::Running) {
        animation_->stop();
        setProgress(revealed_ ? 1 : 0);
    }
}

}  // namespace kelvane
