// Gallery sheets of the theme kit: every piece, in each theme, surface and
// language.
#include <cstdio>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QVariantAnimation>

#include "gallery/Gallery.hpp"
#include "text/L10n.hpp"
#include "theme/CardSurface.hpp"
#include "theme/HexColorCodec.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvPressButtonStyle.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/MenuBarLayoutStyle.hpp"
#include "theme/MenuBarStyle.hpp"
#include "theme/MenuBarTempDisplayMode.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SpinningFanIcon.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "theme/Symbols.hpp"
#include "theme/TemperatureColor.hpp"

using namespace kelvane;
using kelvane::gallery::finishAnimations;

namespace {

// The four preset accents and one custom colour.
const std::vector<std::pair<QString, QColor>>& galleryAccents() {
    // The function-local static is built on first use and returned by reference, so the repeated
    // calls in drawSurface reuse one list. Four entries come from the themes' accents and one is
    // parsed from hex.
    static const std::vector<std::pair<QString, QColor>> list = {
        {"rose", KelvTheme(KelvTheme::rose).accent()},
        {"arctic", KelvTheme(KelvTheme::arctic).accent()},
        {"mint", KelvTheme(KelvTheme::mint).accent()},
        {"graphite", KelvTheme(KelvTheme::graphite).accent()},
        {"custom #7A5CFA", HexColorCodec::color("#7A5CFA")},
    };
    return list;
}

// Themes down, surfaces across: the accent, the soft fill, the border and the header gradient.
void drawPalettes(gallery::Context& gallery) {
    const auto& accents = galleryAccents();
    // Each accent row takes 90 px below a 60 px band of surface titles. With five accents the
    // canvas is 510 tall.
    QImage image = gallery.canvas(760, 60 + 90 * static_cast<int>(accents.size()));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The same counter sets the title columns here and is reset for each row, so a row's cells
    // line up under the titles at 140 + 205 × column.
    int column = 0;
    for (AppearanceSurface surface : AppearanceSurface::allCases()) {
        const qreal x = 140 + column++ * 205;
        KelvFont::drawText(p, QRectF(x, 10, 200, 30), Qt::AlignLeft, surface.title(L10n(AppLanguage::en)), 13,
                           QFont::DemiBold);
    }
    for (std::size_t row = 0; row < accents.size(); ++row) {
        const qreal y = 50 + 90 * static_cast<qreal>(row);
        p.setPen(Qt::black);
        KelvFont::drawText(p, QRectF(10, y, 130, 20), Qt::AlignLeft, accents[row].first, 12, QFont::Medium);
        KelvFont::drawText(p, QRectF(10, y + 20, 130, 20), Qt::AlignLeft, HexColorCodec::hex(accents[row].second),
                           11, QFont::Normal, KelvFont::Design::monospaced);
        column = 0;
        for (AppearanceSurface surface : AppearanceSurface::allCases()) {
            const ResolvedPalette palette{accents[row].second, surface};
            const QRectF cell(140 + column++ * 205, y, 195, 80);
            // A surface with no solid window colour falls back to a fixed grey, so every cell has
            // a background.
            const QColor window = surface.solidWindowColor().value_or(QColor(236, 236, 236));
            p.fillPath(continuousRoundedRect(cell, 10), window);
            // The header strip keeps 6 px inside the 195 × 80 cell and leaves 50 at the bottom, so
            // it is 183 × 24.
            const QRectF header = cell.adjusted(6, 6, -6, -50);
            p.fillPath(continuousRoundedRect(header, 6), palette.headerGradient().over(header));
            const QRectF soft = QRectF(cell.left() + 6, cell.top() + 36, 88, 38);
            p.fillPath(continuousRoundedRect(soft, 8), palette.accentSoft());
            // The border is stroked inside the soft box, so its 1.2 px line does not grow the
            // shape.
            strokeInside(p, soft, 8, palette.accentBorder(), 1.2);
            const QRectF pill = QRectF(cell.left() + 100, cell.top() + 42, 88, 26);
            p.fillPath(capsule(pill), palette.accentGradient().over(pill));
            p.setPen(palette.badgeForeground());
            KelvFont::drawText(p, pill, Qt::AlignCenter, QStringLiteral("Next"), 12, QFont::DemiBold);
        }
    }
    gallery.save(image, QStringLiteral("theme-palettes"));
}


// A custom-drawn button as the views make them: the accent gradient in a capsule.
class SampleButton : public QAbstractButton {
public:
    // A copy of the palette is kept, so the button paints the same way whatever happens to the
    // caller's palette.
    SampleButton(const ResolvedPalette& palette, QWidget* parent) : QAbstractButton(parent), palette_(palette) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(capsule(QRectF(rect())), palette_.accentGradient().over(rect()));
        p.setPen(palette_.badgeForeground());
        KelvFont::drawText(p, QRectF(rect()), Qt::AlignCenter, QStringLiteral("Done & Start"), 12, QFont::DemiBold);
    }

private:
    ResolvedPalette palette_;
};

