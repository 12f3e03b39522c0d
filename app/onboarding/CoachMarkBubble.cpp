#include "onboarding/CoachMarkBubble.hpp"

#include <cmath>

#include <QPainter>
#include <QVBoxLayout>

#include "onboarding/CoachMarkDaemonBlock.hpp"
#include "onboarding/CoachMarkHeader.hpp"
#include "onboarding/CoachMarkNavigation.hpp"
#include "onboarding/TourLanguageRow.hpp"
#include "onboarding/TourLook.hpp"
#include "onboarding/TourStepTexts.hpp"
#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvCheckBox.hpp"
#include "theme/KelvWrappedText.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr int kPadding = 16;
constexpr int kSpacing = 12;
constexpr int kTextSpacing = 6;
constexpr qreal kBorderOpacity = 0.65;
constexpr qreal kBorderWidth = 1.5;
// The pointer overlaps the card's edge by this much.
constexpr qreal kPointerOverlap = 2;

// The system's triangle at 16 pt stands about 14 pt high; the icon font's
// glyph is drawn at the size that gives its triangle that height.
constexpr qreal kPointerHeight = 14;

QPainterPath pointerPath() {
    static const QPainterPath path = [] {
        const QPainterPath base = Symbols::path("arrowtriangle.right.fill", CoachMarkBubble::kPointerPoints);
        if (base.isEmpty() || !(base.boundingRect().height() > 0)) return base;
        return Symbols::path("arrowtriangle.right.fill",
                             CoachMarkBubble::kPointerPoints * kPointerHeight / base.boundingRect().height());
    }();
    return path;
}

// The pointer's triangle as drawn: the symbol's outline, not its em box.
QRectF pointerShape() {
    return pointerPath().boundingRect();
}

qreal pointerWidth() {
    const QRectF shape = pointerShape();
    return shape.isEmpty() ? CoachMarkBubble::kPointerPoints : shape.width();
}

// What the card's right padding must leave for the pointer.
int pointerRoom() {
    return static_cast<int>(std::ceil(pointerWidth() - kPointerOverlap));
}

// A thin line of the surface's divider colour.
class BubbleDivider final : public QWidget {
public:
    BubbleDivider(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), TourLook::of(state_, *this).palette.surface.dividerColor(
                                     state_.surface().effectiveScheme(colorSchemeOf(*this))));
    }

private:
    AppState& state_;
};

}  // namespace

CoachMarkBubble::CoachMarkBubble(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), header_(new CoachMarkHeader(state, this)), title_(new KelvWrappedLabel(this)),
      body_(new KelvWrappedLabel(this)), languageRow_(new TourLanguageRow(state, this)),
      daemonBlock_(new CoachMarkDaemonBlock(state, this)), launchAtLogin_(new KelvCheckBox(this)),
      divider_(new BubbleDivider(state, this)), navigation_(new CoachMarkNavigation(state, this)) {
    setObjectName(QStringLiteral("coachMarkBubble"));
    title_->setObjectName(QStringLiteral("tourStepTitle"));
    body_->setObjectName(QStringLiteral("tourStepBody"));
    title_->setStyle({16, QFont::Bold, KelvFont::Design::rounded});
    body_->setStyle({12, QFont::Normal, KelvFont::Design::standard, 2.5});
    body_->setTone(KelvWrappedLabel::Tone::secondary);
    launchAtLogin_->setObjectName(QStringLiteral("tourLaunchAtLogin"));
    launchAtLogin_->setLabelFont(11.5, QFont::Medium);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding + pointerRoom(), kPadding);
    column->setSpacing(kSpacing);
    column->addWidget(header_);
    auto* text = new QVBoxLayout;
    text->setSpacing(kTextSpacing);
    text->addWidget(title_);
    text->addWidget(body_);
    column->addLayout(text);
    column->addWidget(languageRow_);
    column->addWidget(daemonBlock_);
    column->addWidget(launchAtLogin_, 0, Qt::AlignLeft);
    column->addWidget(divider_);
    column->addWidget(navigation_);

    connect(launchAtLogin_, &QAbstractButton::clicked, &state_, &AppState::setLaunchAtLogin);
    connect(&state_, &AppState::launchAtLoginChanged, this, [this] { launchAtLogin_->setChecked(state_.launchAtLogin()); });
    connectLookChanges(state_, this, [this] { refresh(); });
    connect(&state_, &AppState::onboardingStepChanged, this, [this] { refresh(); });
    // The bodies quote live values.
    for (auto changed : {&AppState::fansChanged, &AppState::sensorsChanged, &AppState::failsafeTempCChanged})
        connect(&state_, changed, this, [this] { refreshTexts(); });
    launchAtLogin_->setChecked(state_.launchAtLogin());
    refresh();
}

void CoachMarkBubble::refreshTexts() {
    title_->setText(stepTitle(state_.onboardingStep(), state_.l10n()));
    body_->setText(stepBody(state_));
}

void CoachMarkBubble::refresh() {
    const TourLook look = TourLook::of(state_, *this);
    const OnboardingStep step = state_.onboardingStep();
    refreshTexts();
    languageRow_->setVisible(step == OnboardingStep::menuBarLocator);
    daemonBlock_->setVisible(step == OnboardingStep::helperService);
    launchAtLogin_->setVisible(step == OnboardingStep::settingsAndFinish);
    launchAtLogin_->setLabel(look.l10n.t(QStringLiteral("开机自动启动 Kelvane（推荐）"), QStringLiteral("Launch Kelvane at Login")));
    launchAtLogin_->setAccent(look.accent());
    update();
}

QRectF CoachMarkBubble::cardRect() const {
    return {0, 0, width() - pointerWidth() + kPointerOverlap, qreal(height())};
}

QRectF CoachMarkBubble::pointerRect() const {
    const QRectF card = cardRect();
    const QRectF shape = pointerShape();
    return {card.right() - kPointerOverlap, kPointerTop, pointerWidth(), shape.isEmpty() ? kPointerPoints : shape.height()};
}

int CoachMarkBubble::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

QSize CoachMarkBubble::sizeHint() const {
    return {kWidth, heightForWidth(kWidth)};
}

void CoachMarkBubble::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    painter.fillPath(continuousRoundedRect(card, kCornerRadius), surfaceWindowColor(*this, state_.surface()));
    strokeInside(painter, card, kCornerRadius, atOpacity(look.accent(), kBorderOpacity), kBorderWidth);
    const QRectF pointer = pointerRect();
    painter.save();
    painter.translate(pointer.center() - pointerShape().center());
    painter.fillPath(pointerPath(), look.accent());
    painter.restore();
}

}  // namespace kelvane
