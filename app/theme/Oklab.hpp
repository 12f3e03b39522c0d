#pragma once

#include <QColor>

namespace kelvane {

// Oklab, Björn Ottosson's perceptual colour space: L is the lightness (0
// black, 1 white), a and b the green-red and blue-yellow axes. Oklch is the
// same in polar form: C the chroma (how colourful), h the hue angle in
// degrees. Equal steps in them look like equal steps, so a colour can be made
// darker without its hue drifting, as it does when sRGB is mixed with black.
struct Oklab {
    double L = 0;
    double a = 0;
    double b = 0;
};

struct Oklch {
    double L = 0;
    double C = 0;
    double h = 0;  // 0 <= h < 360; 0 for a grey
};

// Gamma-encoded sRGB components, 0...1 inside the sRGB gamut; a colour
// outside it has components beyond those bounds.
struct Srgb {
    double red = 0;
    double green = 0;
    double blue = 0;

    bool inGamut() const;
};

// The sRGB transfer function: a gamma-encoded component in linear light.
double linearFromEncoded(double component);

Oklab toOklab(const Srgb& color);
Srgb toSrgb(const Oklab& color);
Oklch toOklch(const Oklab& color);
Oklab toOklab(const Oklch& color);

// A QColor's components (opacity left aside) in Oklch.
Oklch oklchOf(const QColor& color);
// The signed turn from hue `from` to hue `to` the short way round, -180...180 degrees.
double hueDifference(double from, double to);

}  // namespace kelvane
