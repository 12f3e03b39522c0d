#include "shell/TourWindowController.hpp"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "shell/SpotlightOverlayWindow.hpp"
#include "state/AppState.hpp"

namespace kelvane {

namespace {

// Takes Escape from every window of the application while the tour is open.
class TourEscapeFilter final : public QObject {
public:
    TourEscapeFilter(AppState& state, QObject* parent) : QObject(parent), state_(state) {
        setObjectName(QStringLiteral("tourEscapeFilter"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return QObject::eventFilter(watched, event);
        if (type == QEvent::ShortcutOverride) {
            // No Escape shortcut fires while the tour is open: the key press is ours.
            event->accept();
            return true;
        }
        // The tour ends on the next turn of the event loop, not inside this
        // delivery; the call is dropped if the state is gone by then.
        QMetaObject::invokeMethod(&state_, &AppState::completeOnboarding, Qt::QueuedConnection);
        return true;
    }

private:
    AppState& state_;
};

}  // namespace

TourWindowController::TourWindowController(AppState& state, ContentFactory content, QObject* parent)
    : QObject(parent), state_(state), content_(std::move(content)), placement_(currentTourRectangle) {
    connect(&state_, &AppState::onboardingPresented, this, &TourWindowController::present);
    connect(&state_, &AppState::onboardingCompleted, this, &TourWindowController::complete);
}

TourWindowController::~TourWindowController() {
    if (escapeFilter_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(escapeFilter_);
    delete window_.data();
}

QRect TourWindowController::tourRectangle(const std::vector<ScreenFrame>& screens,
                                          std::optional<std::size_t> mainScreen, const QPoint& cursor) {
    for (const ScreenFrame& screen : screens)
        if (screen.frame.contains(cursor)) return screen.available;
    if (mainScreen && *mainScreen < screens.size()) return screens[*mainScreen].available;
    if (!screens.empty()) return screens.front().available;
    return kNoScreenRect;
}

QRect TourWindowController::currentTourRectangle() {
    std::vector<ScreenFrame> frames;
    std::optional<std::size_t> mainScreen;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen()) mainScreen = frames.size();
        frames.push_back({screen->geometry(), screen->availableGeometry()});
    }
    return tourRectangle(frames, mainScreen, QCursor::pos());
}

void TourWindowController::present() {
    if (!escapeFilter_) {
        escapeFilter_ = new TourEscapeFilter(state_, this);
        QCoreApplication::instance()->installEventFilter(escapeFilter_);
    }
    const QRect target = placement_();
    if (!window_) {
        window_ = new SpotlightOverlayWindow(content_);
        state_.setOnboardingWindow(window_);
    }
    // Presenting again moves the same window and its content to the screen
    // under the pointer; the content follows the new step by itself.
    window_->setGeometry(target);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void TourWindowController::complete() {
    if (escapeFilter_) {
        QCoreApplication::instance()->removeEventFilter(escapeFilter_);
        escapeFilter_->deleteLater();
        escapeFilter_ = nullptr;
    }
    if (window_) {
        // The caller may be one of the window's own buttons: delete it later.
        window_->hide();
        window_->deleteLater();
        window_ = nullptr;
    }
}

}  // namespace kelvane
