/*
 * A scroll area whose own scroll bars are switched off. The vertical bar still holds the range,
 * page step and value. An Indicator child lies over the viewport's right edge and draws a capsule
 * knob from the bar's state. It writes back through setValue() on a drag or a track click, and it
 * passes the wheel to the bar. placeIndicator() runs on every resize. sync() then shows the
 * indicator only while the range is non-empty.
 */
#include "theme/KelvScrollArea.hpp"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "theme/BlendAnimator.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

// The gap around the knob inside the indicator, the knob's width at rest and when hovered, and its
// minimum length.
constexpr qreal kInset = 2.5;
constexpr qreal kThinKnob = 5.5;
constexpr qreal kWideKnob = 8;
constexpr qreal kMinKnobLength = 24;
constexpr int kKnobHoverMs = 120;

}  // namespace

// Draws the knob of the area's own (hidden) vertical scroll bar and moves it.
class KelvScrollArea::Indicator : public QWidget {
public:
    // WA_Hover makes enterEvent() and leaveEvent() fire, and they drive the widening.
    Indicator(QScrollBar& bar, QWidget* parent)
        : QWidget(parent),
          bar_(bar),
          hover_(new BlendAnimator(QStringLiteral("hover"), kKnobHoverMs, KelvEasing::easeInOut(), this)) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::ArrowCursor);
        connect(hover_, &BlendAnimator::valueChanged, this, qOverload<>(&QWidget::update));
        // A range change can show or hide the indicator, while a value change only moves the knob.
        connect(&bar_, &QScrollBar::rangeChanged, this, [this] { sync(); });
        connect(&bar_, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }

    void sync() {
        setVisible(bar_.maximum() > bar_.minimum());
        update();
    }

    // The knob's length is the track scaled by page/(span+page). With a 200 high indicator, the
    // track is 195. For span 300 and page 100 the knob is 48.75 long, and at value 150 it sits
    // 73.1 down. Its width eases from 5.5 to 8 with hover.
    QRectF knobRect() const {
        const qreal track = height() - 2 * kInset;
        const double span = bar_.maximum() - bar_.minimum();
        // The page is at least 1, so the knob never shrinks to nothing.
        const double page = std::max(bar_.pageStep(), 1);
        const qreal length = std::clamp<qreal>(track * page / (span + page), kMinKnobLength, track);
        const qreal travel = track - length;
        // With no span, the knob sits at the top.
        const qreal at = span > 0 ? travel * (bar_.value() - bar_.minimum()) / span : 0;
        const qreal widthNow = kThinKnob + (kWideKnob - kThinKnob) * hover_->value();
        return {width() - kInset - widthNow, kInset + at, widthNow, length};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = colorSchemeOf(*this);
        const qreal hover = hover_->value();
        // The faint track wash appears only while hovered.
        if (hover > 0) {
            QRectF track(rect());
            track.adjust(1, 1, -1, -1);
            painter.fillPath(capsule(track), atOpacity(primaryColor(scheme), 0.05 * hover));
        }
        // The knob's alpha is 0.3 at rest, rises to 0.42 when hovered, and is 0.5 while dragged.
        painter.fillPath(capsule(knobRect()), atOpacity(primaryColor(scheme), dragging_ ? 0.5 : 0.3 + 0.12 * hover));
    }

    void enterEvent(QEnterEvent* event) override {
        hover_->setOn(true);
        QWidget::enterEvent(event);
    }

    void leaveEvent(QEvent* event) override {
        // A knob dragged past the edge stays wide until release.
        if (!dragging_) hover_->setOn(false);
        QWidget::leaveEvent(event);
    }

    // Being hidden ends any drag and drops the hover at once, so the indicator reappears in its
    // resting state.
    void hideEvent(QHideEvent* event) override {
        dragging_ = false;
        hover_->setOn(false);
        KelvControlLook::settle(*hover_);
        QWidget::hideEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QRectF knob = knobRect();
        const qreal y = event->position().y();
        // A press on the knob starts a drag. The grab offset keeps the same point of the knob
        // under the pointer.
        if (y >= knob.top() && y <= knob.bottom()) {
            dragging_ = true;
            grabOffset_ = y - knob.top();
            update();
            return;
        }
        // A click on the track pages towards it.
        bar_.setValue(bar_.value() + (y < knob.top() ? -bar_.pageStep() : bar_.pageStep()));
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!dragging_) return;
        const QRectF knob = knobRect();
        const qreal travel = height() - 2 * kInset - knob.height();
        if (travel <= 0) return;
        // The knob's top is the pointer less the grab offset and the inset, as a fraction of the
        // travel. It is clamped to 0–1 and then mapped onto the bar's range.
        const qreal fraction = std::clamp<qreal>((event->position().y() - grabOffset_ - kInset) / travel, 0, 1);
        bar_.setValue(bar_.minimum() + static_cast<int>(std::lround(fraction * (bar_.maximum() - bar_.minimum()))));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        dragging_ = false;
        // A release away from the indicator also narrows the knob.
        if (!underMouse()) hover_->setOn(false);
        update();
    }

    // The wheel goes to the bar, which scrolls the content.
    void wheelEvent(QWheelEvent* event) override {
        // The indicator lies over the content: the wheel scrolls as it would there.
        QCoreApplication::sendEvent(&bar_, event);
    }

private:
    QScrollBar& bar_;
    BlendAnimator* hover_;
    bool dragging_ = false;
    qreal grabOffset_ = 0;
};

KelvScrollArea::KelvScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the content take the viewport's width, and with the horizontal bar
    // off nothing scrolls sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps the scrolling state; the indicator over the content shows it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No background fill here, in the viewport or in the content, so the parent's background shows
    // through.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The indicator is a child of the area, not the viewport, so it does not scroll with the
    // content. It stays hidden until sync().
    indicator_ = new Indicator(*verticalScrollBar(), this);
    indicator_->hide();
}

void KelvScrollArea::setContent(QWidget* content) {
    setWidget(content);
    if (content) content->setAutoFillBackground(false);
}

QWidget* KelvScrollArea::indicator() const {
    return indicator_;
}

// The base class lays out the viewport first, so the indicator is placed against the new geometry.
void KelvScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeIndicator();
}

void KelvScrollArea::placeIndicator() {
    const QRect area = viewport()->geometry();
    const int width = static_cast<int>(std::ceil(kIndicatorWidth));
    // The indicator takes kIndicatorWidth, rounded up, at the viewport's right edge and over its
    // full height.
    indicator_->setGeometry(area.right() + 1 - width, area.top(), width, area.height());
    // Raising it keeps it above the viewport. sync() then fixes its visibility for the current
    // range.
    indicator_->raise();
    indicator_->sync();
}

}  // namespace kelvane
