#include "theme/HexColorCodec.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "theme/ColorScheme.hpp"
#include "theme/KelvTheme.hpp"

namespace kelvane::HexColorCodec {

namespace {

std::optional<unsigned> hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return std::nullopt;
}

// An unsigned hexadecimal number as the standard integer parser reads it: an
// optional "+" sign, or a "-" sign allowed only before a zero value.
std::optional<unsigned> parseUnsignedHex(const QString& text) {
    qsizetype start = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        start = 1;
    }
    if (start == text.size()) return std::nullopt;
    unsigned value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const std::optional<unsigned> digit = hexDigit(text[i]);
        if (!digit) return std::nullopt;
        value = value * 16 + *digit;
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

int component(double value) {
    if (!(value > 0)) return 0;  // also a component that is not a number
    return static_cast<int>(std::round(std::min(value, 1.0) * 255));
}

}  // namespace

QColor color(const QString& text) {
    QString body = text.trimmed();
    if (body.startsWith(u'#')) body.remove(0, 1);
    if (body.size() != 6) return roseAccent();
    const std::optional<unsigned> value = parseUnsignedHex(body);
    if (!value) return roseAccent();
    return srgb(((*value >> 16) & 255) / 255.0, ((*value >> 8) & 255) / 255.0, (*value & 255) / 255.0);
}

QString hex(const QColor& color) {
    QColor rgb = color.isValid() ? color : roseAccent();
    // Extended sRGB keeps components outside 0...1; other specs convert to plain RGB.
    if (rgb.spec() != QColor::Rgb && rgb.spec() != QColor::ExtendedRgb) rgb = rgb.toRgb();
    return QString::asprintf("#%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()));
}

}  // namespace kelvane::HexColorCodec
