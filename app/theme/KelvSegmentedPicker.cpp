/*
 * Shows equal segments over a track, with a raised face on the current one that slides to each new
 * choice. `current_`, `from_` and `slidePosition_` decide where the face is drawn: `select()` sets
 * them and starts `slide_`, which runs 0 to 1 and feeds each value back into `slidePosition_`. A
 * press only records `pressed_`. Mouse moves keep `pressedInside_` up to date. A choice is made
 * only when the button is released over the segment that was pressed. Left and Right step through
 * the segments, mirrored for right-to-left layouts.
 */
#include "theme/KelvSegmentedPicker.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "theme/CachedShape.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvText.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

// The raised face sits this far inside the track.
constexpr qreal kFaceInset = 2;
constexpr qreal kSymbolSpacing = 4;

// Mixes each edge and size linearly. For example, at t = 0.5 between faces at left 2 and left 102,
// the left edge is 52.
QRectF lerp(const QRectF& a, const QRectF& b, qreal t) {
    const auto mix = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return {mix(a.left(), b.left()), mix(a.top(), b.top()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

}  // namespace

// The slide always runs 0 to 1 over kSlideMs. Each eased value is stored in slidePosition_ and
// triggers a repaint, and selectionRect() reads it to place the face.
KelvSegmentedPicker::KelvSegmentedPicker(QWidget* parent)
    : QWidget(parent), accent_(systemBlue(ColorScheme::light)), slide_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    slide_->setObjectName(QStringLiteral("slide"));
    slide_->setDuration(kSlideMs);
    slide_->setEasingCurve(KelvEasing::easeInOut());
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        slidePosition_ = value.toReal();
        update();
    });
}

void KelvSegmentedPicker::setSegments(const std::vector<Segment>& segments) {
    segments_ = segments;
    // An index past the new count falls to no selection. Setting from_ to current_ stops the face
    // from sliding from a segment that may no longer exist, and any press in progress is
    // forgotten.
    if (current_ >= count()) current_ = -1;
    from_ = current_;
    pressed_ = -1;
    updateGeometry();
    update();
}

void KelvSegmentedPicker::setTexts(const QStringList& texts) {
    std::vector<Segment> segments;
    for (const QString& text : texts) segments.push_back({text, {}});
    setSegments(segments);
}

void KelvSegmentedPicker::setCurrentIndex(int index) {
    select(index, false);
}

void KelvSegmentedPicker::select(int index, bool byUser) {
    // -1 is allowed and means no selection. Choosing the current index again returns early, so it
    // neither restarts the slide nor emits a signal.
    if (index < -1 || index >= count() || index == current_) return;
    from_ = current_;
    current_ = index;
    // An interrupted slide starts over from 0, with from_ being the previous target rather than
    // the spot where the face was drawn.
    slide_->stop();
    slidePosition_ = 0;
    // The face slides only between two real segments while the widget is visible. Otherwise
    // slidePosition_ jumps to 1 and the face stands at once at the new segment.
    if (from_ >= 0 && current_ >= 0 && isVisible()) slide_->start();
    else slidePosition_ = 1;
    update();
    // Only a click or a key sets byUser, so setCurrentIndex() never emits activated.
    if (byUser) emit activated(index);
}

void KelvSegmentedPicker::setControlSize(KelvControlSize size) {
    size_ = size;
    updateGeometry();
    update();
}

void KelvSegmentedPicker::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

qreal KelvSegmentedPicker::height_() const {
    switch (size_) {
        case KelvControlSize::mini: return 16;
        case KelvControlSize::small: return 19;
        case KelvControlSize::regular: break;
    }
    return 22;
}

qreal KelvSegmentedPicker::textPoints() const {
    switch (size_) {
        case KelvControlSize::mini: return 9.5;
        case KelvControlSize::small: return 11;
        case KelvControlSize::regular: break;
    }
    return 12.5;
}

qreal KelvSegmentedPicker::radius() const {
    // With the regular height of 22, the corner radius is 6.16.
    return height_() * 0.28;
}

QRectF KelvSegmentedPicker::segmentRect(int index) const {
    if (index < 0 || index >= count()) return {};
    // Segments share the widget's width evenly and sit centred vertically. For example, a width of
    // 300 with 3 segments gives each segment 100, so index 2 starts at 200. A widget height of 30
    // with the regular height of 22 puts the top at 4.
    const qreal top = (height() - height_()) / 2;
    const qreal widthEach = static_cast<qreal>(width()) / count();
    return {widthEach * index, top, widthEach, height_()};
}

QRectF KelvSegmentedPicker::selectionRect() const {
    if (current_ < 0) return {};
    const auto face = [this](int index) {
        return segmentRect(index).adjusted(kFaceInset, kFaceInset, -kFaceInset, -kFaceInset);
    };
    // With no origin, or once the slide is over, the face stands on the current segment.
    if (from_ < 0 || slidePosition_ >= 1) return face(current_);
    return lerp(face(from_), face(current_), slidePosition_);
}

int KelvSegmentedPicker::segmentAt(QPointF point) const {
    // The first matching segment wins, so a point on a shared edge goes to the lower index. A
    // point above or below the track gives -1.
    for (int i = 0; i < count(); ++i)
        if (segmentRect(i).contains(point)) return i;
    return -1;
}

QSize KelvSegmentedPicker::sizeHint() const {
    qreal widest = 0;
    for (const Segment& segment : segments_) {
        qreal width = KelvFont::advance(segment.text, textPoints());
        // A symbol takes one text size of width, plus the spacing only when text follows it.
        if (!segment.symbol.isEmpty()) width += textPoints() + (segment.text.isEmpty() ? 0 : kSymbolSpacing);
        widest = std::max(widest, width);
    }
    // Every segment gets the widest content plus 2 × (2 + 8) = 20 of padding. For example, a
    // widest label of 40 across 3 segments gives 180. An empty picker still asks for one segment.
    const qreal width = (widest + 2 * (kFaceInset + 8)) * std::max(1, count());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height_()))};
}