// One sheet per surface (glass in both appearances): its neutral colours,
// then for every accent the plain, hovered and selected card, a button
// released and held down, the fan icon and a temperature bar.
void drawSurface(gallery::Context& gallery, AppearanceSurface surface, ColorScheme systemAppearance) {
    if (systemAppearance == ColorScheme::dark) {
        QPalette dark(QColor(50, 50, 52), QColor(30, 30, 32));
        dark.setColor(QPalette::WindowText, Qt::white);
        QGuiApplication::setPalette(dark);
    }
    const ColorScheme scheme = surface.effectiveScheme(systemAppearance);
    const QColor primary = primaryColor(scheme);
    const int top = 130;
    const int rowHeight = 84;
    QWidget window;
    // The window is 130 px of neutrals and title, then 84 px per accent, plus 10. With five
    // accents that is 560.
    window.resize(760, top + rowHeight * static_cast<int>(galleryAccents().size()) + 10);
    kelvSurfaceBackground(window, surface);
    const char* cardLabels[] = {"Plain", "Hovered", "Selected"};
    // The captions and tracks gathered here are painted onto the grabbed image afterwards. An
    // entry with empty text marks a temperature track.
    std::vector<std::pair<QRectF, QString>> labels;
    for (std::size_t row = 0; row < galleryAccents().size(); ++row) {
        const ResolvedPalette palette{galleryAccents()[row].second, surface};
        const int y = top + rowHeight * static_cast<int>(row);
        labels.emplace_back(QRectF(10, y, 110, 70), galleryAccents()[row].first);
        for (int i = 0; i < 3; ++i) {
            auto* card = new CardSurface(&window);
            card->setGeometry(120 + i * 115, y, 105, 70);
            // The third card gets the selected highlight.
            card->setHighlight(kelvCardSurface(surface, i == 2, palette, 12));
            labels.emplace_back(QRectF(card->geometry()), QString::fromLatin1(cardLabels[i]));
            if (i == 1) {
                // A synthetic enter event puts the second card in its hovered state without a real
                // mouse.
                QEnterEvent enter(QPointF(10, 10), QPointF(), QPointF());
                QCoreApplication::sendEvent(card, &enter);
            }
        }
        for (int i = 0; i < 2; ++i) {
            auto* button = new SampleButton(palette, &window);
            button->setGeometry(470 + i * 120, y + 17, 110, 36);
            KelvPressButtonStyle::apply(*button);
            if (i == 1) {
                // The second button is held down, and pressed is emitted as a real press would, so
                // it shows its pressed look.
                button->setDown(true);
                emit button->pressed();
            }
        }
        auto* fan = new SpinningFanIcon(3900, palette.accent, 20, true, &window);
        fan->setGeometry(710, y + 10, 40, 40);
        const QRectF track(705, y + 58, 46, 6);
        labels.emplace_back(track, QString());
    }
    window.show();
    finishAnimations(window);
    // The spin time is set after finishAnimations, so every fan shows the same turn, 100 ms into
    // its spin.
    for (SpinningFanIcon* fan : window.findChildren<SpinningFanIcon*>()) fan->spinAnimation()->setCurrentTime(100);
    // The grabbed image is painted over next, with the title, swatches, captions and tracks.
    QImage image = window.grab().toImage();

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(primary);
    const QString appearance = systemAppearance == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
    // Only the system surface is drawn in two appearances, so only it gets the appearance in its
    // title and file name.
    const bool followsSystem = surface == AppearanceSurface::system;
    const QString title = surface.title(L10n(AppLanguage::en)) + QStringLiteral(" / ") +
                          surface.title(L10n(AppLanguage::zhHans)) +
                          (followsSystem ? QStringLiteral(" (%1)").arg(appearance) : QString());
    KelvFont::drawText(p, QRectF(10, 8, 700, 22), Qt::AlignLeft | Qt::AlignVCenter, title, 14, QFont::DemiBold);
    // The neutral colours, each on a swatch over the window.
    const std::vector<std::pair<const char*, QColor>> neutrals = {
        {"sidebar", surface.sidebarFill(systemAppearance)},
        {"card", surface.cardFill(systemAppearance)},
        {"card hover", surface.cardHoverFill(systemAppearance)},
        {"elevated", surface.elevatedCardFill(systemAppearance)},
        {"border", surface.cardBorder(systemAppearance)},
        {"divider", surface.dividerColor(systemAppearance)},
        {"track", surface.trackFill(systemAppearance)},
    };
    for (std::size_t i = 0; i < neutrals.size(); ++i) {
        // There are seven swatches, 95 × 50 and 105 apart. Each name goes in the 20 px band 54 px
        // below the top of its swatch.
        const QRectF swatch(10 + static_cast<qreal>(i) * 105, 40, 95, 50);
        p.fillPath(continuousRoundedRect(swatch, 8), neutrals[i].second);
        strokeInside(p, swatch, 8, surface.cardBorder(systemAppearance), 0.8);
        p.setPen(primary);
        KelvFont::drawText(p, swatch.translated(0, 54).adjusted(0, 0, 0, -30), Qt::AlignCenter,
                           QString::fromLatin1(neutrals[i].first), 10.5);
    }
    for (const auto& [rect, text] : labels) {
        if (text.isEmpty()) {
            // A temperature bar at 70 °C on the surface's track.
            p.fillPath(capsule(rect), surface.trackFill(systemAppearance));
            QRectF bar = rect;
            // The bar fills the part of the track given by temperatureProgress(70) and is painted
            // in that temperature's colour.
            bar.setWidth(rect.width() * temperatureProgress(70));
            p.fillPath(capsule(bar), temperatureColor(70));
            continue;
        }
        p.setPen(primary);
        KelvFont::drawText(p, rect, Qt::AlignCenter, text, 12, QFont::Medium);
    }
    p.end();
    QGuiApplication::setPalette(QPalette());
    const QString suffix = followsSystem ? QStringLiteral("-") + appearance : QString();
    gallery.save(image, QStringLiteral("theme-surface-%1%2").arg(QString::fromUtf8(surface.rawValue().data()), suffix));
}

