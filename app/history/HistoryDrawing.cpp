/*
 * Drawing helpers shared by the history views: date and temperature text, the time axis under a
 * plot, dashed lines split into plain segments, and two caches that make translucent lines and
 * many dots cheap. drawTimeLabels places each label through drawAnchored, which takes its frame
 * from anchoredFrame, so every label follows one placement rule. LineLayer paints a batch of lines
 * opaque into a caller-held image and lays that image over the target painter once at the colour's
 * alpha. DotStamp rasterises a circle once per kind and quarter-pixel phase, then copies it onto
 * the device one pixel to one pixel.
 */
#include "history/HistoryDrawing.hpp"

#include <cmath>

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>

#include "history/HistoryTime.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane::history {

namespace {

// A date pattern with the locale it was made in.
class DateFormatter {
public:
    explicit DateFormatter(QString pattern) : pattern_(std::move(pattern)) {}

    // Non-finite and huge values are rejected before the millisecond conversion, so the multiply
    // and the cast to qint64 stay in range. floor moves a fraction to the earlier millisecond:
    // -0.0005 s gives -1 ms, not 0.
    QString format(double unixSeconds) const {
        // Far beyond any history: ±3e11 s is about ±9500 years.
        if (!std::isfinite(unixSeconds) || std::fabs(unixSeconds) > 3e11) return QStringLiteral("--");
        const auto millis = static_cast<qint64>(std::floor(unixSeconds * 1000));
        return locale_.toString(QDateTime::fromMSecsSinceEpoch(millis), pattern_);
    }

private:
    QString pattern_;
    // A default QLocale copies the default locale when it is built; the formatters below are built
    // once, so a later change of the default does not reach them.
    QLocale locale_;
};

}  // namespace

QString degrees(double celsius) {
    return std::isfinite(celsius) ? NumberFormat::oneDecimal(celsius) + QStringLiteral("°") : NumberFormat::kNoValue;
}

bool showsData(const ThermalProbeSlot& slot) {
    // An absent average and a NaN average both count as no data.
    return slot.avgTemp && std::isfinite(*slot.avgTemp);
}

QString hourMinute(double unixSeconds) {
    // Function-local static: built on the first call and shared by every later one.
    static const DateFormatter formatter(QStringLiteral("HH:mm"));
    return formatter.format(unixSeconds);
}

QString dayTime(double unixSeconds) {
    static const DateFormatter formatter(QStringLiteral("M/d HH:mm"));
    return formatter.format(unixSeconds);
}

QString day(double unixSeconds) {
    static const DateFormatter formatter(QStringLiteral("M/d"));
    return formatter.format(unixSeconds);
}

double windowStart(ThermalHistoryRange range, std::chrono::system_clock::time_point now) {
    // The range's length in seconds is subtracted from the window's end.
    return history_time::windowEnd(now) - durationSeconds(range);
}

QRectF anchoredFrame(const TextStyle& style, const QString& text, QPointF at, Anchor anchor) {
    const qreal width = style.width(text);
    const qreal height = style.lineHeight();
    // Centre is the default. With width 40 at x = 100 the left edge is 80 when centred, 100 when
    // leading and 60 when trailing.
    qreal left = at.x() - width / 2;
    if (anchor == Anchor::leading) left = at.x();
    if (anchor == Anchor::trailing) left = at.x() - width;
    // The frame is one line high, centred on at.y().
    return QRectF(left, at.y() - height / 2, width, height);
}

void drawAnchored(QPainter& painter, const TextStyle& style, const QString& text, QPointF at, Anchor anchor,
                  const QColor& color) {
    painter.setPen(color);
    style.draw(painter, anchoredFrame(style, text, at, anchor), text);
}

void drawTimeLabels(QPainter& painter, qreal left, qreal width, qreal y, double windowStart,
                    ThermalHistoryRange range, const L10n& l10n, const QColor& color) {
    static const TextStyle style{8.8, QFont::Normal, KelvFont::Design::monospaced};
    const double duration = durationSeconds(range);
    // Five labels at quarters of the width. For a one-hour window starting at t they read t, t+15
    // min, t+30 min and t+45 min, then "Now" at the right edge.
    for (int k = 0; k <= 4; ++k) {
        QString text;
        if (k < 4) {
            const double time = windowStart + duration * k / 4;
            text = range == ThermalHistoryRange::sevenDays ? day(time) : hourMinute(time);
        } else {
            text = l10n.t(QStringLiteral("现在"), QStringLiteral("Now"));
        }
        // Anchoring the end labels inward keeps them inside the span from left to left + width.
        const Anchor anchor = k == 0 ? Anchor::leading : k == 4 ? Anchor::trailing : Anchor::center;
        drawAnchored(painter, style, text, QPointF(left + width * k / 4, y), anchor, color);
    }
}

