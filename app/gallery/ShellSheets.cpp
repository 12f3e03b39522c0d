// Gallery sheets of the application shell: the menu-bar label in each
// display mode, calm and in an emergency, on a light and a dark bar, as a
// menu bar draws it and as a tray's square slot shows it at 16, 22, 24 and
// 32 points (and the 22-pixel slot magnified, pixel by pixel), with the
// tooltip that carries the full text; also with nothing read, the SMC out of
// reach (the symbol faded, the tooltip saying why); one sheet per language.
#include <QPainter>

#include "gallery/Gallery.hpp"
#include "shell/MenuBarStatusLabel.hpp"
#include "shell/TraySlotLabel.hpp"
#include "state/MenuBarLabelState.hpp"
#include "state/StateMessages.hpp"
#include "text/L10n.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvText.hpp"
#include "theme/MenuBarStyle.hpp"

using namespace kelvane;

namespace {

// One row: a display mode and the text AppState makes for it from 63.5 °C
// and two fans at 2350 and 2450 RPM, from no reading and no fan, from a
// hot machine, or with the SMC out of reach.
struct LabelCase {
    MenuBarStyle style;
    QString note;
    QString text;
    bool emergency = false;
    bool smcOutOfReach = false;
};

struct Bar {
    QString name;
    QColor background;
    ColorScheme scheme;
};

constexpr int kSlots[] = {16, 22, 24, 32};
const TextStyle kTooltipStyle{11, QFont::Normal};
constexpr int kMagnify = 4;
constexpr int kMagnifiedSlot = 22;

KELVANE_GALLERY_SHEET("shell-label") {
    const std::vector<LabelCase> cases = {
        {MenuBarStyle::iconOnly, QString(), QString()},
        {MenuBarStyle::iconOnly, QStringLiteral("failsafe"), QString(), true},
        {MenuBarStyle::iconAndTemp, QString(), QStringLiteral("64°")},
        {MenuBarStyle::iconAndTemp, QStringLiteral("101 °C, failsafe"), QStringLiteral("101°"), true},
        {MenuBarStyle::iconAndTemp, QStringLiteral("no reading"), QString()},
        {MenuBarStyle::iconTempAndRPM, QString(), QStringLiteral("64° · 2.4k")},
        {MenuBarStyle::iconTempAndRPM, QStringLiteral("101 °C, failsafe"), QStringLiteral("101° · 6.2k"), true},
        {MenuBarStyle::iconTempAndRPM, QStringLiteral("a Mac without fans"), QStringLiteral("64°")},
        {MenuBarStyle::iconOnly, QStringLiteral("SMC out of reach"), QString(), false, true},
        {MenuBarStyle::iconAndTemp, QStringLiteral("SMC out of reach"), QStringLiteral("--°"), false, true},
        {MenuBarStyle::iconTempAndRPM, QStringLiteral("SMC out of reach"), QStringLiteral("--° · --k"), false, true},
    };
    const std::vector<Bar> bars = {
        {QStringLiteral("light"), srgb(0.93, 0.93, 0.93), ColorScheme::light},
        {QStringLiteral("dark"), srgb(0.12, 0.12, 0.13), ColorScheme::dark},
    };
    constexpr int kRowHeight = kMagnifiedSlot * kMagnify + 12;
    constexpr int kHeader = 56;
    constexpr qreal kNameWidth = 170;
    constexpr qreal kBarWidth = 120;
    constexpr qreal kSlotColumn = 44;
    constexpr qreal kBlockWidth = kBarWidth + kSlotColumn * 4 + kMagnifiedSlot * kMagnify + 24;
    constexpr qreal kTooltipWidth = 250;
    const int width = static_cast<int>(20 + kNameWidth + kBlockWidth * bars.size() + kTooltipWidth);
    const int height = kHeader + kRowHeight * static_cast<int>(cases.size()) + 10;

    for (const AppLanguage language : gallery::languages()) {
        const L10n l10n(language);
        QImage image = gallery.canvas(width, height);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::black);
        KelvFont::drawText(painter, QRectF(20, 8, 400, 18), Qt::AlignLeft,
                           l10n.t(QStringLiteral("菜单栏显示"), QStringLiteral("Menu Bar Display")), 13, QFont::DemiBold);
        for (std::size_t b = 0; b < bars.size(); ++b) {
            const qreal left = 20 + kNameWidth + kBlockWidth * static_cast<qreal>(b);
            painter.fillRect(QRectF(left, kHeader - 4, kBlockWidth - 10, kRowHeight * cases.size()),
                             bars[b].background);
            painter.setPen(Qt::black);
            KelvFont::drawText(painter, QRectF(left, 30, kBarWidth, 16), Qt::AlignLeft,
                               bars[b].name + QStringLiteral(" bar"), 10, QFont::DemiBold);
            for (std::size_t i = 0; i < std::size(kSlots); ++i)
                KelvFont::drawText(painter, QRectF(left + kBarWidth + kSlotColumn * i, 30, kSlotColumn, 16),
                                   Qt::AlignLeft, QString::number(kSlots[i]) + QStringLiteral(" pt"), 10);
            KelvFont::drawText(painter, QRectF(left + kBarWidth + kSlotColumn * 4, 30, 120, 16), Qt::AlignLeft,
                               QStringLiteral("22 px, x4"), 10);
        }
        const qreal tooltipLeft = 20 + kNameWidth + kBlockWidth * bars.size();
        KelvFont::drawText(painter, QRectF(tooltipLeft, 30, kTooltipWidth, 16), Qt::AlignLeft,
                           QStringLiteral("tooltip"), 10, QFont::DemiBold);

        for (std::size_t row = 0; row < cases.size(); ++row) {
            const LabelCase& c = cases[row];
            const qreal top = kHeader + kRowHeight * static_cast<qreal>(row);
            painter.setPen(Qt::black);
            KelvFont::drawText(painter, QRectF(20, top, kNameWidth - 10, 18), Qt::AlignLeft, c.style.title(l10n), 11,
                               QFont::Medium);
            painter.setPen(QColor(90, 90, 90));
            KelvFont::drawText(painter, QRectF(20, top + 18, kNameWidth - 10, 16), Qt::AlignLeft, c.note, 10);
            MenuBarLabelState status;
            status.setText(c.text);
            status.setIsEmergency(c.emergency);
            if (c.smcOutOfReach) status.setMissingReason(StateMessages::smcUnavailable(language));
            MenuBarStatusLabel label(status);
            for (std::size_t b = 0; b < bars.size(); ++b) {
                const QColor foreground = primaryColor(bars[b].scheme);
                const qreal left = 20 + kNameWidth + kBlockWidth * static_cast<qreal>(b);
                // As a menu bar draws it.
                label.setForegroundColor(foreground);
                label.paintLabel(painter, QRectF(left, top, label.contentWidth(), MenuBarStatusLabel::kBarHeight));
                // As a tray's slots show it, at their own size.
                const std::string_view symbol = MenuBarStatusLabel::symbolName(c.emergency);
                for (std::size_t i = 0; i < std::size(kSlots); ++i) {
                    const QImage slot = TraySlotLabel::render(c.text, symbol, foreground, kSlots[i], gallery.ratio(),
                                                              label.symbolOpacity());
                    painter.drawImage(QPointF(left + kBarWidth + kSlotColumn * i, top), slot);
                }
                // The 22-pixel slot as a screen of ratio 1 shows it, pixel by pixel.
                const QImage pixels =
                    TraySlotLabel::render(c.text, symbol, foreground, kMagnifiedSlot, 1, label.symbolOpacity());
                const QRectF magnified(left + kBarWidth + kSlotColumn * 4, top, kMagnifiedSlot * kMagnify,
                                       kMagnifiedSlot * kMagnify);
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(magnified, pixels);
                painter.setPen(QPen(QColor(128, 128, 128, 90), 0));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(magnified);
                painter.restore();
            }
            painter.setPen(Qt::black);
            // The tooltip's lines, each wrapped as a tooltip wraps it.
            qreal lineTop = top;
            for (const QString& line : label.toolTip().split(QLatin1Char('\n'))) {
                const QRectF box(tooltipLeft, lineTop, kTooltipWidth - 10, kRowHeight);
                KelvText::draw(painter, box, line, kTooltipStyle);
                lineTop += KelvText::height(line, box.width(), kTooltipStyle) + 2;
            }
        }
        painter.end();
        gallery.save(image, QStringLiteral("shell-label-") + gallery::languageName(language));
    }
}

}  // namespace