// The system surface is drawn in both appearances. Pure light and pure black are drawn once each,
// with a light system appearance.
void drawSurfaces(gallery::Context& gallery) {
    drawSurface(gallery, AppearanceSurface::system, ColorScheme::light);
    drawSurface(gallery, AppearanceSurface::system, ColorScheme::dark);
    drawSurface(gallery, AppearanceSurface::pureLight, ColorScheme::light);
    drawSurface(gallery, AppearanceSurface::pureBlack, ColorScheme::light);
}

// Soft shadows of growing blur under a white card.
void drawShadows(gallery::Context& gallery) {
    QImage shadows = gallery.canvas(360, 140, QColor(240, 240, 244));
    QPainter p(&shadows);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const QRectF shape(30 + i * 110, 35, 80, 60);
        // The blur grows by 6 per shape (4, 10, 16). The shadow is painted before its card, so the
        // white card covers its middle.
        SoftShadow::paint(p, shape, 12, 4 + i * 6, QColor(0, 0, 0, 70), QPointF(0, 4));
        p.fillPath(continuousRoundedRect(shape, 12), Qt::white);
    }
    p.end();
    gallery.save(shadows, QStringLiteral("theme-shadows"));
}

// The fan icon in several sizes, colours and turns.
void drawFans(gallery::Context& gallery) {
    QWidget window;
    window.resize(360, 70);
    kelvSurfaceBackground(window, AppearanceSurface::pureBlack);
    const QColor colours[] = {KelvTheme(KelvTheme::rose).accent(), KelvTheme(KelvTheme::mint).accent(), Qt::white};
    std::vector<SpinningFanIcon*> icons;
    for (int i = 0; i < 6; ++i) {
        // The six icons cycle through the three colours and grow by 4 each, from 14 to 34.
        auto* icon = new SpinningFanIcon(3900, colours[i % 3], 14 + i * 4, true, &window);
        icon->setGeometry(10 + i * 56, 10, 50, 50);
        icons.push_back(icon);
    }
    window.show();
    for (std::size_t i = 0; i < icons.size(); ++i)
        icons[i]->spinAnimation()->setCurrentTime(static_cast<int>(i) * 1000 / 24);
    gallery.save(window.grab().toImage(), QStringLiteral("theme-fan-icons"));
}