QVector<QLineF> dashSegments(const QPolygonF& line, qreal dash, qreal gap) {
    QVector<QLineF> dashes;
    // Fewer than two points give no dashes; the negated comparisons also reject NaN for dash and
    // gap. A zero gap is allowed and gives touching dashes.
    if (line.size() < 2 || !(dash > 0) || !(gap >= 0)) return dashes;
    const qreal period = dash + gap;
    qreal phase = 0;  // how far into the pattern the current corner lies
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF from = line[i - 1];
        const QPointF to = line[i];
        const qreal length = QLineF(from, to).length();
        // A zero-length or non-finite segment is skipped without touching phase, so a repeated
        // point does not restart the pattern.
        if (!(length > 0) || !std::isfinite(length)) continue;
        const auto at = [&](qreal distance) { return from + (to - from) * (distance / length); };
        qreal done = 0;
        while (done < length) {
            const bool inDash = phase < dash;
            // Each step runs to the end of the current dash or gap, or to the segment's end if
            // that comes first. With dash 4, gap 2 and a 5-long segment: one dash of 4, then 1 of
            // gap; the next segment starts 1 into the gap.
            const qreal step = std::min(length - done, inDash ? dash - phase : period - phase);
            if (inDash) dashes.append(QLineF(at(done), at(done + step)));
            done += step;
            phase += step;
            // Wrapping at the period starts the next dash; a step landing exactly on the period
            // gives phase 0.
            if (phase >= period) phase -= period;
        }
    }
    return dashes;
}

LineLayer::LineLayer(QImage& buffer, QPainter& painter, QSize viewSize) : buffer_(buffer), painter_(painter) {
    // The device drawn on (the window's buffer, or an image being rendered) sets the pixel ratio.
    if (painter.paintEngine() && painter.paintEngine()->paintDevice())
        ratio_ = paintingRatio(painter);
    const QSize pixels = viewSize * ratio_;
    // The buffer is reallocated only when the pixel size or ratio changes. Its old pixels are not
    // cleared here; drawLines clears only the area it uses.
    if (buffer_.size() != pixels || buffer_.devicePixelRatioF() != ratio_) {
        buffer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        buffer_.setDevicePixelRatio(ratio_);
    }
}

