#include "theme/SoftShadow.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <QCache>
#include <QPainter>

#include "theme/CachedShape.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane::SoftShadow {

namespace {

// One horizontal or vertical box-blur pass over an 8-bit alpha plane: each
// value the mean of the 2 radius + 1 around it along the line (nothing
// beyond the ends), by a running sum. Every line takes the same additions in
// the same order however the pass walks the plane, so the vertical pass runs
// along rows, all columns at once.
void boxBlur(std::vector<float>& plane, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) return;
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    const auto w = static_cast<std::size_t>(width);
    if (horizontal) {
        // The line with `radius` zeros before it and radius + 1 after.
        std::vector<float> line(w + 2 * static_cast<std::size_t>(radius) + 1, 0.0f);
        const std::size_t bytes = w * sizeof(float);
        for (int y = 0; y < height; ++y) {
            float* row = plane.data() + static_cast<std::size_t>(y) * w;
            // A row like the one before it (the margins, a shape's straight
            // middle) blurs to the same values.
            if (y > 0 && std::memcmp(row, line.data() + radius, bytes) == 0) {
                std::memcpy(row, row - w, bytes);
                continue;
            }
            std::copy(row, row + w, line.begin() + radius);
            const float* sample = line.data() + radius;
            float sum = 0;
            for (int i = -radius; i <= radius; ++i) sum += sample[i];
            for (int i = 0; i < width; ++i) {
                row[i] = sum * scale;
                sum += sample[i + radius + 1] - sample[i - radius];
            }
        }
        return;
    }
    const std::vector<float> source = plane;
    const std::vector<float> zeros(w, 0.0f);
    const auto sourceRow = [&](int y) {
        return y < 0 || y >= height ? zeros.data() : source.data() + static_cast<std::size_t>(y) * w;
    };
    std::vector<float> sums(w, 0.0f);
    for (int i = -radius; i <= radius; ++i) {
        const float* in = sourceRow(i);
        for (std::size_t x = 0; x < w; ++x) sums[x] += in[x];
    }
    for (int y = 0; y < height; ++y) {
        float* out = plane.data() + static_cast<std::size_t>(y) * w;
        const float* entering = sourceRow(y + radius + 1);
        const float* leaving = sourceRow(y - radius);
        for (std::size_t x = 0; x < w; ++x) {
            out[x] = sums[x] * scale;
            sums[x] += entering[x] - leaving[x];
        }
    }
}

QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> images(64);
    return images;
}

// A shape's straight middle: a run of equal lines across the mask (rows, or
// columns). Each box pass keeps the lines of such a run equal, bar its
// radius at either end (the running sum adds and takes away the same value
// there), so the blur of the whole is the blur of the mask with the run cut
// to a few lines, and one line of the cut run's middle repeated `extra` more
// times: the same values, for the cost of the ends alone.
struct Stretch {
    int split = 0;  // the repeated line, in the cut mask
    int extra = 0;
    int cutFrom = 0;  // the lines left out of the mask, from here
};

// The longest run of equal lines among `count`, cut to `kept` lines.
Stretch stretchOf(const std::vector<bool>& sameAsPrevious, int count, int kept) {
    int bestStart = 0, bestLength = 1, start = 0;
    for (int i = 1; i <= count; ++i) {
        if (i < count && sameAsPrevious[static_cast<std::size_t>(i)]) continue;
        if (i - start > bestLength) {
            bestStart = start;
            bestLength = i - start;
        }
        start = i;
    }
    if (bestLength <= kept) return {};
    return {bestStart + kept / 2, bestLength - kept, bestStart + kept};
}

// The blurred coverage of one shape, 0 to 255 per pixel, shared by its
// shadows of every colour: the plane of the mask with its straight middles
// cut (coreWidth by coreHeight), and how to stretch it back to the whole
// width by height.
struct Coverage {
    int width = 0;
    int height = 0;
    int coreWidth = 0;
    int coreHeight = 0;
    Stretch across;
    Stretch down;
    std::vector<float> plane;
};

QCache<QString, Coverage>& coverages() {
    static QCache<QString, Coverage> planes(16);
    return planes;
}