// Every symbol of the table with its name, and the fallback.
void drawSymbols(gallery::Context& gallery) {
    const auto table = Symbols::table();
    const int columns = 4;
    // The two extra rows hold the partial last row and the fallback. With 10 symbols, for example,
    // there are 4 rows, and the fallback at index 10 lands in row 2.
    const int rows = static_cast<int>(table.size()) / columns + 2;
    QImage image = gallery.canvas(columns * 200, rows * 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The loop runs one past the table, and that last index draws the fallback glyph.
    for (std::size_t i = 0; i <= table.size(); ++i) {
        const SymbolGlyph& glyph = i < table.size() ? table[i] : Symbols::fallback();
        const qreal x = static_cast<qreal>(i % columns) * 200;
        const qreal y = static_cast<qreal>(i / columns) * 40;
        Symbols::draw(p, glyph.name, QPointF(x + 20, y + 20), 16, KelvTheme(KelvTheme::rose).accent(), QFont::DemiBold);
        p.setPen(Qt::black);
        KelvFont::drawText(p, QRectF(x + 40, y, 160, 40), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::fromUtf8(glyph.name.data(), static_cast<qsizetype>(glyph.name.size())), 10.5);
    }
    p.end();
    gallery.save(image, QStringLiteral("theme-symbols"));
}

// The bilingual titles in the three font roles, at fractional sizes.
void drawTexts(gallery::Context& gallery) {
    QImage image = gallery.canvas(900, 300);
    QPainter p(&image);
    p.setPen(Qt::black);
    qreal y = 10;
    for (AppLanguage language : AppLanguage::allCases()) {
        const L10n l10n(language);
        QStringList titles;
        // One line joins every theme, surface and style title with a fan, sensor and preset name,
        // so each font design shows the same text in each language.
        for (KelvTheme theme : KelvTheme::allCases()) titles << theme.title(l10n);
        for (AppearanceSurface surface : AppearanceSurface::allCases()) titles << surface.title(l10n);
        for (MenuBarStyle style : MenuBarStyle::allCases()) titles << style.title(l10n);
        titles << l10n.fanName(0, 2) << l10n.sensorName("cpu_peak", "") << l10n.presetName("full_blast", "");
        const QString line = titles.join(QStringLiteral(" · "));
        for (KelvFont::Design design :
             {KelvFont::Design::standard, KelvFont::Design::rounded, KelvFont::Design::monospaced}) {
            // Each language adds six lines of 24 px: three designs at two sizes each, with the
            // larger size in DemiBold.
            for (qreal size : {10.5, 13.0}) {
                KelvFont::drawText(p, QRectF(10, y, 880, 24), Qt::AlignLeft | Qt::AlignVCenter, line, size,
                                   size > 12 ? QFont::DemiBold : QFont::Normal, design);
                y += 24;
            }
        }
    }
    p.end();
    gallery.save(image, QStringLiteral("theme-texts"));
}

// Temperature bars from 20 to 110 °C in their band colours.
void drawTemperatures(gallery::Context& gallery) {
    // There are 19 bars, from 20 to 110 °C in steps of 5, each 20 px high, plus a 10 px margin.
    QImage image = gallery.canvas(420, 20 * 19 + 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i <= 18; ++i) {
        const double celsius = 20 + i * 5;
        const qreal y = 5 + i * 20;
        p.setPen(Qt::black);
        KelvFont::drawText(p, QRectF(5, y, 60, 16), Qt::AlignRight | Qt::AlignVCenter,
                           QStringLiteral("%1°C").arg(celsius), 11, QFont::Normal, KelvFont::Design::monospaced);
        const QRectF track(75, y + 4, 330, 8);
        // Every bar sits on the pure light surface's light track, so only the fill's length and
        // colour change from row to row.
        p.fillPath(capsule(track), AppearanceSurface(AppearanceSurface::pureLight).trackFill(ColorScheme::light));
        QRectF bar = track;
        bar.setWidth(track.width() * temperatureProgress(celsius));
        p.fillPath(capsule(bar), temperatureColor(celsius));
    }
    p.end();
    gallery.save(image, QStringLiteral("theme-temperatures"));
}

}  // namespace

// Draws every piece of the theme kit in turn, each saved as its own picture.
KELVANE_GALLERY_SHEET("theme") {
    drawPalettes(gallery);
    drawSurfaces(gallery);
    drawShadows(gallery);
    drawFans(gallery);
    drawSymbols(gallery);
    drawTexts(gallery);
    drawTemperatures(gallery);
}
