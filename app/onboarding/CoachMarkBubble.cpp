#include "onboarding/CoachMarkBubble.hpp"

#include <algorithm>
#include <cmath>

#include <QMetaMethod>
#include <QPainter>
#include <QVBoxLayout>

#include "onboarding/CoachMarkDaemonBlock.hpp"
#include "onboarding/CoachMarkHeader.hpp"
#include "onboarding/CoachMarkNavigation.hpp"
#include "onboarding/TourLanguageRow.hpp"
#include "onboarding/TourLook.hpp"
#include "onboarding/TourStepFade.hpp"
#include "onboarding/TourStepTexts.hpp"
#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvCheckBox.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvText.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr int kBubblePadding = 16;
constexpr int kBubbleSpacing = 12;
constexpr int kBubbleTextSpacing = 6;
constexpr int kLoginErrorSpacing = 6;
const TextStyle kLoginErrorStyle{10.5, QFont::Normal};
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

// The spring overshoots its target a little: the height may pass either
// step's by this much at the most.
constexpr int kOvershootRoom = 3;
// The pictures are drawn this far inside the card's edge, where they are
// opaque; the live frame draws the border, corners and pointer around them.
constexpr int kPictureInset = kBubblePadding / 2;

// The new step's picture is taken in this many bands, one a frame, from
// this frame past the start (the first is the replica's, which may take its
// own picture then).
constexpr int kNewStepBands = 2;
constexpr int kFirstBandFrame = 2;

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
    : QWidget(parent), state_(state), header_(new CoachMarkHeader(state, this)), title_(new KelvLabel(this)),
      body_(new KelvLabel(this)), languageRow_(new TourLanguageRow(state, this)),
      daemonBlock_(new CoachMarkDaemonBlock(state, this)), launchAtLogin_(new KelvCheckBox(this)),
      launchAtLoginError_(new KelvLabel(this)), divider_(new BubbleDivider(state, this)),
      navigation_(new CoachMarkNavigation(state, this)), shownStep_(state.onboardingStep()), crossFade_(*this) {
    setObjectName(QStringLiteral("coachMarkBubble"));
    title_->setObjectName(QStringLiteral("tourStepTitle"));
    body_->setObjectName(QStringLiteral("tourStepBody"));
    title_->setTextStyle({16, QFont::Bold, KelvFont::Design::rounded});
    body_->setTextStyle({12, QFont::Normal, KelvFont::Design::standard, 2.5});
    body_->setTone(KelvLabel::Tone::secondary);
    title_->setMaximumLines(0);
    body_->setMaximumLines(0);
    launchAtLogin_->setObjectName(QStringLiteral("tourLaunchAtLogin"));
    launchAtLogin_->setLabelFont(11.5, QFont::Medium);
    launchAtLoginError_->setObjectName(QStringLiteral("tourLaunchAtLoginError"));
    launchAtLoginError_->setTextStyle(kLoginErrorStyle);
    launchAtLoginError_->setMaximumLines(0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kBubblePadding, kBubblePadding, kBubblePadding + pointerRoom(), kBubblePadding);
    column->setSpacing(kBubbleSpacing);
    column->addWidget(header_);
    auto* text = new QVBoxLayout;
    text->setSpacing(kBubbleTextSpacing);
    text->addWidget(title_);
    text->addWidget(body_);
    column->addLayout(text);
    column->addWidget(languageRow_);
    column->addWidget(daemonBlock_);
    auto* login = new QVBoxLayout;
    login->setSpacing(kLoginErrorSpacing);
    login->addWidget(launchAtLogin_, 0, Qt::AlignLeft);
    login->addWidget(launchAtLoginError_);
    column->addLayout(login);
    column->addWidget(divider_);
    column->addWidget(navigation_);

    connect(launchAtLogin_, &QAbstractButton::clicked, this, [this](bool on) {
        state_.setLaunchAtLogin(on);
        // A refused change leaves the state as it was, which announces nothing.
        launchAtLogin_->setChecked(state_.launchAtLogin());
    });
    connect(&state_, &AppState::launchAtLoginChanged, this, [this] { launchAtLogin_->setChecked(state_.launchAtLogin()); });
    connectLookChanges(state_, this, [this] {
        endSpring();
        refresh();
    });
    connect(&state_, &AppState::onboardingStepChanged, this, &CoachMarkBubble::stepChanged);
    // The bodies quote live values, and the daemon step's follows the daemon.
    for (auto changed : {&AppState::fansChanged, &AppState::sensorsChanged, &AppState::failsafeTempCChanged,
                         &AppState::smcOutOfReachChanged, &AppState::helperRunningChanged,
                         &AppState::helperSilenceChanged})
        connect(&state_, changed, this, [this] { refreshTexts(); });
    // What the step's block shows besides the step: the pictures no longer show it.
    for (auto changed : {&AppState::helperRunningChanged, &AppState::helperSilenceChanged,
                         &AppState::smcOutOfReachChanged, &AppState::hasNoFansChanged,
                         &AppState::isInstallingHelperChanged, &AppState::lastErrorChanged,
                         &AppState::launchAtLoginChanged})
        connect(&state_, changed, this, &CoachMarkBubble::endSpring);
    connect(&state_, &AppState::launchAtLoginErrorChanged, this, [this] {
        endSpring();
        refresh();
    });
    connect(&crossFade_, &SpringCrossFade::ended, this, &CoachMarkBubble::springEnded);
    crossFade_.prepareWhenStill([this] { prepareNextStep(); }, state_);
    // It shows the readings only in its texts, which refreshTexts() compares:
    // the poll's new readings every second leave the kept picture alone.
    crossFade_.forgetOnSignalsOf(state_, SpringCrossFade::stepAndReadingSignals());
    launchAtLogin_->setChecked(state_.launchAtLogin());
    refresh();
}

