#include "onboarding/IlluminatedPanel.hpp"

#include <QPainter>
#include <QVBoxLayout>

#include "onboarding/ReplicaCoolingModeBlock.hpp"
#include "onboarding/ReplicaDaemonCard.hpp"
#include "onboarding/ReplicaHeader.hpp"
#include "onboarding/ReplicaSensorChips.hpp"
#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "theme/HoverCardHighlight.hpp"
#include "theme/InsetBorder.hpp"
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
      daemonCard_(nullptr), coolingBlock_(nullptr), chips_(nullptr), pose_(TourStepPose::forStep(state.onboardingStep())) {
    setObjectName(QStringLiteral("illuminatedPanel"));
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

    connectLookChanges(state_, this, [this] { update(); });
    // The daemon card's glow turns green with the daemon.
    connect(&state_, &AppState::helperRunningChanged, this, qOverload<>(&QWidget::update));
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

std::vector<IlluminatedPanel::Glow> IlluminatedPanel::glows() const {
    const QColor accent = state_.accentColor();
    return {
        {{pose_.headerGlow > 0, accent, ReplicaHeader::kGlowCornerRadius},
         QRectF(header_->buttonsRect().translated(header_->pos())),
         pose_.headerGlow * pose_.headerOpacity},
        {{pose_.daemonGlow > 0, daemonCard_->glowColor(), ReplicaDaemonCard::kCornerRadius},
         sectionRect(*daemonCard_),
         pose_.daemonGlow * pose_.daemonOpacity},
        {{pose_.coolingGlow > 0, accent, ReplicaCoolingModeBlock::kGlowCornerRadius},
         sectionRect(*coolingBlock_),
         pose_.coolingGlow * pose_.coolingOpacity},
    };
}

QColor IlluminatedPanel::outlineColor() const {
    return blendColors(atOpacity(Qt::white, kOutlineOpacity), atOpacity(state_.accentColor(), kAccentOutlineOpacity),
                       pose_.outlineAccent);
}

qreal IlluminatedPanel::outlineWidth() const {
    return 1 + pose_.outlineAccent;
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
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.setClipPath(continuousRoundedRect(bounds, kCornerRadius));
    painter.fillRect(bounds, surfaceWindowColor(*this, state_.surface()));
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
    strokeInside(painter, bounds, kCornerRadius, outlineColor(), outlineWidth());
}

}  // namespace kelvane
