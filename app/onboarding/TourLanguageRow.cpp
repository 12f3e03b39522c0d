/*
 * Draws a card-shaped language row: a globe, a fixed bilingual label, and a segmented picker
 * placed at its right edge. Choosing a segment writes the language into AppState. Look and
 * language changes call refresh, which sets the picker's index and accent from the state, so the
 * picker follows changes made anywhere. paintEvent fits the label into the room left of the
 * picker, using the picker's position as resizeEvent last set it.
 */
#include "onboarding/TourLanguageRow.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvSegmentedPicker.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr qreal kLanguagePaddingH = 8.5;
constexpr qreal kLanguagePaddingV = 7;
constexpr qreal kLanguageSpacing = 4;
constexpr qreal kLanguageMinSpacer = 2;
constexpr int kPickerWidth = 126;
constexpr qreal kLanguageCornerRadius = 9;
constexpr qreal kGlobePoints = 10.5;
constexpr qreal kLanguageLabelPoints = 10;
// The label shrinks this far before it is cut.
constexpr qreal kMinimumScale = 0.75;
// The label is not taken from the localised texts, so it reads the same in either language.
const QString kLabel = QStringLiteral("语言 / Language");

// Picker segments in this order.
constexpr AppLanguage kSegments[] = {AppLanguage::zhHans, AppLanguage::en};

}  // namespace

TourLanguageRow::TourLanguageRow(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), picker_(new KelvSegmentedPicker(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    picker_->setObjectName(QStringLiteral("tourLanguagePicker"));
    picker_->setControlSize(KelvControlSize::small);
    picker_->setTexts({QStringLiteral("简体中文"), QStringLiteral("English")});
    connect(picker_, &KelvSegmentedPicker::activated, this, [this](int index) {
        // Indices outside the two segments are ignored.
        if (index >= 0 && index < 2) state_.setLanguage(kSegments[index]);
    });
    connectLookChanges(state_, this, [this] { refresh(); });
    refresh();
}

void TourLanguageRow::refresh() {
    // Any language other than zhHans selects the English segment.
    picker_->setCurrentIndex(state_.language() == AppLanguage::zhHans ? 0 : 1);
    picker_->setAccent(state_.accentColor());
    update();
}

QSize TourLanguageRow::sizeHint() const {
    // The height is the taller of the picker and the label line, plus the padding above and below.
    const qreal content = std::max<qreal>(picker_->sizeHint().height(), KelvFont::lineHeight(kLanguageLabelPoints));
    return {268, static_cast<int>(std::ceil(content + 2 * kLanguagePaddingV))};
}

void TourLanguageRow::resizeEvent(QResizeEvent*) {
    const int height = picker_->sizeHint().height();
    // The picker sits right-aligned inside the padding. At width 268, lround(259.5) = 260, and 260
    // - 126 gives x = 134. It is also centred vertically.
    picker_->setGeometry(static_cast<int>(std::lround(width() - kLanguagePaddingH)) - kPickerWidth,
                         static_cast<int>(std::lround((this->height() - height) / 2.0)), kPickerWidth, height);
}

void TourLanguageRow::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, kLanguageCornerRadius), look.cardFill());
    strokeInside(painter, bounds, kLanguageCornerRadius, look.cardBorder(), 0.7);

    const qreal centreY = bounds.height() / 2;
    Symbols::draw(painter, "globe", QPointF(kLanguagePaddingH + kGlobePoints / 2, centreY), kGlobePoints, look.accent(),
                  QFont::DemiBold);
    const qreal x = kLanguagePaddingH + kGlobePoints + kLanguageSpacing;
    // The label starts at 8.5 + 10.5 + 4 = 23. With the picker at 134, the room is 134 - 4 - 2 -
    // 23 = 105.
    const qreal room = std::max<qreal>(0, picker_->x() - kLanguageSpacing - kLanguageMinSpacer - x);
    const qreal natural = KelvFont::advance(kLabel, kLanguageLabelPoints, QFont::DemiBold);
    // A label 140 wide in a room of 105 is scaled by 0.75, to 7.5 points. One 200 wide gives a
    // ratio of 0.525, which is raised to 0.75, and the rest is elided.
    const qreal points =
        natural > room ? kLanguageLabelPoints * std::max(kMinimumScale, room / natural) : kLanguageLabelPoints;
    painter.setPen(look.secondary());
    KelvFont::drawText(painter, QRectF(x, 0, room, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       KelvFont::elided(kLabel, room, points, QFont::DemiBold), points, QFont::DemiBold);
}

}  // namespace kelvane
