#include "onboarding/IlluminatedPanel.hpp"

#include <cmath>
#include <utility>

#include <QMetaMethod>
#include <QPainter>
#include <QVBoxLayout>

#include "onboarding/ReplicaCoolingModeBlock.hpp"
#include "onboarding/ReplicaDaemonCard.hpp"
#include "onboarding/ReplicaFansBox.hpp"
#include "onboarding/ReplicaHeader.hpp"
#include "onboarding/ReplicaSensorChips.hpp"
#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

constexpr int kBodyPaddingH = 13;
constexpr int kBodyPaddingV = 10;
constexpr int kBodySpacing = 10;
constexpr qreal kOutlineOpacity = 0.22;
constexpr qreal kAccentOutlineOpacity = 0.85;

}  // namespace

// Lies over the whole panel and draws its spotlight; takes no clicks.
class PanelSpotlightLayer final : public QWidget {
public:
    explicit PanelSpotlightLayer(IlluminatedPanel& panel) : QWidget(&panel), panel_(panel) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        panel_.paintSpotlight(painter);
    }

private:
    IlluminatedPanel& panel_;
};

IlluminatedPanel::IlluminatedPanel(AppState& state, WindowRouter& router, QWidget* parent)
    : QWidget(parent), state_(state), header_(new ReplicaHeader(state, router, this)),
      daemonCard_(nullptr), coolingBlock_(nullptr), chips_(nullptr),
      pose_(TourStepPose::forStep(state.onboardingStep())), crossFade_(*this) {
    setObjectName(QStringLiteral("illuminatedPanel"));
    // It draws its own surface, inside its rounded corners only; no picture
    // of it (the spring's) may carry the palette's square background.
    setAttribute(Qt::WA_NoSystemBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header_);
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(kBodyPaddingH, kBodyPaddingV, kBodyPaddingH, kBodyPaddingV);
    bodyColumn->setSpacing(kBodySpacing);
    daemonCard_ = new ReplicaDaemonCard(state, body);
    coolingBlock_ = new ReplicaCoolingModeBlock(state, body);
    chips_ = new ReplicaSensorChips(state, body);
    bodyColumn->addWidget(daemonCard_);
    bodyColumn->addWidget(coolingBlock_);
    bodyColumn->addWidget(chips_);
    column->addWidget(body);
    layer_ = new PanelSpotlightLayer(*this);
    layer_->raise();
    connect(&crossFade_, &SpringCrossFade::ended, layer_, qOverload<>(&QWidget::update));
    crossFade_.prepareWhenStill([this] { prepareAhead(); }, state_);
    // What was prepared is no longer the panel: prepared again once all is still.
    connect(&crossFade_, &SpringCrossFade::forgotten, this, [this] { ahead_.clear(); });

    connectLookChanges(state_, this, [this] {
        endSpring();
        update();
    });
    // The daemon card's glow takes its colour with the daemon.
    for (auto changed : {&AppState::helperRunningChanged, &AppState::helperSilenceChanged,
                         &AppState::smcOutOfReachChanged, &AppState::hasNoFansChanged})
        connect(&state_, changed, this, qOverload<>(&QWidget::update));
    // What the sections show changes: they draw themselves again.
    for (auto changed : {&AppState::presetsChanged, &AppState::activePresetIDChanged, &AppState::helperRunningChanged,
                         &AppState::helperSilenceChanged, &AppState::smcOutOfReachChanged,
                         &AppState::hasNoFansChanged, &AppState::isInstallingHelperChanged,
                         &AppState::failsafeTempCChanged, &AppState::launchAtLoginChanged})
        connect(&state_, changed, this, &IlluminatedPanel::endSpring);
    // The readings, new every second, show only in two sections: the
    // pictures are mended there, and kept.
    crossFade_.setLiveChildren(liveSections());
    // A poll announces both at once: one mending for the two, after it.
    for (auto changed : {&AppState::fansChanged, &AppState::sensorsChanged})
        connect(&state_, changed, this, [this] {
            if (mendPending_) return;
            mendPending_ = true;
            QMetaObject::invokeMethod(this, qOverload<>(&IlluminatedPanel::mendReadings), Qt::QueuedConnection);
        });
    connect(&crossFade_, &SpringCrossFade::ended, this, [this] { springEnd_ = QPixmap(); });
    // Anything else the state announces may change what a section draws,
    // before it draws it: the last spring's picture can no longer start the next.
    crossFade_.forgetOnSignalsOf(state_, SpringCrossFade::stepAndReadingSignals());
}

