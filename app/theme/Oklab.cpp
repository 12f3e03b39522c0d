/*
 * Converts colours between gamma-encoded sRGB, Oklab and Oklch. toOklab linearises sRGB, applies a
 * first matrix, takes cube roots and mixes the result into L, a and b; toSrgb runs the inverse
 * steps in reverse order. The polar form comes from the hypot and atan2 of a and b, with the hue
 * folded into 0 to 360 degrees. Both transfer functions mirror negative inputs, so out-of-gamut
 * results survive a round trip.
 */
#include "theme/Oklab.hpp"

#include <cmath>
#include <numbers>

namespace kelvane {

// Extended to negative values by symmetry so that colours outside the gamut
// convert both ways.
double linearFromEncoded(double c) {
    const double magnitude = std::abs(c);
    // The curve is a straight line below 0.04045. Example: 0.5 gives ((0.5 + 0.055) / 1.055)^2.4 ≈
    // 0.214.
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, c);
}

namespace {

double encodedFromLinear(double c) {
    const double magnitude = std::abs(c);
    const double encoded =
        magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, c);
}

constexpr double kDegreesPerRadian = 180 / std::numbers::pi;

}  // namespace

bool Srgb::inGamut() const {
    // The published matrices are not exact inverses to the last digit: a
    // colour on the gamut's edge comes back a hair outside.
    constexpr double slack = 1e-5;
    const auto inside = [](double c) { return c >= -slack && c <= 1 + slack; };
    return inside(red) && inside(green) && inside(blue);
}

// The matrices are Ottosson's, for linear sRGB in and out.
Oklab toOklab(const Srgb& color) {
    const double r = linearFromEncoded(color.red);
    const double g = linearFromEncoded(color.green);
    const double b = linearFromEncoded(color.blue);
    // cbrt, unlike pow with 1/3, also takes the negative sums that out-of-gamut inputs produce.
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

Srgb toSrgb(const Oklab& color) {
    // Cubing undoes toOklab's cube roots before the inverse matrix.
    const double l = std::pow(color.L + 0.3963377774 * color.a + 0.2158037573 * color.b, 3);
    const double m = std::pow(color.L - 0.1055613458 * color.a - 0.0638541728 * color.b, 3);
    const double s = std::pow(color.L - 0.0894841775 * color.a - 1.2914855480 * color.b, 3);
    return {encodedFromLinear(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
            encodedFromLinear(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
            encodedFromLinear(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

Oklch toOklch(const Oklab& color) {
    const double chroma = std::hypot(color.a, color.b);
    double hue = std::atan2(color.b, color.a) * kDegreesPerRadian;
    // atan2 returns -180 to 180 degrees, so negative angles are moved up into 0 to 360.
    if (hue < 0) hue += 360;
    // A grey has a = b = 0, and atan2 then gives 0. The 360 check catches a tiny negative angle
    // that rounds to 360 once 360 is added.
    return {color.L, chroma, hue >= 360 ? 0 : hue};
}

Oklab toOklab(const Oklch& color) {
    const double angle = color.h / kDegreesPerRadian;
    return {color.L, color.C * std::cos(angle), color.C * std::sin(angle)};
}

Oklch oklchOf(const QColor& color) {
    // toRgb converts other colour specs first, so redF and the others are sRGB components; alpha
    // is left out.
    const QColor rgb = color.toRgb();
    return toOklch(toOklab(Srgb{rgb.redF(), rgb.greenF(), rgb.blueF()}));
}

double hueDifference(double from, double to) {
    // fmod keeps the sign of to - from, so the turn is folded into -180 to 180. Example: from 350
    // to 10, -340 becomes 20.
    double turn = std::fmod(to - from, 360.0);
    if (turn > 180) turn -= 360;
    if (turn <= -180) turn += 360;
    return turn;
}

}  // namespace kelvane