void CoachMarkBubble::refreshTexts() {
    const QString title = stepTitle(state_.onboardingStep(), state_.l10n());
    const QString body = stepBody(state_);
    if (title == title_->text() && body == body_->text()) return;
    endSpring();
    title_->setText(title);
    body_->setText(body);
}

void CoachMarkBubble::showStep(OnboardingStep step) {
    shownStep_ = step;
    header_->setStep(step);
    navigation_->refresh();
    refresh();
}

void CoachMarkBubble::stepChanged() {
    const OnboardingStep step = state_.onboardingStep();
    if (!isVisible() || size().isEmpty()) {
        endSpring();
        showStep(step);
        emit presentedHeightChanged();
        return;
    }
    // The bubble as it looks now, in the middle of another change or not:
    // the picture kept while all was still, where nothing has changed since.
    const int fromHeight = height();
    const int fromFooterTop = divider_->y();
    QPixmap from = hasKeptPicture() ? crossFade_.kept() : pictureAsShown();
    endSpring();
    header_->setCapsulesShown(false);
    showStep(step);

    // The children take the new step's places at once (the layout then
    // rests until the pictures end); the footer follows the bottom edge.
    QLayout& column = *layout();
    column.invalidate();
    column.activate();
    toHeight_ = heightForWidth(kWidth);
    column.setGeometry(QRect(0, 0, width(), toHeight_));
    column.setEnabled(false);
    dividerTop_ = divider_->y();
    navigationTop_ = navigation_->y();
    fromHeight_ = fromHeight;
    fromFooterTop_ = fromFooterTop;
    fade_ = TourStepFade::forHeights(fromHeight_, toHeight_, kBubbleSpacing);
    springValue_ = 0;
    crossFade_.begin(std::move(from), {});
    // The new step shows only once the old one is gone: its picture waits,
    // off the spring's first frame, where the panel takes its own, and is
    // taken a band a frame so that no frame pays for all of it.
    bandsToTake_ = bandsOfNewStep();
    framesPast_ = 0;
    placeFooter(presentedHeight());
    emit presentedHeightChanged();
}

std::vector<QRect> CoachMarkBubble::bandsOfNewStep() const {
    // A cut where the ratio puts no pixel across it: each band's pixels are the whole picture's.
    const qreal ratio = devicePixelRatioF();
    const auto whole = [ratio](int y) { return std::abs(y * ratio - std::round(y * ratio)) < 1e-6; };
    std::vector<QRect> bands;
    int top = 0;
    for (int band = 1; band < kNewStepBands; ++band) {
        int cut = toHeight_ * band / kNewStepBands;
        while (cut < toHeight_ && !whole(cut)) ++cut;
        if (cut <= top || cut >= toHeight_) continue;
        bands.emplace_back(0, top, width(), cut - top);
        top = cut;
    }
    bands.emplace_back(0, top, width(), toHeight_ - top);
    return bands;
}

void CoachMarkBubble::takeNewStep(bool whole) {
    while (!bandsToTake_.empty() && isRasterized()) {
        const QRect band = bandsToTake_.front();
        bandsToTake_.erase(bandsToTake_.begin());
        newStep_.push_back({band.top(), crossFade_.takePicture([this, band] { return pictureOfNewStep(band); })});
        if (!whole) return;
    }
}

QPixmap CoachMarkBubble::pictureOfNewStep(const QRect& band) {
    const QSize own = size();
    resize(width(), toHeight_);
    placeFooter(toHeight_);
    QPixmap picture = grab(band);
    resize(own);
    placeFooter(presentedHeight());
    return picture;
}

QPixmap CoachMarkBubble::pictureAsShown() {
    header_->setCapsulesLeftOut(true);
    grabbing_ = true;
    QPixmap picture = grab();
    grabbing_ = false;
    header_->setCapsulesLeftOut(false);
    return picture;
}

void CoachMarkBubble::placeFooter(int height) {
    const int shift = height - toHeight_;
    divider_->move(divider_->x(), dividerTop_ + shift);
    navigation_->move(navigation_->x(), navigationTop_ + shift);
}