std::vector<QWidget*> IlluminatedPanel::liveSections() const {
    return {coolingBlock_->fansBox(), chips_};
}

bool IlluminatedPanel::canMend() const {
    // Mended parts fall on whole pixels only at a whole ratio.
    const qreal ratio = devicePixelRatioF();
    return ratio == std::floor(ratio);
}

void IlluminatedPanel::mendReadings() {
    if (!std::exchange(mendPending_, false)) return;
    if (!canMend()) {
        endSpring();
        return;
    }
    crossFade_.mend([this](QPixmap& picture, SpringCrossFade::Picture which) {
        mendReadings(picture, which == SpringCrossFade::Picture::first ? springFrom_ : keptPose_);
    });
    if (!springEnd_.isNull()) mendReadings(springEnd_, keptPose_);
    for (auto& [pose, picture] : ahead_) mendReadings(picture, pose);
}

void IlluminatedPanel::mendReadings(QPixmap& picture, const TourStepPose& pose) {
    if (!crossFade_.fitsHost(picture)) return;
    const TourStepPose own = pose_;
    pose_ = pose;
    for (QWidget* section : liveSections()) {
        if (!section->isVisibleTo(this)) continue;
        const QRect area = sectionRect(*section).toRect();
        const QPixmap part = crossFade_.takePicture([this, area] { return grab(area); });
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(area.topLeft(), part);
    }
    pose_ = own;
}

QPixmap IlluminatedPanel::picture(const TourStepPose& pose) {
    const TourStepPose own = pose_;
    pose_ = pose;
    QPixmap whole = grab();
    pose_ = own;
    return whole;
}

void IlluminatedPanel::beginSpring(const TourStepPose& from, const TourStepPose& to) {
    // The last spring's picture (or one taken while all was still), where
    // nothing has changed since, is the panel at `from`.
    QPixmap start = crossFade_.kept();
    if (!(keptPose_ == from) || !crossFade_.fitsHost(start)) start = QPixmap();
    QPixmap end;
    for (const auto& [pose, picture] : ahead_)
        if (pose == to && crossFade_.fitsHost(picture)) end = picture;
    endSpring();
    ahead_.clear();
    if (!isVisible()) return;
    // New readings not mended yet: the spring starts from pictures that show them.
    if (std::exchange(mendPending_, false)) {
        if (!canMend()) start = end = QPixmap();
        if (!start.isNull()) mendReadings(start, from);
        if (!end.isNull()) mendReadings(end, to);
    }
    if (start.isNull()) start = picture(from);
    keptPose_ = to;
    springFrom_ = from;
    springEnd_ = end;
    crossFade_.begin(std::move(start), [this, to] {
        QPixmap prepared = std::exchange(springEnd_, QPixmap());
        return prepared.isNull() ? picture(to) : prepared;
    });
}

void IlluminatedPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    crossFade_.rearmPrepare();
}

std::vector<TourStepPose> IlluminatedPanel::preparedPoses() const {
    std::vector<TourStepPose> poses;
    if (!crossFade_.isActive() && crossFade_.fitsHost(crossFade_.kept())) poses.push_back(keptPose_);
    for (const auto& [pose, picture] : ahead_) poses.push_back(pose);
    return poses;
}

void IlluminatedPanel::prepareAhead() {
    const auto take = [this](const TourStepPose& pose) {
        return crossFade_.takePicture([this, pose] { return picture(pose); });
    };
    if (!(keptPose_ == pose_) || !crossFade_.fitsHost(crossFade_.kept())) {
        crossFade_.end();
        keptPose_ = pose_;
        crossFade_.keep(take(pose_));
        crossFade_.rearmPrepare();
        return;
    }
    const int next = rawValue(state_.onboardingStep()) + 1;
    if (next >= static_cast<int>(allOnboardingSteps.size())) return;
    const TourStepPose pose = TourStepPose::forStep(allOnboardingSteps[static_cast<std::size_t>(next)]);
    for (const auto& [prepared, picture] : ahead_)
        if (prepared == pose) return;
    // Its glows first, a part each: each is blurred once, and no one part
    // stalls for all of it.
    for (const Glow& glow : glows(pose))
        if (glow.modifier.prepareGlow(glow.rect.size(), devicePixelRatioF())) {
            crossFade_.prepareNextPart();
            return;
        }
    ahead_.emplace_back(pose, take(pose));
}