QSize KelvSegmentedPicker::minimumSizeHint() const {
    // At the least, each segment is as wide as the track is tall.
    return {static_cast<int>(std::ceil(height_())) * std::max(1, count()), static_cast<int>(std::ceil(height_()))};
}

void KelvSegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(KelvControlLook::kDisabledOpacity);
    const ColorScheme scheme = colorSchemeOf(*this);
    const QColor primary = primaryColor(scheme);
    const QRectF track(0, (height() - height_()) / 2, width(), height_());
    painter.fillPath(continuousRoundedRect(track, radius()), KelvControlLook::trackFill(scheme));

    const QRectF face = selectionRect();
    // Dividers stand between two segments that the face does not cover.
    for (int i = 1; i < count(); ++i) {
        const qreal x = segmentRect(i).left();
        // A divider within one pixel beyond the face's inset on either side is skipped, so none
        // shows at the face's edges.
        if (face.isValid() && x > face.left() - kFaceInset - 1 && x < face.right() + kFaceInset + 1) continue;
        // Dividers stop 27% of the track height short of each end. At a height of 22 that leaves a
        // line about 10 tall.
        const qreal inset = height_() * 0.27;
        painter.fillRect(QRectF(x - 0.5, track.top() + inset, 1, height_() - 2 * inset), atOpacity(primary, 0.12));
    }
    // The pressed highlight shows only while the pointer is still over the pressed segment, and
    // never on the segment that is already current.
    if (pressed_ >= 0 && pressedInside_ && pressed_ != current_) {
        const QRectF pressed = segmentRect(pressed_).adjusted(kFaceInset, kFaceInset, -kFaceInset, -kFaceInset);
        painter.fillPath(continuousRoundedRect(pressed, radius() - kFaceInset), atOpacity(primary, 0.07));
    }
    if (face.isValid())
        KelvControlLook::paintBezel(painter, continuousRoundedRect(face, radius() - kFaceInset), scheme,
                                    KelvControlLook::bezelFill(scheme));

    painter.setPen(primary);
    // Descenders keep a clear device pixel above the face's lower edge: a
    // label that would reach it stands on the whole pixel above its centred
    // baseline, one pixel up at most.
    const qreal inkFloor = segmentRect(0).bottom() - kFaceInset - 1 / paintingRatio(painter);
    for (int i = 0; i < count(); ++i) {
        const Segment& segment = segments_[static_cast<std::size_t>(i)];
        const QRectF cell = segmentRect(i).adjusted(kFaceInset + 2, 0, -kFaceInset - 2, 0);
        const qreal points = textPoints();
        const qreal symbolWidth = segment.symbol.isEmpty() ? 0 : points + (segment.text.isEmpty() ? 0 : kSymbolSpacing);
        // The text is cut to whatever room the symbol leaves, and the symbol and text together are
        // centred in the cell.
        const qreal textWidth = std::min(KelvFont::advance(segment.text, points), cell.width() - symbolWidth);
        const qreal left = cell.center().x() - (symbolWidth + textWidth) / 2;
        if (!segment.symbol.isEmpty())
            Symbols::draw(painter, segment.symbol.toStdString(), QPointF(left + points / 2, cell.center().y()), points,
                          primary);
        const QRectF text(left + symbolWidth, cell.top(), cell.right() - left - symbolWidth, cell.height());
        KelvText::drawLine(painter, text, segment.text, TextStyle{points}, Qt::AlignLeft, inkFloor);
    }
    if (hasFocus()) KelvControlLook::paintFocusRingInside(painter, track, radius(), accent_);
}

void KelvSegmentedPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press outside every segment gives -1, so later moves and the release are ignored.
    pressed_ = segmentAt(event->position());
    pressedInside_ = pressed_ >= 0;
    update();
}

void KelvSegmentedPicker::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ < 0) return;
    // The pointer counts as inside only while it is over the very segment that was pressed. A
    // repaint happens only when that changes.
    const bool inside = segmentAt(event->position()) == pressed_;
    if (inside != pressedInside_) {
        pressedInside_ = inside;
        update();
    }
}

void KelvSegmentedPicker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || pressed_ < 0) return;
    const int released = segmentAt(event->position());
    const int pressed = pressed_;
    // The press is cleared before select() runs, so code reacting to activated sees no press
    // pending.
    pressed_ = -1;
    update();
    if (released == pressed) select(pressed, true);
}

void KelvSegmentedPicker::keyPressEvent(QKeyEvent* event) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int step = 0;
    if (event->key() == Qt::Key_Left) step = rtl ? 1 : -1;
    else if (event->key() == Qt::Key_Right) step = rtl ? -1 : 1;
    if (step == 0 || count() == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing selected, a step forward picks the first segment and a step back picks the
    // last. Otherwise the index is clamped without wrapping, so a step at either end selects the
    // same index and does nothing.
    const int next = current_ < 0 ? (step > 0 ? 0 : count() - 1) : std::clamp(current_ + step, 0, count() - 1);
    select(next, true);
}

void KelvSegmentedPicker::hideEvent(QHideEvent* event) {
    pressed_ = -1;
    // Jumping a running slide to its end finishes it, so the face is at rest when the widget is
    // shown again.
    if (slide_->state() == QAbstractAnimation::Running) slide_->setCurrentTime(slide_->duration());
    QWidget::hideEvent(event);
}

}  // namespace kelvane