void CoachMarkBubble::setSpringProgress(qreal value) {
    if (!isRasterized()) return;
    springValue_ = value;
    crossFade_.setProgress(value);
    if (crossFade_.progress() > 0) ++framesPast_;
    if (crossFade_.progress() > fade_.outEnd) {
        takeNewStep(true);
    } else if (framesPast_ >= kFirstBandFrame) {
        takeNewStep(false);
    }
    if (!isRasterized()) return;
    placeFooter(presentedHeight());
}

void CoachMarkBubble::endSpring() {
    crossFade_.end();
}

void CoachMarkBubble::springEnded() {
    newStep_.clear();
    bandsToTake_.clear();
    header_->setCapsulesShown(true);
    QLayout& column = *layout();
    column.setEnabled(true);
    column.invalidate();
    column.activate();
    emit presentedHeightChanged();
}

void CoachMarkBubble::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    crossFade_.rearmPrepare();
}

void CoachMarkBubble::prepareNextStep() {
    if (!hasKeptPicture()) {
        crossFade_.keep(crossFade_.takePicture([this] { return pictureAsShown(); }));
        crossFade_.rearmPrepare();
        return;
    }
    const int next = rawValue(shownStep_) + 1;
    if (next >= static_cast<int>(allOnboardingSteps.size())) return;
    const OnboardingStep step = allOnboardingSteps[static_cast<std::size_t>(next)];
    const qreal ratio = devicePixelRatioF();
    QImage scratch((QSizeF(width(), 64) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    for (const auto& [label, text] : {std::pair{title_, stepTitle(step, state_.l10n())}, {body_, stepBody(state_, step)}}) {
        const TextStyle& style = label->textStyle();
        for (const QString& line : KelvText::wrap(text, label->width(), style, label->maximumLines()).lines)
            KelvText::drawLine(painter, QRectF(0, 0, label->width(), style.lineHeight()), line, style, Qt::AlignLeft);
    }
}

int CoachMarkBubble::presentedHeight() const {
    if (!isRasterized()) return heightForWidth(kWidth);
    const qreal height = fromHeight_ + (toHeight_ - fromHeight_) * springValue_;
    return std::clamp(static_cast<int>(std::lround(height)), std::min(fromHeight_, toHeight_) - kOvershootRoom,
                      std::max(fromHeight_, toHeight_) + kOvershootRoom);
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
    // Why the box shows what it does after a refused change.
    const OptionalText& loginError = state_.launchAtLoginError();
    const bool showsLoginError = step == OnboardingStep::settingsAndFinish && loginError && !loginError->isEmpty();
    launchAtLoginError_->setVisible(showsLoginError);
    launchAtLoginError_->setText(showsLoginError ? *loginError : QString());
    launchAtLoginError_->setInk(systemOrange(look.scheme), look.surface());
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
    if (crossFade_.isShowing()) paintPictures(painter);
}

void CoachMarkBubble::paintStepPicture(QPainter& painter, const std::vector<PictureBand>& bands, int footerTop,
                                       int height, const QRect& inside, qreal contentOpacity, qreal footerOpacity) {
    const PictureBand& last = bands.back();
    const int pictureHeight = last.top + static_cast<int>(std::lround(last.picture.deviceIndependentSize().height()));
    const int footerHeight = pictureHeight - footerTop;
    const int footerAt = height - footerHeight;
    const auto draw = [&](int shift) {
        for (const PictureBand& band : bands) painter.drawPixmap(0, band.top + shift, band.picture);
    };
    painter.save();
    if (contentOpacity > 0) {
        painter.setOpacity(contentOpacity);
        painter.setClipRect(inside & QRect(inside.left(), 0, inside.width(), std::min(footerTop, footerAt)));
        draw(0);
    }
    if (footerOpacity > 0) {
        painter.setOpacity(footerOpacity);
        painter.setClipRect(inside & QRect(inside.left(), footerAt, inside.width(), footerHeight));
        draw(footerAt - footerTop);
    }
    painter.restore();
}

void CoachMarkBubble::paintPictures(QPainter& painter) const {
    const QRect inside =
        cardRect().toAlignedRect().adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
    const qreal progress = crossFade_.progress();
    const qreal old = fade_.oldStep(progress);
    paintStepPicture(painter, {{0, crossFade_.from()}}, fromFooterTop_, height(), inside, old, old);
    if (bandsToTake_.empty() && !newStep_.empty())
        paintStepPicture(painter, newStep_, dividerTop_, height(), inside, fade_.newContent(progress),
                         fade_.newFooter(progress));
    // The capsules follow the spring; a picture of this frame leaves them out.
    if (grabbing_) return;
    painter.save();
    painter.translate(header_->pos());
    header_->paintCapsules(painter);
    painter.restore();
}

}  // namespace kelvane