void IlluminatedPanel::restSpring() {
    crossFade_.rest();
}

void IlluminatedPanel::setSpringProgress(qreal progress) {
    crossFade_.setProgress(progress);
}

void IlluminatedPanel::endSpring() {
    crossFade_.end();
}

void IlluminatedPanel::setPose(const TourStepPose& pose) {
    if (pose == pose_) return;
    pose_ = pose;
    update();
    layer_->update();
}

QRectF IlluminatedPanel::sectionRect(const QWidget& section) const {
    return QRectF(QRect(section.mapTo(this, QPoint(0, 0)), section.size()));
}

std::vector<IlluminatedPanel::Glow> IlluminatedPanel::glows(const TourStepPose& pose) const {
    const QColor accent = state_.accentColor();
    return {
        {{pose.headerGlow > 0, accent, ReplicaHeader::kGlowCornerRadius},
         QRectF(header_->buttonsRect().translated(header_->pos())),
         pose.headerGlow * pose.headerOpacity},
        {{pose.daemonGlow > 0, daemonCard_->glowColor(), ReplicaDaemonCard::kCornerRadius},
         sectionRect(*daemonCard_),
         pose.daemonGlow * pose.daemonOpacity},
        {{pose.coolingGlow > 0, accent, ReplicaCoolingModeBlock::kGlowCornerRadius},
         sectionRect(*coolingBlock_),
         pose.coolingGlow * pose.coolingOpacity},
    };
}

int IlluminatedPanel::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}

QSize IlluminatedPanel::sizeHint() const {
    return {kWidth, heightForWidth(kWidth)};
}

void IlluminatedPanel::resizeEvent(QResizeEvent*) {
    layer_->setGeometry(rect());
}

void IlluminatedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (crossFade_.isShowing()) {
        crossFade_.paint(painter);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setClipPath(continuousRoundedRect(bounds, kCornerRadius));
    painter.fillRect(bounds, surfaceWindowColor(*this, state_.surface()));
    // The header's gradient is drawn here rather than by the header, so the
    // glow of its buttons lies over it, not under an opaque fill.
    const QRectF header(QRect(header_->pos(), header_->size()));
    painter.fillRect(header, TourLook::of(state_, *this).palette.headerGradient().over(header));
    for (const Glow& glow : glows()) glow.modifier.paintGlow(painter, glow.rect, glow.amount);
}

void IlluminatedPanel::paintSpotlight(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.save();
    painter.setClipPath(continuousRoundedRect(bounds, kCornerRadius));
    const QColor window = surfaceWindowColor(*this, state_.surface());
    const std::pair<const QWidget*, qreal> sections[] = {
        {header_, pose_.headerOpacity},
        {daemonCard_, pose_.daemonOpacity},
        {coolingBlock_, pose_.coolingOpacity},
        {chips_, pose_.chipsOpacity},
    };
    for (const auto& [section, opacity] : sections)
        if (opacity < 1) painter.fillRect(sectionRect(*section), atOpacity(window, 1 - opacity));
    for (const Glow& glow : glows()) glow.modifier.paintRing(painter, glow.rect, glow.amount);
    painter.restore();
    // The first step's accent outline cross-fades with the plain one.
    const qreal accent = pose_.outlineAccent;
    paintCachedRoundedRect(painter, bounds, kCornerRadius, Qt::transparent, atOpacity(Qt::white, kOutlineOpacity), 1,
                           {.opacity = 1 - accent});
    paintCachedRoundedRect(painter, bounds, kCornerRadius, Qt::transparent,
                           atOpacity(state_.accentColor(), kAccentOutlineOpacity), 2,
                           {.opacity = accent});
}

}  // namespace kelvane
