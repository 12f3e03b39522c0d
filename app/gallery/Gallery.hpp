#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPointF>
#include <QString>

#include "text/AppLanguage.hpp"
#include "theme/AppearanceSurface.hpp"
#include "theme/ColorScheme.hpp"

class QObject;
class QWidget;

namespace kelvane {
class AppState;
class HardwareReader;
}

// The view gallery: one program that draws every view of the application,
// in each state worth a look, into PNG files. Each file of sheets registers
// its drawing functions with KELVANE_GALLERY_SHEET; the program runs every
// sheet once per device pixel ratio (1 and 2) and names each picture
// "<name>@<ratio>x.png".
namespace kelvane::gallery {

class Context {
public:
    Context(QDir dir, qreal ratio) : dir_(std::move(dir)), ratio_(ratio) {}

    qreal ratio() const { return ratio_; }
    bool failed() const { return failed_; }

    // Shows `widget` offscreen, settles its layout and finished animations,
    // and saves what it draws as "<name>@<ratio>x.png".
    void save(QWidget& widget, const QString& name);
    // Saves an image drawn by hand; its device pixel ratio should be ratio().
    void save(const QImage& image, const QString& name);
    // A blank image of `width` x `height` points at this ratio.
    QImage canvas(int width, int height, const QColor& background = Qt::white) const;

private:
    QDir dir_;
    qreal ratio_;
    bool failed_ = false;
};

using SheetFunction = void (*)(Context&);

struct Sheet {
    QString name;
    SheetFunction draw;
};

// Every registered sheet, in name order.
std::vector<Sheet>& sheets();

struct Registrar {
    Registrar(const char* name, SheetFunction draw);
};

// One appearance to draw a view in: a surface, and the system appearance
// that the `system` (glass) surface follows.
struct Appearance {
    AppearanceSurface surface;
    ColorScheme systemScheme;
    // "glass-light", "glass-dark", "pure-light", "pure-black".
    QString name() const;
};
// Glass in light and dark, pure white and pure black.
const std::vector<Appearance>& appearances();
// Both languages; name() gives "en" or "zh".
const std::vector<AppLanguage>& languages();
QString languageName(AppLanguage language);

// Makes the application's palette light or dark, as the system would.
void setSystemScheme(ColorScheme scheme);

// Ends every finite running animation under `root` at its last frame, and
// holds every endless one (a turning fan, a spinner) at one fixed moment, so
// each run draws the same pictures.
void finishAnimations(QObject& root);
// Where an endless animation is held: its time in milliseconds, a spinner's phase.
constexpr int kHeldLoopMs = 100;
constexpr int kHeldSpinnerPhase = 0;

// Sends `widget` a left-button mouse event of `type` at `at`, as a press,
// drag or release of the button would.
void mouse(QWidget& widget, QEvent::Type type, QPointF at);

// The fixed "now" of every picture: 2026-12-11 14:37:20 local time.
std::chrono::system_clock::time_point galleryNow();

// A state in snapshot mode (no disk, no daemon, no timers) with galleryNow()
// as its clock, in `language`, on `appearance`, reading `hardware` (none when
// null; GallerySeeds.hpp publishes a standard machine). Sheets then set the
// published members they want to show.
std::unique_ptr<AppState> makeState(const Appearance& appearance, AppLanguage language,
                                    std::shared_ptr<HardwareReader> hardware = nullptr);

}  // namespace kelvane::gallery

#define KELVANE_GALLERY_CONCAT2(a, b) a##b
#define KELVANE_GALLERY_CONCAT(a, b) KELVANE_GALLERY_CONCAT2(a, b)
// KELVANE_GALLERY_SHEET(name) { ...draw with `gallery`... }
// Each sheet takes its own __COUNTER__ value (not __LINE__), so sheets of
// files compiled as one unit never share a name.
#define KELVANE_GALLERY_SHEET(sheetName) KELVANE_GALLERY_SHEET_NUMBERED(sheetName, __COUNTER__)
#define KELVANE_GALLERY_SHEET_NUMBERED(sheetName, n)                                                              \
    static void KELVANE_GALLERY_CONCAT(drawSheet_, n)(::kelvane::gallery::Context & gallery);                     \
    static const ::kelvane::gallery::Registrar KELVANE_GALLERY_CONCAT(registerSheet_, n)(                          \
        sheetName, &KELVANE_GALLERY_CONCAT(drawSheet_, n));                                                       \
    static void KELVANE_GALLERY_CONCAT(drawSheet_, n)(::kelvane::gallery::Context & gallery)
