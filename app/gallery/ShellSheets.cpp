// Gallery sheets of the application shell: the menu-bar label in each style,
// calm and in an emergency, on a light and a dark bar, as drawn at the bar's
// height and as a tray's square icon slot shows it.
#include <QIcon>
#include <QPainter>

#include "gallery/Gallery.hpp"
#include "shell/MenuBarStatusLabel.hpp"
#include "state/MenuBarLabelState.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvFont.hpp"

using namespace kelvane;

namespace {

// One row: a style and the text AppState makes for it from 63.5 °C and two
// fans at 2350 and 2450 RPM, or from no reading and no fan.
struct LabelCase {
    QString name;
    QString text;
};

struct Bar {
    QString name;
    QColor background;
    ColorScheme scheme;
};

constexpr qreal kSlot = 22;

KELVANE_GALLERY_SHEET("shell-label") {
    const std::vector<LabelCase> cases = {
        {QStringLiteral("Icon Only"), QString()},
        {QStringLiteral("Icon + Temp"), QStringLiteral("64°")},
        {QStringLiteral("Icon + Temp, no reading"), QString()},
        {QStringLiteral("Icon + Temp + RPM"), QStringLiteral("64° · 2.4k")},
        {QStringLiteral("Icon + Temp + RPM, no reading"), QStringLiteral("--° · 0.0k")},
    };
    const std::vector<Bar> bars = {
        {QStringLiteral("light bar"), srgb(0.93, 0.93, 0.93), ColorScheme::light},
        {QStringLiteral("dark bar"), srgb(0.12, 0.12, 0.13), ColorScheme::dark},
    };
    constexpr int kRowHeight = 34;
    constexpr int kBlockHeight = 40 + kRowHeight * 5;
    QImage image = gallery.canvas(640, 20 + kBlockHeight * static_cast<int>(bars.size()));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    for (std::size_t b = 0; b < bars.size(); ++b) {
        const Bar& bar = bars[b];
        const qreal top = 10 + kBlockHeight * static_cast<qreal>(b);
        painter.fillRect(QRectF(10, top, 620, kBlockHeight - 10), bar.background);
        const QColor foreground = primaryColor(bar.scheme);
        painter.setPen(secondaryColor(bar.scheme));
        const qreal headerY = top + 8;
        KelvFont::drawText(painter, QRectF(20, headerY, 180, 16), Qt::AlignLeft, bar.name, 11, QFont::DemiBold);
        KelvFont::drawText(painter, QRectF(230, headerY, 120, 16), Qt::AlignLeft, QStringLiteral("calm"), 10);
        KelvFont::drawText(painter, QRectF(360, headerY, 120, 16), Qt::AlignLeft, QStringLiteral("emergency"), 10);
        KelvFont::drawText(painter, QRectF(490, headerY, 140, 16), Qt::AlignLeft, QStringLiteral("22 pt tray slot"), 10);

        for (std::size_t row = 0; row < cases.size(); ++row) {
            const LabelCase& c = cases[row];
            const qreal y = top + 32 + kRowHeight * static_cast<qreal>(row);
            painter.setPen(secondaryColor(bar.scheme));
            KelvFont::drawText(painter, QRectF(20, y, 200, kSlot), Qt::AlignLeft | Qt::AlignVCenter, c.name, 10);
            for (bool emergency : {false, true}) {
                MenuBarLabelState status;
                status.setText(c.text);
                status.setIsEmergency(emergency);
                MenuBarStatusLabel label(status);
                label.setForegroundColor(foreground);
                const qreal x = emergency ? 360 : 230;
                label.paintLabel(painter, QRectF(x, y, label.contentWidth(), MenuBarStatusLabel::kBarHeight));
                // What a tray with square slots shows: the same image scaled to fit.
                const qreal slotX = emergency ? 530 : 490;
                QIcon(label.renderPixmap(MenuBarStatusLabel::kBarHeight, gallery.ratio()))
                    .paint(&painter, QRectF(slotX, y, kSlot, kSlot).toRect());
            }
        }
    }
    painter.end();
    gallery.save(image, QStringLiteral("shell-label"));
}

}  // namespace
