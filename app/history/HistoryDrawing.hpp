#pragma once

#include <chrono>
#include <map>

#include <QColor>
#include <QImage>
#include <QSize>
#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QVector>
#include <QRectF>
#include <QString>

#include "history/ThermalHistoryRange.hpp"
#include "history/ThermalProbeSlot.hpp"
#include "text/L10n.hpp"
#include "theme/KelvText.hpp"

class QPainter;

// What the history views share: their date formats, the window they show,
// anchored labels, the time axis and the read-out capsules.
namespace kelvane::history {

// The three date formats, each one formatter for the process, made on first
// use with the current locale and time zone. Seconds since 1970; a time that
// is not finite or far outside the calendar shows as "--".
QString hourMinute(double unixSeconds);  // "HH:mm"
QString dayTime(double unixSeconds);     // "M/d HH:mm"
QString day(double unixSeconds);         // "M/d"

// A temperature as the history views print it, one decimal and a degree
// sign; a reading that is not finite shows as the formatter's no-value.
QString degrees(double celsius);
// Whether a probe slot has a reading to show (a finite average).
bool showsData(const ThermalProbeSlot& slot);

// The start of the window a range shows at `now`: the window ends at the
// next whole minute, as the history's queries do.
double windowStart(ThermalHistoryRange range, std::chrono::system_clock::time_point now);

// Where a label's anchor point lies on it; the point is always its vertical centre.
enum class Anchor { leading, center, trailing };
// The frame of `text` anchored at `at`.
QRectF anchoredFrame(const TextStyle& style, const QString& text, QPointF at, Anchor anchor);
void drawAnchored(QPainter& painter, const TextStyle& style, const QString& text, QPointF at, Anchor anchor,
                  const QColor& color);

// The five time labels under a plot from `left` to `left + width`, centred on
// `y`: four times across the window ("M/d" for seven days, else "HH:mm"), then
// "Now". The first hangs right of its point, the last left of it.
void drawTimeLabels(QPainter& painter, qreal left, qreal width, qreal y, double windowStart,
                    ThermalHistoryRange range, const L10n& l10n, const QColor& color);

// The dashes of a dashed line along `line`, dash and gap in points, the
// pattern running on across its corners, starting with a dash. Drawn as
// separate lines they take the painter's fast path; a translucent dashed
// path is many times slower to fill.
QVector<QLineF> dashSegments(const QPolygonF& line, qreal dash, qreal gap);

// Lines in one translucent colour drawn at the cost of opaque ones: they go
// opaque into a layer, which is laid over the painter once at the colour's
// opacity. The painter blends the rows of every translucent line through a
// thread pool, one round trip per line, which makes a steep line chart cost
// tens of milliseconds; opaque lines and one image blend do not. Lines that
// cross blend once, as one path would.
class LineLayer {
public:
    // `buffer` is the caller's, kept between paints so no paint allocates it.
    LineLayer(QImage& buffer, QPainter& painter, QSize viewSize);
    void drawLines(const QVector<QLineF>& lines, const QColor& color, qreal width);

private:
    QImage& buffer_;
    QPainter& painter_;
    qreal ratio_ = 1;
};

// Many dots of a few kinds: a circle filled and ringed, drawn once per kind
// and quarter-pixel position, then copied pixel for pixel. Filling and
// stroking each of a chart's 84 circles cost it more than all else it draws.
class DotStamp {
public:
    // A circle of `diameter` filled with `fill`, its edge stroked `ringWidth` wide in `ring`.
    void draw(QPainter& painter, QPointF centre, qreal diameter, const QColor& fill, const QColor& ring,
              qreal ringWidth);

private:
    struct Key {
        QRgb fill, ring;
        qreal diameter, ringWidth, ratio;
        int phaseX, phaseY;  // quarter pixels
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, QImage> stamps_;
};

// A one-line read-out on a capsule: the text with its margins, the fill, and
// an outline centred on the capsule's edge (none when `outlineWidth` is 0).
struct CapsuleLabel {
    QString text;
    TextStyle style;
    QColor textColor;
    qreal marginH = 8;
    qreal marginV = 3;
    QColor fill;
    QColor outline;
    qreal outlineWidth = 0;

    QSizeF size() const;
    QRectF frame(QPointF centre) const;
    void draw(QPainter& painter, QPointF centre) const;
};

}  // namespace kelvane::history
