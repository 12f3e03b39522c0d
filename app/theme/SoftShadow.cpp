#include "theme/SoftShadow.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QCache>
#include <QPainter>

#include "theme/CachedShape.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane::SoftShadow {

namespace {

// One horizontal or vertical box-blur pass over an 8-bit alpha plane.
void boxBlur(std::vector<float>& plane, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) return;
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto index = [&](int i) {
            return static_cast<std::size_t>(horizontal ? l * width + i : i * width + l);
        };
        for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = plane[index(i)];
        float sum = 0;
        const auto sample = [&](int i) { return i < 0 || i >= length ? 0.0f : line[static_cast<std::size_t>(i)]; };
        for (int i = -radius; i <= radius; ++i) sum += sample(i);
        for (int i = 0; i < length; ++i) {
            plane[index(i)] = sum * scale;
            sum += sample(i + radius + 1) - sample(i - radius);
        }
    }
}

QCache<QString, QImage>& cache() {
    static QCache<QString, QImage> images(64);
    return images;
}

// The blurred coverage of one shape, 0 to 255 per pixel, shared by its
// shadows of every colour.
struct Coverage {
    int width = 0;
    int height = 0;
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

    // Three box passes each way approximate a Gaussian with sigma blur / 2.
    auto coverage = std::make_unique<Coverage>();
    const int width = coverage->width = mask.width();
    const int height = coverage->height = mask.height();
    std::vector<float>& plane = coverage->plane;
    plane.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[static_cast<std::size_t>(y * width + x)] = mask.constScanLine(y)[x];
    // Three passes of radius r have variance r (r + 1).
    const qreal sigma = std::max<qreal>(0, blur) * devicePixelRatio / 2;
    const int boxRadius = static_cast<int>(std::lround(std::sqrt(sigma * sigma + 0.25) - 0.5));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(plane, width, height, boxRadius, true);
        boxBlur(plane, width, height, boxRadius, false);
    }
    const Coverage* made = coverage.get();
    coverages().insert(key, coverage.release());
    return *made;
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
    for (int y = 0; y < coverage.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < coverage.width; ++x) {
            const float amount = coverage.plane[static_cast<std::size_t>(y * coverage.width + x)] / 255.0f;
            const int alpha = std::clamp(static_cast<int>(std::lround(amount * static_cast<float>(color.alpha()))), 0, 255);
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
        }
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

void paintStretched(QPainter& painter, const QRectF& shapeRect, qreal cornerRadius, qreal blur, const QColor& color,
                    QPointF offset) {
    const qreal m = margin(blur);
    // The corners and the blur stay this far within the shadow's ends.
    const int end = static_cast<int>(std::ceil(2 * m + 2 * cornerRadius));
    const QSizeF shortest(shapeRect.width(), 2 * (end - m) + 1);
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
    painter.drawImage(QRectF(at.x(), at.y(), width, end), shadow, QRectF(0, 0, shadow.width(), endPixels));
    painter.drawImage(QRectF(at.x(), at.y() + end, width, height - 2 * end), shadow,
                      QRectF(0, endPixels, shadow.width(), 1));
    painter.drawImage(QRectF(at.x(), at.y() + height - end, width, end), shadow,
                      QRectF(0, shadow.height() - endPixels, shadow.width(), endPixels));
}

int cachedCount() {
    return cache().count();
}

}  // namespace kelvane::SoftShadow
