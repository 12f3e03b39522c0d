/*
 * Measures rendered pictures for tests. It composites colours to predict expected values, reports
 * per-pixel checks through gtest, and counts, runs, heights and centres of pixels that match or
 * differ from a colour. The area scans clip their rectangle to the image first, so an area partly
 * or wholly outside contributes nothing for the part outside. Colour matching compares red, green
 * and blue only; largestDifference also compares alpha.
 */
#include "support/Pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane::test {

namespace {

// Each channel must be within tolerance, and the bound is inclusive. Alpha is ignored.
bool near(const QColor& pixel, const QColor& color, int tolerance) {
    return std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
           std::abs(pixel.blue() - color.blue()) <= tolerance;
}

}  // namespace

// a is top's effective opacity, and each channel mixes t*a + b*(1-a) in 0..1, then rounds to
// 0..255. For example, black at alpha 0.5 over white gives (0*0.5 + 1*0.5)*255 = 127.5, which
// rounds to 128 per channel. The result is opaque, and bottom's own alpha is not used.
QColor over(const QColor& top, const QColor& bottom, double coverage) {
    const double a = top.alphaF() * coverage;
    const auto mix = [a](double t, double b) { return static_cast<int>(std::lround((t * a + b * (1 - a)) * 255)); };
    return QColor(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()), mix(top.blueF(), bottom.blueF()));
}

// Three separate expectations, so each failing channel is reported on its own with the
// coordinates.
void expectPixel(const QImage& image, QPoint at, const QColor& expected, int tolerance) {
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "at " << at.x() << "," << at.y();
}

int countPixels(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int count = 0;
    // An area entirely off the image intersects to an empty rectangle, the loops do not run, and
    // the count is 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance)) ++count;
    return count;
}

// The run resets on every non-matching pixel and at each new row, so runs never join across rows.
// A row matching as yes, yes, no, yes, yes, yes gives 3.
int longestRun(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int longest = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int run = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            run = near(image.pixelColor(x, y), color, tolerance) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// Unlike near, the channel differences are summed and compared with a strict greater-than. With
// threshold 40, a pixel off by (20, 20, 0) sums to 40 and is not counted. Rows are clamped to the
// image, but x is not.
int inkHeight(const QImage& image, int x, int top, int bottom, const QColor& background, int threshold) {
    int height = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
        const QColor pixel = image.pixelColor(x, y);
        const int difference = std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                               std::abs(pixel.blue() - background.blue());
        if (difference > threshold) ++height;
    }
    return height;
}

double inkMiddle(const QImage& image, const QRect& area) {
    const QRect inside = area.intersected(image.rect());
    const auto difference = [](const QColor& a, const QColor& b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    std::vector<int> rows;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int strongest = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, difference(image.pixelColor(x, y), image.pixelColor(x, inside.top())));
        rows.push_back(strongest);
    }
    // The ink's strength is the strongest row. An empty area gives 0 and so NaN.
    const int ink = rows.empty() ? 0 : *std::max_element(rows.begin(), rows.end());
    // Fainter rows are the smoothing's noise, not ink.
    const auto inked = [&](int strength) { return strength > ink * 0.06; };
    const auto first = std::find_if(rows.begin(), rows.end(), inked);
    if (ink == 0 || first == rows.end()) return std::nan("");
    const auto last = std::find_if(rows.rbegin(), rows.rend(), inked);
    // The top edge sits inside the first inked row by that row's share of the ink. Area top 10,
    // first inked row at index 3 with strength 100 of ink 200: top = 10 + 3 + 1 - 0.5 = 13.5.
    const double top = inside.top() + (first - rows.begin()) + 1.0 - static_cast<double>(*first) / ink;
    // rend() - last - 1 is the last inked row's index, and the bottom adds that row's share. Index
    // 7 at full strength: 10 + 7 + 1 = 18, and the middle is (13.5 + 18) / 2 = 15.75.
    const double bottom = inside.top() + (rows.rend() - last - 1) + static_cast<double>(*last) / ink;
    return (top + bottom) / 2;
}

// Walks a's size and reads b at the same points, comparing alpha as well as colour.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            largest = std::max({largest, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return largest;
}

// Pixels where either reference is not fully opaque are skipped. Elsewhere each of red, green and
// blue must lie within [min - tolerance, max + tolerance]. The first pixel outside ends the check,
// and middle's alpha is not compared.
bool between(const QImage& middle, const QImage& from, const QImage& to, int tolerance) {
    for (int y = 0; y < middle.height(); ++y)
        for (int x = 0; x < middle.width(); ++x) {
            const QColor m = middle.pixelColor(x, y), a = from.pixelColor(x, y), b = to.pixelColor(x, y);
            if (a.alpha() < 255 || b.alpha() < 255) continue;
            const auto inRange = [tolerance](int value, int one, int other) {
                return value >= std::min(one, other) - tolerance && value <= std::max(one, other) + tolerance;
            };
            if (!inRange(m.red(), a.red(), b.red()) || !inRange(m.green(), a.green(), b.green()) ||
                !inRange(m.blue(), a.blue(), b.blue()))
                return false;
        }
    return true;
}

}  // namespace kelvane::test