const Coverage& blurredCoverage(QSizeF size, qreal cornerRadius, qreal blur, qreal devicePixelRatio) {
    const QString key = QStringLiteral("%1x%2 r%3 b%4 d%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(devicePixelRatio);
    if (const Coverage* cached = coverages().object(key)) return *cached;

    const qreal m = margin(blur);
    const QSize pixels = ((size + QSizeF(2 * m, 2 * m)) * devicePixelRatio).toSize();
    QImage mask(pixels.expandedTo(QSize(1, 1)), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(devicePixelRatio, devicePixelRatio);
        p.fillPath(continuousRoundedRect(QRectF(QPointF(m, m), size), cornerRadius), Qt::black);
    }

    // Three passes of radius r have variance r (r + 1): three box passes
    // each way approximate a Gaussian with sigma blur / 2.
    const qreal sigma = std::max<qreal>(0, blur) * devicePixelRatio / 2;
    const int boxRadius = static_cast<int>(std::lround(std::sqrt(sigma * sigma + 0.25) - 0.5));

    auto coverage = std::make_unique<Coverage>();
    const int width = coverage->width = mask.width();
    const int height = coverage->height = mask.height();
    // Three passes take 3 radii off each end of a run; one line more stays equal.
    const int kept = 6 * boxRadius + 2;
    std::vector<bool> rowSame(static_cast<std::size_t>(height), false);
    std::vector<bool> columnSame(static_cast<std::size_t>(width), true);
    columnSame[0] = false;
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        const bool same = y > 0 && std::memcmp(row, mask.constScanLine(y - 1), static_cast<std::size_t>(width)) == 0;
        rowSame[static_cast<std::size_t>(y)] = same;
        // A row like the one before tells nothing new about the columns.
        if (same) continue;
        for (int x = 1; x < width; ++x)
            if (row[x] != row[x - 1]) columnSame[static_cast<std::size_t>(x)] = false;
    }
    coverage->down = stretchOf(rowSame, height, kept);
    coverage->across = stretchOf(columnSame, width, kept);
    const int coreWidth = coverage->coreWidth = width - coverage->across.extra;
    const int coreHeight = coverage->coreHeight = height - coverage->down.extra;

    std::vector<float>& plane = coverage->plane;
    plane.resize(static_cast<std::size_t>(coreWidth) * static_cast<std::size_t>(coreHeight));
    const Stretch& across = coverage->across;
    const Stretch& down = coverage->down;
    for (int y = 0; y < coreHeight; ++y) {
        const uchar* row = mask.constScanLine(y < down.cutFrom || down.extra == 0 ? y : y + down.extra);
        float* out = plane.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(coreWidth);
        if (across.extra == 0) {
            std::copy(row, row + width, out);
        } else {
            std::copy(row, row + across.cutFrom, out);
            std::copy(row + across.cutFrom + across.extra, row + width, out + across.cutFrom);
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(plane, coreWidth, coreHeight, boxRadius, true);
        boxBlur(plane, coreWidth, coreHeight, boxRadius, false);
    }
    const Coverage* made = coverage.get();
    coverages().insert(key, coverage.release());
    return *made;
}

// A value rounded half away from zero, as lround does, held within 0...255.
int roundedAlpha(float value) {
    if (!(value > 0)) return 0;
    if (value >= 255) return 255;
    const int whole = static_cast<int>(value);
    return value - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

// Row `row` of `shadow` repeated down a strip, made once per shadow image.
QImage middleStrip(const QImage& shadow, int row) {
    // Tall enough that a panel's middle takes a few strips.
    constexpr int kRows = 128;
    static QCache<QString, QImage> strips(8);
    const QString key = QStringLiteral("%1 y%2").arg(shadow.cacheKey()).arg(row);
    if (const QImage* cached = strips.object(key)) return *cached;
    auto strip = std::make_unique<QImage>(shadow.width(), kRows, shadow.format());
    strip->setDevicePixelRatio(shadow.devicePixelRatio());
    const uchar* source = shadow.constScanLine(std::clamp(row, 0, shadow.height() - 1));
    for (int y = 0; y < kRows; ++y) std::memcpy(strip->scanLine(y), source, static_cast<std::size_t>(shadow.bytesPerLine()));
    const QImage made = *strip;
    strips.insert(key, strip.release());
    return made;
}

}  // namespace

qreal margin(qreal blur) {
    return std::ceil(std::max<qreal>(0, blur) * 2);
}

QImage image(QSizeF size, qreal cornerRadius, qreal blur, const QColor& color, qreal devicePixelRatio) {
    const QString key = QStringLiteral("%1x%2 r%3 b%4 c%5 d%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(blur)
                            .arg(color.rgba(), 8, 16)
                            .arg(devicePixelRatio);
    if (QImage* cached = cache().object(key)) return *cached;

    // Blurred once per shape; each colour only tints it.
    const Coverage& coverage = blurredCoverage(size, cornerRadius, blur, devicePixelRatio);
    QImage shadow(coverage.width, coverage.height, QImage::Format_ARGB32_Premultiplied);
    // The colour at each of the 256 alphas.
    QRgb tinted[256];
    for (int alpha = 0; alpha < 256; ++alpha)
        tinted[alpha] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
    const auto colorAlpha = static_cast<float>(color.alpha());
    const auto coreWidth = static_cast<std::size_t>(coverage.coreWidth);
    const Stretch& across = coverage.across;
    const Stretch& down = coverage.down;
    std::vector<QRgb> line(coreWidth);
    int y = 0;
    for (int coreY = 0; coreY < coverage.coreHeight; ++coreY) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        const float* amounts = coverage.plane.data() + static_cast<std::size_t>(coreY) * coreWidth;
        if (coreY > 0 && std::memcmp(amounts, amounts - coreWidth, coreWidth * sizeof(float)) == 0) {
            std::memcpy(row, shadow.constScanLine(y - 1), static_cast<std::size_t>(shadow.bytesPerLine()));
        } else {
            for (std::size_t x = 0; x < coreWidth; ++x) line[x] = tinted[roundedAlpha(amounts[x] / 255.0f * colorAlpha)];
            // The cut columns back in: the split one repeated.
            const auto split = static_cast<std::size_t>(across.split);
            if (across.extra == 0) {
                std::copy(line.begin(), line.end(), row);
            } else {
                std::copy(line.begin(), line.begin() + across.split + 1, row);
                std::fill(row + split + 1, row + split + 1 + across.extra, line[split]);
                std::copy(line.begin() + across.split + 1, line.end(), row + split + 1 + across.extra);
            }
        }
        ++y;
        // The cut rows back in.
        if (coreY == down.split)
            for (int extra = 0; extra < down.extra; ++extra, ++y)
                std::memcpy(shadow.scanLine(y), shadow.constScanLine(y - 1), static_cast<std::size_t>(shadow.bytesPerLine()));
    }
    shadow.setDevicePixelRatio(devicePixelRatio);
    cache().insert(key, new QImage(shadow));
    return shadow;
}

void paint(QPainter& painter, const QRectF& shapeRect, qreal cornerRadius, qreal blur, const QColor& color,
           QPointF offset) {
    const qreal dpr = paintingRatio(painter);
    const QImage shadow = image(shapeRect.size(), cornerRadius, blur, color, dpr);
    const qreal m = margin(blur);
    painter.drawImage(shapeRect.topLeft() + offset - QPointF(m, m), shadow);
}

namespace {

// Lays `source` (a part of `shadow`) down on `target`, except within
// `hidden`, which an opaque shape painted afterwards covers: its pixels there
// would never show. The cuts fall on whole source pixels, so every pixel laid
// down is the one the whole piece gives.
void drawUncovered(QPainter& painter, const QRectF& target, const QImage& shadow, const QRectF& source,
                   const QRectF& hidden, qreal ratio) {
    const auto cut = [ratio](qreal at, qreal from, qreal pixels, bool up) {
        const qreal exact = std::clamp<qreal>((at - from) * ratio, 0, pixels);
        return up ? std::ceil(exact) : std::floor(exact);
    };
    const qreal top = cut(hidden.top(), target.top(), source.height(), true);
    const qreal bottom = cut(hidden.bottom(), target.top(), source.height(), false);
    const qreal left = cut(hidden.left(), target.left(), source.width(), true);
    const qreal right = cut(hidden.right(), target.left(), source.width(), false);
    if (hidden.isEmpty() || top >= bottom || left >= right) {
        painter.drawImage(target, shadow, source);
        return;
    }
    const auto draw = [&](qreal x, qreal y, qreal width, qreal height) {
        if (width <= 0 || height <= 0) return;
        painter.drawImage(QRectF(target.left() + x / ratio, target.top() + y / ratio, width / ratio, height / ratio),
                          shadow, QRectF(source.left() + x, source.top() + y, width, height));
    };
    draw(0, 0, source.width(), top);
    draw(0, top, left, bottom - top);
    draw(right, top, source.width() - right, bottom - top);
    draw(0, bottom, source.width(), source.height() - bottom);
}

// The corners and the blur stay this far within a stretched shadow's ends.
int stretchedEnd(qreal cornerRadius, qreal blur) {
    return static_cast<int>(std::ceil(2 * margin(blur) + 2 * cornerRadius));
}

// The shortest shape a stretched shadow is drawn from.
QSizeF shortestShape(qreal width, qreal cornerRadius, qreal blur) {
    return {width, 2 * (stretchedEnd(cornerRadius, blur) - margin(blur)) + 1};
}

}  // namespace

void prepareStretched(qreal width, qreal cornerRadius, qreal blur, const QColor& color, qreal devicePixelRatio) {
    const QImage shadow = image(shortestShape(width, cornerRadius, blur), cornerRadius, blur, color, devicePixelRatio);
    middleStrip(shadow, static_cast<int>(stretchedEnd(cornerRadius, blur) * devicePixelRatio));
}

void paintStretched(QPainter& painter, const QRectF& shapeRect, qreal cornerRadius, qreal blur, const QColor& color,
                    QPointF offset, const QRectF& covered) {
    const qreal m = margin(blur);
    const int end = stretchedEnd(cornerRadius, blur);
    const QSizeF shortest = shortestShape(shapeRect.width(), cornerRadius, blur);
    if (shapeRect.height() < shortest.height()) {
        paint(painter, shapeRect, cornerRadius, blur, color, offset);
        return;
    }
    const qreal ratio = paintingRatio(painter);
    const QImage shadow = image(shortest, cornerRadius, blur, color, ratio);
    const QPointF at = shapeRect.topLeft() + offset - QPointF(m, m);
    const qreal width = shadow.width() / ratio;
    const qreal height = shapeRect.height() + 2 * m;
    const qreal endPixels = end * ratio;
    // Pieces cut at whole pixels land where the whole would only at a whole
    // ratio, on a painter that merely moves things.
    const bool cuttable = ratio == std::floor(ratio) && painter.worldTransform().type() <= QTransform::TxTranslate;
    const QRectF hidden = cuttable ? covered : QRectF();
    drawUncovered(painter, QRectF(at.x(), at.y(), width, end), shadow, QRectF(0, 0, shadow.width(), endPixels), hidden,
                  ratio);
    // The middle row laid down unscaled from a strip of copies of it: Qt
    // blends a row stretched over many far more slowly, to the same pixels.
    const QImage strip = middleStrip(shadow, static_cast<int>(endPixels));
    const qreal stripHeight = strip.height() / ratio;
    const qreal middleEnd = at.y() + height - end;
    for (qreal y = at.y() + end; y < middleEnd; y += stripHeight) {
        const qreal rows = std::min(stripHeight, middleEnd - y);
        drawUncovered(painter, QRectF(at.x(), y, width, rows), strip, QRectF(0, 0, strip.width(), rows * ratio), hidden,
                      ratio);
    }
    drawUncovered(painter, QRectF(at.x(), at.y() + height - end, width, end), shadow,
                  QRectF(0, shadow.height() - endPixels, shadow.width(), endPixels), hidden, ratio);
}

int cachedCount() {
    return cache().count();
}

}  // namespace kelvane::SoftShadow
