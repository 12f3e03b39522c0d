/*
 * Provides the shared machinery of the gallery. A list of sheets fills up during static
 * initialisation, and a Context turns widgets or hand-drawn images into PNG files named by device
 * pixel ratio. Helpers make each run draw the same picture. makeState builds an AppState whose
 * hardware, daemon, login item, settings and clock are all replaced by local objects that never
 * touch the machine. The palette set by setSystemScheme applies to the whole process, so callers
 * reset it to light after each picture, and finishAnimations and galleryNow freeze time so
 * repeated runs give identical images.
 */
#include "gallery/Gallery.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include <QAbstractAnimation>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QWidget>

#include "state/AppState.hpp"
#include "state/DaemonClient.hpp"
#include "state/HardwareReader.hpp"
#include "state/LoginItemService.hpp"
#include "theme/KelvSpinner.hpp"

namespace kelvane::gallery {

namespace {

// No fans, no sensors: sheets publish the readings they show themselves.
class NoHardware final : public HardwareReader {
public:
    // Claims a controller while both read methods return empty lists, so a state reading it gets
    // no fans and no readings.
    bool hasSMC() const override { return true; }
    std::vector<FanSnapshot> readFans() override { return {}; }
    std::vector<TemperatureReading> readAllSensors() override { return {}; }
};

// No daemon: every request fails as a missing socket would, and no socket
// of a daemon running on this machine is ever touched.
class NoDaemon final : public DaemonClient {
public:
    HelperResponse send(const HelperRequest&, int) override { throw std::runtime_error("no daemon in the gallery"); }
};

// Both registration calls do nothing and the status always reads notRegistered, so no sheet
// changes the machine's login items.
class NoLoginItem final : public LoginItemService {
public:
    void register_() override {}
    void unregister() override {}
    Status status() const override { return Status::notRegistered; }
};

// Settings of the gallery's states: read from and kept in a private folder.
QTemporaryDir& scratch() {
    // Created on the first call and kept for the process, and every state made in this process
    // shares it, so a setting one state writes to settings.ini can be read by the next.
    // QTemporaryDir removes the folder when the static is destroyed at exit.
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

// The list is a function-local static so it exists before any Registrar in another translation
// unit appends to it during static initialisation. Entries keep the order in which those
// constructors ran.
std::vector<Sheet>& sheets() {
    static std::vector<Sheet> list;
    return list;
}

// Runs before main through the statics of KELVANE_GALLERY_SHEET. A duplicate name is not checked
// and becomes a second entry.
Registrar::Registrar(const char* name, SheetFunction draw) {
    sheets().push_back({QString::fromUtf8(name), draw});
}

void Context::save(QWidget& widget, const QString& name) {
    // The first processEvents lays the shown widget out, finishAnimations jumps to final frames,
    // and the second processEvents repaints at those frames before the grab.
    widget.setAttribute(Qt::WA_DontShowOnScreen, false);
    widget.show();
    QApplication::processEvents();
    finishAnimations(widget);
    QApplication::processEvents();
    save(widget.grab().toImage(), name);
}

void Context::save(const QImage& image, const QString& name) {
    const QString file = QStringLiteral("%1@%2x.png").arg(name).arg(ratio_);
    const QString path = dir_.filePath(file);
    // A failed write is reported and remembered in failed_ but does not stop the run; main turns
    // it into exit code 1. Each written path goes to stdout, one per line.
    if (!image.save(path)) {
        std::fprintf(stderr, "kelvane-gallery: cannot write %s\n", qPrintable(path));
        failed_ = true;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

QImage Context::canvas(int width, int height, const QColor& background) const {
    // Pixels are points times the ratio, rounded: 300 x 200 at ratio 2 gives 600 x 400 pixels, and
    // the device pixel ratio lets painters keep working in points.
    QImage image(qRound(width * ratio_), qRound(height * ratio_), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio_);
    image.fill(background);
    return image;
}

QString Appearance::name() const {
    switch (surface) {
        case AppearanceSurface::system:
            // Only the glass surface depends on the system scheme; both pure surfaces keep one
            // name whatever systemScheme holds.
            return systemScheme == ColorScheme::dark ? QStringLiteral("glass-dark") : QStringLiteral("glass-light");
        case AppearanceSurface::pureLight:
            return QStringLiteral("pure-light");
        case AppearanceSurface::pureBlack:
            return QStringLiteral("pure-black");
    }
    // Reached only for a value outside the enumerators, and yields an empty name.
    return QString();
}

const std::vector<Appearance>& appearances() {
    static const std::vector<Appearance> list = {
        {AppearanceSurface::system, ColorScheme::light},
        {AppearanceSurface::system, ColorScheme::dark},
        {AppearanceSurface::pureLight, ColorScheme::light},
        {AppearanceSurface::pureBlack, ColorScheme::light},
    };
    return list;
}

const std::vector<AppLanguage>& languages() {
    static const std::vector<AppLanguage> list = {AppLanguage::en, AppLanguage::zhHans};
    return list;
}

QString languageName(AppLanguage language) {
    return language == AppLanguage::zhHans ? QStringLiteral("zh") : QStringLiteral("en");
}

void setSystemScheme(ColorScheme scheme) {
    if (scheme == ColorScheme::dark) {
        // QPalette's two-colour constructor takes the button colour and the window colour and
        // derives the other roles; the text roles are then forced to white.
        QPalette dark(QColor(50, 50, 52), QColor(30, 30, 32));
        dark.setColor(QPalette::WindowText, Qt::white);
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::ButtonText, Qt::white);
        QGuiApplication::setPalette(dark);
    } else {
        // A default-constructed palette restores Qt's light default. main and HistorySheet::save
        // call this with light after each picture, so a dark palette cannot leak into the next
        // one.
        QGuiApplication::setPalette(QPalette());
    }
}

void finishAnimations(QObject& root) {
    for (QVariantAnimation* animation : root.findChildren<QVariantAnimation*>()) {
        // Stopped or paused animations are left alone, so an animation held earlier keeps its
        // time.
        if (animation->state() != QAbstractAnimation::Running) continue;
        if (animation->loopCount() != -1) {
            // Setting a finite animation's time to its total duration puts it on its last frame
            // and ends it.
            animation->setCurrentTime(animation->totalDuration());
        } else {
            // An endless loop has no last frame, so it is moved to kHeldLoopMs and paused there.
            animation->setCurrentTime(kHeldLoopMs);
            animation->pause();
        }
    }
    // Spinners are held through their own holdAt, separately from the QVariantAnimation pass.
    for (KelvSpinner* spinner : root.findChildren<KelvSpinner*>()) spinner->holdAt(kHeldSpinnerPhase);
}

std::chrono::system_clock::time_point galleryNow() {
    // The fields are local time: tm_mon counts from zero and tm_year from 1900, and tm_isdst -1
    // lets mktime decide daylight saving. The clock face is therefore the same everywhere, while
    // the instant differs between time zones.
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 11;
    local.tm_hour = 14;
    local.tm_min = 37;
    local.tm_sec = 20;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

std::unique_ptr<AppState> makeState(const Appearance& appearance, AppLanguage language,
                                    std::shared_ptr<HardwareReader> hardware) {
    // The palette is set first, so the state and any view built for it start under the
    // appearance's system scheme.
    setSystemScheme(appearance.systemScheme);
    AppStateServices services;
    // The snapshot folder is the shared scratch folder.
    services.arguments = QStringList{QStringLiteral("Kelvane"), QStringLiteral("--snapshot-dir"), scratch().path()};
    if (!hardware) hardware = std::make_shared<NoHardware>();
    // Each call returns the same shared reader, so every hardware read of the state sees the same
    // fans and readings.
    services.makeHardware = [hardware] { return hardware; };
    services.daemon = std::make_shared<NoDaemon>();
    services.defaults = std::make_shared<QSettings>(scratch().filePath(QStringLiteral("settings.ini")),
                                                    QSettings::IniFormat);
    services.applicationSupport = [] { return std::filesystem::path(scratch().path().toStdString()); };
    services.clock = [] { return galleryNow(); };
    services.loginItem = std::make_shared<NoLoginItem>();
    services.watchSystemWake = false;
    auto state = std::make_unique<AppState>(std::move(services));
    // Language and surface are applied after construction through the state's own setters.
    state->setLanguage(language);
    state->setSurface(appearance.surface);
    return state;
}

void mouse(QWidget& widget, QEvent::Type type, QPointF at) {
    // Qt reports the buttons held after the event, so a release carries no held button while a
    // press or drag carries the left one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    // sendEvent delivers synchronously to this widget alone, with `at` taken in the widget's own
    // coordinates.
    QCoreApplication::sendEvent(&widget, &event);
}

}  // namespace kelvane::gallery