void LineLayer::drawLines(const QVector<QLineF>& lines, const QColor& color, qreal width) {
    if (lines.isEmpty() || color.alpha() == 0) return;
    QRectF bounds;
    // Union of each line's box; normalized keeps lines that run leftward or upward from giving
    // negative sizes.
    for (const QLineF& line : lines) bounds |= QRectF(line.p1(), line.p2()).normalized();
    // Whole points, so the layer lands pixel for pixel at every ratio.
    const QRect area = bounds.adjusted(-width, -width, width, width).toAlignedRect().intersected(
        QRect(QPoint(0, 0), buffer_.size() / ratio_));
    // Lines wholly outside the view draw nothing.
    if (area.isEmpty()) return;
    QPainter layer(&buffer_);
    // Source mode makes the transparent fill replace whatever an earlier call left there, instead
    // of blending over it.
    layer.setCompositionMode(QPainter::CompositionMode_Source);
    layer.fillRect(area, Qt::transparent);
    layer.setCompositionMode(QPainter::CompositionMode_SourceOver);
    layer.setRenderHint(QPainter::Antialiasing);
    QColor opaque = color;
    // Opaque in the layer, so crossings do not darken; the colour's alpha is applied once, when
    // the layer is laid down.
    opaque.setAlpha(255);
    layer.setPen(QPen(opaque, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    layer.drawLines(lines);
    layer.end();
    painter_.save();
    // Multiplied into the painter's opacity, so a fade already set on the painter still applies.
    painter_.setOpacity(painter_.opacity() * color.alphaF());
    painter_.drawImage(QRectF(area), buffer_,
                       QRectF(area.left() * ratio_, area.top() * ratio_, area.width() * ratio_, area.height() * ratio_));
    painter_.restore();
}

void DotStamp::draw(QPainter& painter, QPointF centre, qreal diameter, const QColor& fill, const QColor& ring,
                    qreal ringWidth) {
    // Where the centre lands on the device, to a quarter pixel.
    const QTransform toDevice = painter.deviceTransform();
    // Device pixels per point along x, taken from the transform's first column.
    const qreal ratio = std::hypot(toDevice.m11(), toDevice.m12());
    const QPointF device = toDevice.map(centre);
    if (!std::isfinite(device.x()) || !std::isfinite(device.y()) || !(ratio > 0) ||
        toDevice.type() > QTransform::TxScale) {
        // Anything but a plain scale: no stamp fits.
        QPainterPath circle;
        circle.addEllipse(centre, diameter / 2, diameter / 2);
        painter.fillPath(circle, fill);
        painter.strokePath(circle, QPen(ring, ringWidth));
        return;
    }
    // Device position in quarter pixels. The phase is its remainder mod 4, using floor so negative
    // positions also give 0 to 3. At x = 10.6: quarterX = 42, phase 42 − 10·4 = 2, and the stamp's
    // whole-pixel origin is 10.
    const qreal quarterX = std::floor(device.x() * 4), quarterY = std::floor(device.y() * 4);
    const Key key{fill.rgba(), ring.rgba(), diameter, ringWidth, ratio,
                  static_cast<int>(quarterX - std::floor(quarterX / 4) * 4),
                  static_cast<int>(quarterY - std::floor(quarterY / 4) * 4)};
    // Radius plus half the ring, in pixels, rounded up, plus one pixel for antialiasing. Diameter
    // 6, ring 1, ratio 2: ceil(7) + 1 = 8, so a 17×17 image.
    const int half = static_cast<int>(std::ceil((diameter + ringWidth) * ratio / 2)) + 1;
    auto found = stamps_.find(key);
    if (found == stamps_.end()) {
        QImage stamp(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter drawer(&stamp);
        drawer.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        // The circle sits half + phase/4 into the image, plus 0.125 to centre it within its
        // quarter-pixel bucket.
        const QPointF middle(half + key.phaseX / 4.0 + 0.125, half + key.phaseY / 4.0 + 0.125);
        circle.addEllipse(middle, diameter * ratio / 2, diameter * ratio / 2);
        drawer.fillPath(circle, fill);
        drawer.strokePath(circle, QPen(ring, ringWidth * ratio));
        drawer.end();
        // Each new key adds one image, kept for the life of this object.
        found = stamps_.emplace(key, std::move(stamp)).first;
    }
    // The stamp's pixels onto the device's, one to one.
    const QRectF target(std::floor(quarterX / 4) - half, std::floor(quarterY / 4) - half, 2 * half + 1, 2 * half + 1);
    painter.save();
    // With the world transform cleared, the inverse of what remains maps device pixels back to the
    // painter's coordinates, so the image is drawn unscaled.
    painter.setWorldTransform(QTransform());
    const QTransform back = painter.deviceTransform().inverted();
    painter.drawImage(back.mapRect(target), found->second);
    painter.restore();
}

QSizeF CapsuleLabel::size() const {
    // Text width and line height plus a margin on each side.
    return QSizeF(style.width(text) + 2 * marginH, style.lineHeight() + 2 * marginV);
}

QRectF CapsuleLabel::frame(QPointF centre) const {
    const QSizeF extent = size();
    return QRectF(centre.x() - extent.width() / 2, centre.y() - extent.height() / 2, extent.width(),
                  extent.height());
}

void CapsuleLabel::draw(QPainter& painter, QPointF centre) const {
    const QRectF shape = frame(centre);
    const QPainterPath path = capsule(shape);
    painter.fillPath(path, fill);
    // A zero or negative width draws no outline.
    if (outlineWidth > 0) painter.strokePath(path, QPen(outline, outlineWidth));
    painter.setPen(textColor);
    // The text frame is the capsule inset by the margins.
    style.draw(painter, shape.adjusted(marginH, marginV, -marginH, -marginV), text);
}

}  // namespace kelvane::history
