// Gallery sheets of the kit's controls: every control in each of its states,
// on each surface, in both languages, as the views use them.
#include <functional>
#include <memory>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "gallery/Gallery.hpp"
#include "text/L10n.hpp"
#include "theme/KelvBusyPill.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvCardButton.hpp"
#include "theme/KelvCheckBox.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvMenuPicker.hpp"
#include "theme/KelvPressButtonStyle.hpp"
#include "theme/KelvSegmentedPicker.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvStepper.hpp"
#include "theme/KelvSwitch.hpp"
#include "theme/KelvTextField.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/MenuBarLayoutStyle.hpp"
#include "theme/MenuBarStyle.hpp"
#include "theme/MenuBarTempDisplayMode.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"
#include "theme/Symbols.hpp"
#include "theme/TemperatureColor.hpp"

using namespace kelvane;

namespace {

// Renders gallery images of the kit's controls for every appearance and language: one sheet with
// each control in its plain, hovered, held, focused and disabled states, one with a picker's menu
// open over the window, and one comparing a released card with a pressed one. KitSheet owns the
// window and builds it row by row: a row's callback calls put, which parents and queues widgets,
// and row then lays them left to right. States that need a shown window, such as hovers and mouse
// presses, are queued in `after` and run once the window is up. Focus rings are drawn at grab
// time, one control at a time, and pasted into the picture. Held buttons are let go before the
// sheet and its window are destroyed.
constexpr int kSheetWidth = 1060;
constexpr int kCaptionWidth = 170;
// Captions sit at x 10 and are kCaptionWidth wide, so 170 + 10 = 180 starts the first control
// exactly at the caption's right edge.
constexpr int kLeft = kCaptionWidth + 10;

// A caption in the secondary colour of the surface it stands on.
class KitCaption : public QWidget {
public:
    KitCaption(const QString& text, qreal points, QWidget* parent) : QWidget(parent), text_(text), points_(points) {}

protected:
    // The pen colour comes from colorSchemeOf on this widget at each paint, so one caption class
    // reads correctly on light and dark sheets. The text is centred vertically in the whole rect,
    // so the height the caller sets decides where the line sits.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(secondaryColor(colorSchemeOf(*this)));
        KelvFont::drawText(painter, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text_, points_, QFont::Medium);
    }

private:
    QString text_;
    // Font size in points handed to KelvFont::drawText: 15 for sheet titles, 10.5 for row
    // captions.
    qreal points_;
};

// A preset card as the popover draws one: a card button a subclass draws into.
class PresetCard : public KelvCardButton {
public:
    // The symbol pointer is stored, not copied into a QString, so it must stay valid for the
    // card's whole life; every caller here passes a string literal. The palette is held by value.
    PresetCard(const QString& name, const QString& subtitle, const char* symbol, bool active,
               const ResolvedPalette& palette, QWidget* parent)
        : KelvCardButton(parent), name_(name), subtitle_(subtitle), symbol_(symbol), active_(active),
          palette_(palette) {}

protected:
    // The base class paints the card first, and the icon, text and checkmark are drawn over it.
    // The icon is a 22-point square at x 8, centred vertically: at height 40 its top is at y 9.
    // The name band ends at the centre line and the subtitle starts 1 point below it, so the two
    // lines sit on either side of the middle. The text is width - 60 wide, leaving room for the
    // checkmark centred 14 from the right: on a 150-wide card the text ends at 126.5 and the check
    // sits at x 136.
    void paintEvent(QPaintEvent* event) override {
        KelvCardButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour scheme comes from the base button's appearance(), not from the sheet, so the
        // card follows the surface it is placed on.
        const ColorScheme scheme = appearance();
        const QRectF icon(8, (height() - 22) / 2.0, 22, 22);
        // An active card gets an accent-filled icon tile with a white symbol and a bold name. An
        // inactive one gets the surface's track fill with an accent symbol.
        painter.fillPath(continuousRoundedRect(icon, 6),
                         active_ ? palette_.accent : palette_.surface.trackFill(scheme));
        Symbols::draw(painter, symbol_, icon.center(), 10.5, active_ ? QColor(Qt::white) : palette_.accent,
                      QFont::DemiBold);
        painter.setPen(primaryColor(scheme));
        KelvFont::drawText(painter, QRectF(36.5, height() / 2.0 - 14, width() - 60, 14),
                           Qt::AlignLeft | Qt::AlignBottom, name_, 11, active_ ? QFont::Bold : QFont::Medium);
        painter.setPen(secondaryColor(scheme));
        KelvFont::drawText(painter, QRectF(36.5, height() / 2.0 + 1, width() - 60, 12), Qt::AlignLeft | Qt::AlignTop,
                           subtitle_, 8.8);
        if (active_)
            Symbols::draw(painter, "checkmark.circle.fill", QPointF(width() - 14, height() / 2.0), 11, palette_.accent);
    }

private:
    QString name_;
    QString subtitle_;
    const char* symbol_;
    bool active_;
    ResolvedPalette palette_;
};

// The enter event is sent at the widget's centre through sendEvent, so the widget handles it at
// once, as if the pointer had entered, without moving the real cursor. The scene and global
// positions are left at zero.
void hoverIn(QWidget& widget) {
    QEnterEvent enter(QPointF(widget.width() / 2.0, widget.height() / 2.0), QPointF(), QPointF());
    QCoreApplication::sendEvent(&widget, &enter);
}

// Setting down makes the button draw as held, and emitting pressed lets anything connected to that
// signal react as it would to a real press. No release follows, so the button stays held until
// setDown(false) is called.
void pressDown(QAbstractButton& button) {
    button.setDown(true);
    emit button.pressed();
}

// The sheet's window and the rows placed on it, top to bottom.
class KitSheet {
public:
    // The gallery's system scheme is set before the window is styled or any control is built. The
    // height of 100 lasts only until grab resizes the window to the height the rows have used.
    KitSheet(const gallery::Appearance& appearance, QColor accent)
        : appearance_(appearance), palette_{accent, appearance.surface} {
        gallery::setSystemScheme(appearance.systemScheme);
        window_.resize(kSheetWidth, 100);
        kelvSurfaceBackground(window_, appearance.surface);
    }

    QWidget& window() { return window_; }
    const ResolvedPalette& palette() const { return palette_; }
    // The scheme the controls actually use: effectiveScheme resolves the surface against the
    // appearance's system scheme.
    ColorScheme scheme() const { return appearance_.surface.effectiveScheme(appearance_.systemScheme); }
    AppearanceSurface surface() const { return appearance_.surface; }

    // The title takes a 26-point band, and y advances by 34, which leaves an 8-point gap before
    // the next row.
    void title(const QString& text) {
        auto* caption = new KitCaption(text, 15, &window_);
        caption->setGeometry(10, y_, kSheetWidth - 20, 26);
        y_ += 34;
    }

    // A row: its caption, then the widgets that `place` puts, laid from kLeft
    // once they are set up, each at its size hint unless given a size.
    template <typename Place>
    void row(const QString& caption, int height, Place&& place) {
        // The caption is as tall as the height passed in, but controls are centred on rowHeight_
        // from setRowHeight, so the two should match. For example, rowHeight_ 26 and a 19-high
        // control give a top of y_ + (26 - 19) / 2 = y_ + 3 with integer division. If rowHeight_
        // is left at 0, controls ride up above the row.
        auto* label = new KitCaption(caption, 10.5, &window_);
        label->setGeometry(10, y_, kCaptionWidth, height);
        // The callback runs before any layout, so size hints are read only after it has set
        // labels, texts and control sizes on its widgets.
        place();
        int x = kLeft;
        for (const Pending& item : pending_) {
            const QSize hint = item.widget->sizeHint();
            // A width or height of 0 means the widget's size hint is used. put(stepper, 96), for
            // instance, fixes the width at 96 and takes the height from the hint.
            const int w = item.width > 0 ? item.width : hint.width();
            const int h = item.height > 0 ? item.height : hint.height();
            item.widget->setGeometry(x, y_ + (rowHeight_ - h) / 2, w, h);
            // Controls are spaced 14 points apart, with no wrapping: a row wider than the sheet
            // runs off its right edge.
            x += w + 14;
        }
        // Clearing the queue keeps widgets from one row out of the next row's layout.
        pending_.clear();
        // A 12-point gap follows each row.
        y_ += height + 12;
    }

    // Parents the widget to the window at once, so the window owns and deletes it, and queues it
    // for layout with an optional fixed size. It returns the widget with its own type so the
    // caller can go on setting it up. A widget put outside a row's callback stays queued and is
    // laid out on the next row.
    template <typename W>
    W* put(W* widget, int width = 0, int height = 0) {
        widget->setParent(&window_);
        pending_.push_back({widget, width, height});
        return widget;
    }

    // The value stays in force for every later row until it is set again.
    void setRowHeight(int height) { rowHeight_ = height; }
    int y() const { return y_; }
    // Adds empty vertical space. drawMenu uses it to leave room in the picture around the picker
    // for the pasted menu.
    void skip(int points) { y_ += points; }

    // Shows the window at its full height and returns its picture, with the
    // controls in `focused` each drawn as it looks with keyboard focus.
    QImage grab(const std::vector<QWidget*>& focused = {}) {
        // y_ already includes the last row's 12-point gap, so adding 6 leaves an 18-point margin
        // below the last row.
        window_.resize(kSheetWidth, y_ + 6);
        window_.show();
        window_.activateWindow();
        // Processing events here lets the show and activation take effect before focusWidget is
        // read.
        QApplication::processEvents();
        // Activation focuses the first control: no focus but the ones asked for.
        if (QWidget* first = window_.focusWidget()) first->clearFocus();
        // A second pass repaints the window without the focus that was just cleared.
        QApplication::processEvents();
        gallery::finishAnimations(window_);
        QImage image = window_.grab().toImage();
        QPainter painter(&image);
        for (QWidget* control : focused) {
            // Giving each control focus in turn takes it from the previous one, so each patch
            // shows a single focus ring. The last control keeps focus in the live window
            // afterwards.
            control->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            // The control's rect is padded by 4 points so the patch includes a ring drawn outside
            // the control. geometry() is in window coordinates only because put parents controls
            // directly to the window.
            const QRect area = control->geometry().adjusted(-4, -4, 4, 4);
            painter.drawImage(QRectF(area), window_.grab(area).toImage());
        }
        return image;
    }

private:
    gallery::Appearance appearance_;
    ResolvedPalette palette_;
    QWidget window_;
    // A widget waiting for the current row's layout; a width or height of 0 means the size hint is
    // used.
    struct Pending {
        QWidget* widget;
        int width;
        int height;
    };
    std::vector<Pending> pending_;
    // The top of the next band, starting with a 10-point top margin.
    int y_ = 10;
    // The band height that controls are centred in. It is 0 until setRowHeight is called.
    int rowHeight_ = 0;
};

// Only zhHans gets the Chinese string; every other language gets English. Both arguments are read
// as UTF-8.
QString tr2(AppLanguage language, const char* en, const char* zh) {
    return language == AppLanguage::zhHans ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}

// The quick-speed chip of the popover: lit or not.
KelvCapsulePill* speedChip(const ResolvedPalette& palette, ColorScheme scheme, int rpm, bool lit) {
    auto* chip = new KelvCapsulePill;
    // For example, rpm 2000 gives the label "2000 RPM".
    chip->setLabel(QStringLiteral("%1 RPM").arg(rpm));
    chip->setTextFont(9.8, KelvFont::Design::monospaced);
    chip->setPadding(6, 3.8);
    // The chip has a plain look (track fill, secondary medium text) and a lit look (accent fill,
    // white bold text), and setSelected(lit) chooses between them.
    chip->setLooks({{{palette.surface.trackFill(scheme)}}, secondaryColor(scheme), {}, 0, QFont::Medium},
                   {{{palette.accent}}, Qt::white, {}, 0, QFont::Bold});
    chip->setSelected(lit);
    chip->setPressFeedback(true);
    chip->setAccent(palette.accent);
    return chip;
}

// The popover header's round icon button, idle or under the pointer.
KelvCapsulePill* headerIconButton(const ResolvedPalette& palette, ColorScheme scheme, const char* symbol) {
    auto* button = new KelvCapsulePill;
    button->setSymbol(QString::fromLatin1(symbol));
    button->setSymbolFont(12, QFont::Medium);
    // Zero padding leaves the button's size to the caller, which puts it at 26 by 26.
    button->setPadding(0, 0);
    const AppearanceSurface surface = palette.surface;
    const KelvPillLook idle{{{surface.cardFill(scheme)}}, primaryColor(scheme), surface.cardBorder(scheme), 0.8};
    // The same look is passed for both states, so selection never changes the button; only
    // hovering gives it the card hover fill, accent ink and an accent border at 45% opacity.
    button->setLooks(idle, idle);
    button->setHoverLook({{{surface.cardHoverFill(scheme)}}, palette.accent, atOpacity(palette.accent, 0.45), 0.8});
    button->setPressFeedback(true);
    button->setAccent(palette.accent);
    return button;
}

// Builds one tab of the tab bar. An unselected tab has an empty fill and secondary medium text;
// the selected tab has an accent fill and white DemiBold text, and selection changes are animated
// over 160 ms.
KelvCapsulePill* tabPill(const ResolvedPalette& palette, ColorScheme scheme, const QString& title, const char* symbol,
                         bool selected) {
    auto* pill = new KelvCapsulePill;
    pill->setLabel(title);
    pill->setSymbol(QString::fromLatin1(symbol));
    pill->setSymbolFont(10.5, QFont::DemiBold);
    pill->setTextFont(11);
    pill->setPadding(10, 5);
    pill->setSpacing(4.5);
    pill->setLooks({{}, secondaryColor(scheme), {}, 0, QFont::Medium}, {{{palette.accent}}, Qt::white, {}, 0, QFont::DemiBold});
    pill->setSelectionAnimationMs(160);
    pill->setSelected(selected);
    pill->setAccent(palette.accent);
    return pill;
}

// Builds a press-feedback capsule filled with the accent gradient and white DemiBold text. The
// same look is used for both states, so selection leaves it unchanged.
KelvCapsulePill* gradientButton(const ResolvedPalette& palette, const QString& text) {
    auto* button = new KelvCapsulePill;
    button->setLabel(text);
    button->setTextFont(12);
    button->setPadding(14, 6);
    const KelvPillLook look{palette.accentGradient(), Qt::white, {}, 0, QFont::DemiBold};
    button->setLooks(look, look);
    button->setPressFeedback(true);
    button->setAccent(palette.accent);
    return button;
}

// Builds a non-clickable label capsule in the given fill and ink, with one look for both states.
KelvCapsulePill* badge(const QString& text, const QColor& fill, const QColor& ink) {
    auto* pill = new KelvCapsulePill;
    pill->setLabel(text);
    pill->setTextFont(9.2);
    pill->setPadding(6, 1.5);
    const KelvPillLook look{{{fill}}, ink, {}, 0, QFont::DemiBold};
    pill->setLooks(look, look);
    pill->setClickable(false);
    return pill;
}

// Builds the main control sheet with the rose accent, one row per control family. It then runs the
// queued hover and press steps, grabs the window with focus rings pasted in, and saves the image
// as "kit-<appearance>-<language>".
void drawControls(gallery::Context& gallery, const gallery::Appearance& appearance, AppLanguage language) {
    KitSheet sheet(appearance, KelvTheme(KelvTheme::rose).accent());
    const ResolvedPalette& palette = sheet.palette();
    const ColorScheme scheme = sheet.scheme();
    const L10n l10n(language);
    // A shorthand for tr2 with this sheet's language captured.
    const auto t = [language](const char* en, const char* zh) { return tr2(language, en, zh); };
    // Controls to be shown with a keyboard-focus ring; grab gives each one focus in turn.
    std::vector<QWidget*> focused;
    std::vector<std::function<void()>> after;  // states set once shown

    sheet.title(QStringLiteral("Kit controls · %1 · %2").arg(appearance.name(), gallery::languageName(language)));

    sheet.setRowHeight(44);
    // Five 150×40 cards in a 44-point band, so each sits 2 points below the row top. Only index 2
    // (Automatic) is active and uses the sparkles symbol; index 1 is hovered, index 3 held, and
    // index 4 focused.
    sheet.row(QStringLiteral("card: plain, hover, on, held, focus"), 44, [&] {
        const char* names[] = {"Gentle Breeze", "Cool Curve", "Automatic", "Full Blast", "Silent"};
        const char* zhNames[] = {"微风常转", "清凉曲线", "系统自动", "全速狂飙", "静音"};
        for (int i = 0; i < 5; ++i) {
            auto* card = sheet.put(new PresetCard(t(names[i], zhNames[i]), QStringLiteral("2400 RPM"),
                                                  i == 2 ? "sparkles" : "wind", i == 2, palette, nullptr),
                                   150, 40);
            card->setHighlight(kelvCardSurface(sheet.surface(), i == 2, palette, 9.5));
            if (i == 1) after.push_back([card] { hoverIn(*card); });
            if (i == 3) after.push_back([card] { pressDown(*card); });
            if (i == 4) focused.push_back(card);
        }
    });

    sheet.setRowHeight(26);
    sheet.row(QStringLiteral("segmented: 240, focus, disabled"), 26, [&] {
        // The first picker has two layout titles with the first selected. The second has one
        // segment per display mode, in allCases order, with the third selected and focus. The
        // third has the languages, disabled.
        auto* layout = sheet.put(new KelvSegmentedPicker, 240, 22);
        layout->setTexts({MenuBarLayoutStyle(MenuBarLayoutStyle::compactWide).title(l10n),
                          MenuBarLayoutStyle(MenuBarLayoutStyle::classic).title(l10n)});
        layout->setCurrentIndex(0);
        auto* area = sheet.put(new KelvSegmentedPicker, 240, 22);
        QStringList modes;
        for (MenuBarTempDisplayMode mode : MenuBarTempDisplayMode::allCases()) modes << mode.title(l10n);
        area->setTexts(modes);
        // Index 2 selects the third mode, so there must be at least three cases.
        area->setCurrentIndex(2);
        area->setAccent(palette.accent);
        focused.push_back(area);
        auto* languages = sheet.put(new KelvSegmentedPicker, 164, 22);
        languages->setTexts({QStringLiteral("简体中文"), QStringLiteral("English")});
        // Chinese is listed first, so zhHans selects 0 and every other language selects 1.
        languages->setCurrentIndex(language == AppLanguage::zhHans ? 0 : 1);
        languages->setEnabled(false);
    });
    sheet.row(QStringLiteral("small, mini, pressed"), 26, [&] {
        auto* small = sheet.put(new KelvSegmentedPicker, 126, 19);
        small->setControlSize(KelvControlSize::small);
        small->setTexts({QStringLiteral("简体中文"), QStringLiteral("English")});
        small->setCurrentIndex(1);
        auto* mini = sheet.put(new KelvSegmentedPicker, 150, 16);
        mini->setControlSize(KelvControlSize::mini);
        // The mini picker has symbol-only segments: each text is empty and only a symbol name is
        // given.
        mini->setSegments({{QString(), QStringLiteral("waveform.path.ecg")}, {QString(), QStringLiteral("thermometer.medium")},
                           {QString(), QStringLiteral("gearshape")}});
        mini->setCurrentIndex(0);
        auto* pressed = sheet.put(new KelvSegmentedPicker, 240, 22);
        pressed->setTexts({t("Wide Compact", "宽排紧凑"), t("Classic", "经典原版")});
        pressed->setCurrentIndex(0);
        // The press lands on segment 1 while segment 0 is current, and no release is sent, so the
        // picture shows the second segment held under the first one's selection.
        after.push_back(
            [pressed] { gallery::mouse(*pressed, QEvent::MouseButtonPress, pressed->segmentRect(1).center()); });
    });

    sheet.setRowHeight(28);
    sheet.row(QStringLiteral("switch: off, on, held, focus, off"), 28, [&] {
        for (int i = 0; i < 5; ++i) {
            auto* toggle = sheet.put(new KelvSwitch);
            toggle->setLabel(i == 0 ? t("Launch Kelvane at Login", "开机自动启动 Kelvane") : QString());
            toggle->setAccent(palette.accent);
            // Index 0 is off with the label, 1 is on, 2 is on and held, 3 is off with focus, and 4
            // is on and disabled.
            toggle->setChecked(i != 0 && i != 3);
            // setDown alone changes only the drawn state; unlike pressDown, it emits no pressed
            // signal.
            if (i == 2) toggle->setDown(true);
            if (i == 3) focused.push_back(toggle);
            if (i == 4) toggle->setEnabled(false);
        }
        // Two more unlabelled switches, both on, at small and mini sizes.
        for (KelvControlSize size : {KelvControlSize::small, KelvControlSize::mini}) {
            auto* toggle = sheet.put(new KelvSwitch);
            toggle->setControlSize(size);
            toggle->setAccent(palette.accent);
            toggle->setChecked(true);
        }
    });
    sheet.setRowHeight(22);
    sheet.row(QStringLiteral("checkbox: off, on, held, focus, off"), 22, [&] {
        for (int i = 0; i < 5; ++i) {
            auto* box = sheet.put(new KelvCheckBox);
            box->setLabel(i == 0 ? t("Launch Kelvane at Login", "开机自动启动 Kelvane（推荐）") : QString());
            box->setLabelFont(11.5, QFont::Medium);
            box->setAccent(palette.accent);
            // The states follow the switch row: indexes 1, 2 and 4 are checked, 2 is held, 3 is
            // focused and 4 is disabled.
            box->setChecked(i == 1 || i == 2 || i == 4);
            if (i == 2) box->setDown(true);
            if (i == 3) focused.push_back(box);
            if (i == 4) box->setEnabled(false);
        }
    });

    sheet.setRowHeight(28);
    sheet.row(QStringLiteral("stepper: 30…98, ends, held, focus"), 28, [&] {
        // 30 and 98 are the two ends of the range, so the second and third steppers sit at their
        // limits.
        const double values[] = {61, 30, 98, 45, 72};
        for (int i = 0; i < 5; ++i) {
            auto* stepper = sheet.put(new KelvStepper, 96);
            stepper->setRange(30, 98);
            stepper->setValue(values[i]);
            // QString::arg on a double drops a zero fraction, so 61 gives "61°C".
            stepper->setLabel(QStringLiteral("%1°C").arg(values[i]));
            stepper->setLabelFont(11.5, QFont::Normal, KelvFont::Design::monospaced);
            stepper->setAccent(palette.accent);
            // The 45 stepper gets a press on its up arrow, with no release.
            if (i == 3)
                after.push_back(
                    [stepper] { gallery::mouse(*stepper, QEvent::MouseButtonPress, stepper->upRect().center()); });
            if (i == 4) focused.push_back(stepper);
        }
    });

    sheet.setRowHeight(26);
    sheet.row(QStringLiteral("slider: 40 %, held, focus"), 26, [&] {
        for (int i = 0; i < 3; ++i) {
            auto* slider = sheet.put(new KelvSlider, 200);
            slider->setRange(1350, 6250);
            // 4900 is the range width, 6250 - 1350, so 40% of it lands at 1350 + 1960 = 3310.
            slider->setValue(1350 + 0.4 * 4900);
            slider->setAccent(palette.accent);
            if (i == 1)
                after.push_back(
                    [slider] { gallery::mouse(*slider, QEvent::MouseButtonPress, slider->knobRect().center()); });
            if (i == 2) focused.push_back(slider);
        }
    });
    sheet.row(QStringLiteral("small 0, ½, 1; disabled; mini"), 26, [&] {
        // These sliders have no range set and take values of 0, 0.5 and 1.
        for (double fraction : {0.0, 0.5, 1.0}) {
            auto* slider = sheet.put(new KelvSlider, 140);
            slider->setControlSize(KelvControlSize::small);
            slider->setValue(fraction);
            slider->setAccent(palette.accent);
        }
        auto* disabled = sheet.put(new KelvSlider, 140);
        disabled->setControlSize(KelvControlSize::small);
        disabled->setValue(0.6);
        disabled->setEnabled(false);
        auto* mini = sheet.put(new KelvSlider, 120);
        mini->setControlSize(KelvControlSize::mini);
        mini->setValue(0.3);
        mini->setAccent(palette.accent);
    });

    sheet.setRowHeight(34);
    sheet.row(QStringLiteral("spinner: mini ×0.72 … regular"), 34, [&] {
        // Diameters run from 72% of the mini size up to the regular size; a further 16-point
        // spinner is drawn in the accent colour.
        const qreal diameters[] = {KelvSpinner::diameterFor(KelvControlSize::mini) * 0.72,
                                   KelvSpinner::diameterFor(KelvControlSize::mini),
                                   KelvSpinner::diameterFor(KelvControlSize::small),
                                   KelvSpinner::diameterFor(KelvControlSize::regular)};
        for (qreal diameter : diameters) {
            auto* spinner = new KelvSpinner;
            spinner->setDiameter(diameter);
            sheet.put(spinner);
        }
        auto* tinted = new KelvSpinner;
        tinted->setDiameter(16);
        tinted->setColor(palette.accent);
        sheet.put(tinted);
    });

    sheet.setRowHeight(26);
    sheet.row(QStringLiteral("chips: lit, plain, pressed; split"), 26, [&] {
        const int speeds[] = {2000, 3600, 5600};
        for (int i = 0; i < 3; ++i) {
            // The 2000 RPM chip is lit, and the 5600 RPM chip is held after the window is shown.
            auto* chip = sheet.put(speedChip(palette, scheme, speeds[i], i == 0), 96);
            if (i == 2) after.push_back([chip] { pressDown(*chip); });
        }
        for (bool split : {true, false}) {
            auto* toggle = new KelvCapsulePill;
            toggle->setLabel(split ? t("Split", "独立调速") : t("Sync", "同步调速"));
            toggle->setSymbol(split ? QStringLiteral("link.badge.plus") : QStringLiteral("link"));
            toggle->setSymbolFont(9.5, QFont::Normal);
            toggle->setTextFont(10);
            toggle->setSpacing(3);
            toggle->setPadding(6, 2);
            // Both toggles share the same plain and soft-accent looks; only the split one is
            // selected.
            toggle->setLooks({{}, secondaryColor(scheme), {}, 0, QFont::Medium},
                             {{{palette.accentSoft()}}, palette.accent, {}, 0, QFont::Medium});
            toggle->setSelected(split);
            toggle->setPressFeedback(true);
            sheet.put(toggle);
        }
    });
    sheet.row(QStringLiteral("icon buttons, badges, chips"), 30, [&] {
        for (int i = 0; i < 3; ++i) {
            // Zero padding makes the forced 26×26 size the button's only size. Index 1 is hovered
            // and index 2 is focused.
            auto* button = sheet.put(headerIconButton(palette, scheme, i == 0 ? "waveform.path.ecg" : "gearshape"), 26, 26);
            if (i == 1) after.push_back([button] { hoverIn(*button); });
            if (i == 2) focused.push_back(button);
        }
        sheet.put(badge(t("Auto", "系统自动"), palette.surface.trackFill(scheme), secondaryColor(scheme)));
        sheet.put(badge(t("Curve", "曲线控温"), palette.accentSoft(), palette.accent));
        auto* temperature = new KelvCapsulePill;
        // A single temperature colour is used for the dot, the text, and, at 12% opacity, the
        // fill.
        const QColor warm = temperatureColor(61);
        temperature->setLabel(QStringLiteral("61°C"));
        temperature->setDot(5.5, warm);
        temperature->setTextFont(10.5, KelvFont::Design::monospaced);
        temperature->setSpacing(3.5);
        temperature->setPadding(7, 4);
        const KelvPillLook chipLook{{{atOpacity(warm, 0.12)}}, warm, {}, 0, QFont::Bold};
        temperature->setLooks(chipLook, chipLook);
        temperature->setPressFeedback(true);
        sheet.put(temperature);
        auto* reset = new KelvCapsulePill;
        reset->setLabel(t("Reset Peaks", "重置峰值"));
        reset->setSymbol(QStringLiteral("arrow.counterclockwise"));
        reset->setTextFont(10.5);
        reset->setSymbolFont(10.5, QFont::Medium);
        reset->setPadding(8, 3.5);
        const KelvPillLook resetLook{{{palette.accentSoft()}}, palette.accent, {}, 0, QFont::Medium};
        reset->setLooks(resetLook, resetLook);
        reset->setPressFeedback(true);
        sheet.put(reset);
    });
    sheet.row(QStringLiteral("tabs, gradient buttons, busy"), 32, [&] {
        // The tab pills are children of this plain track rather than of the window, so row does
        // not lay them out; they are placed by hand below.
        auto* track = new QWidget;
        sheet.put(track, 300, 30);
        const char* tabs[][3] = {{"Curves", "预设与曲线", "waveform.path.ecg"},
                                 {"Sensors", "全部传感器", "thermometer.medium"},
                                 {"Settings", "设置", "gearshape"}};
        // Each pill takes its hint width at y 3 and 24 high, followed by a 3-point gap, so x ends
        // at 3 + the pill widths + 9, giving a 3-point margin at both ends and top and bottom of a
        // 30-high track.
        int x = 3;
        for (int i = 0; i < 3; ++i) {
            auto* pill = tabPill(palette, scheme, t(tabs[i][0], tabs[i][1]), tabs[i][2], i == 1);
            pill->setParent(track);
            const QSize hint = pill->sizeHint();
            pill->setGeometry(x, 3, hint.width(), 24);
            x += hint.width() + 3;
        }
        track->resize(x, 30);
        // The track under the pills: a capsule of the surface's track colour.
        auto* backdrop = new KelvCapsulePill(track);
        const KelvPillLook trackLook{{{palette.surface.trackFill(scheme)}}, {}, {}, 0};
        backdrop->setLooks(trackLook, trackLook);
        backdrop->setClickable(false);
        backdrop->setGeometry(0, 0, x, 30);
        // The backdrop is created after the pills, so it would stack above them; lower puts it
        // underneath.
        backdrop->lower();
        auto* next = gradientButton(palette, t("Next", "下一步"));
        next->setSymbol(QStringLiteral("arrow.right"), KelvCapsulePill::SymbolSide::trailing);
        next->setSymbolFont(10.5, QFont::Bold);
        sheet.put(next);
        auto* install = gradientButton(palette, t("Auth…", "授权中"));
        install->setTextFont(11);
        install->setPadding(11, 5);
        install->setSpacing(5);
        setPillBusy(*install, true, {t("Install", "立即安装"), t("Auth…", "授权中")}, 0.72);
        sheet.put(install);
        auto* shield = gradientButton(palette, t("Install Fan Control Service", "立即安装风扇调速服务"));
        shield->setSymbol(QStringLiteral("shield.lefthalf.filled"));
        shield->setSymbolFont(13, QFont::Normal);
        shield->setSpacing(6);
        shield->setCornerRadius(8.5);
        shield->setPadding(10, 8.5);
        // A fixed width of 280 for the long label.
        sheet.put(shield, 280);
    });

    sheet.setRowHeight(28);
    sheet.row(QStringLiteral("menu picker: focus, disabled, cut"), 28, [&] {
        for (int i = 0; i < 4; ++i) {
            // Four pickers listing every menu bar style. The first three are 190 wide with the
            // second style selected; the fourth is 150 wide with the third style selected. Index 1
            // has focus and index 2 is disabled.
            auto* picker = sheet.put(new KelvMenuPicker, i == 3 ? 150 : 190);
            for (MenuBarStyle style : MenuBarStyle::allCases()) picker->addItem(style.title(l10n));
            picker->setCurrentIndex(i == 3 ? 2 : 1);
            picker->setAccent(palette.accent);
            if (i == 1) focused.push_back(picker);
            if (i == 2) picker->setEnabled(false);
        }
    });
    sheet.row(QStringLiteral("text field: empty, text, focus"), 28, [&] {
        for (int i = 0; i < 3; ++i) {
            auto* field = sheet.put(new KelvTextField, 220);
            field->setTextFont(14, QFont::DemiBold);
            field->setPlaceholderText(t("Preset Name", "预设名称"));
            // The first field is left empty, so it shows the placeholder.
            if (i > 0) field->setText(t("Custom Curve 3", "自定义曲线 3"));
            field->setAccent(palette.accent);
            if (i == 2) focused.push_back(field);
        }
    });

    // The window is shown and its pending events handled before the queued steps run, so hovers
    // and presses reach visible, laid-out widgets whose rects are already set.
    sheet.window().show();
    QApplication::processEvents();
    for (const auto& step : after) step();
    const QImage image = sheet.grab(focused);
    gallery.save(image, QStringLiteral("kit-%1-%2").arg(appearance.name(), gallery::languageName(language)));
    // Let go of every held control before the window goes.
    for (QAbstractButton* button : sheet.window().findChildren<QAbstractButton*>()) button->setDown(false);
}

// The menu of a pop-up picker, open over it.
void drawMenu(gallery::Context& gallery, const gallery::Appearance& appearance, AppLanguage language) {
    // Uses the arctic accent, not rose, so the menu sheet is drawn in a different accent.
    KitSheet sheet(appearance, KelvTheme(KelvTheme::arctic).accent());
    const L10n l10n(language);
    sheet.setRowHeight(28);
    KelvMenuPicker* picker = nullptr;
    // 40 points of space above the row, and 80 below it, give the picture room for the menu pasted
    // over it; any part of the menu outside the image is cut off.
    sheet.skip(40);
    sheet.row(QStringLiteral("menu picker, open; the same closed"), 28, [&] {
        picker = sheet.put(new KelvMenuPicker, 215);
        picker->addItem(tr2(language, "CPU Peak (61°C)", "CPU 峰值 (61°C)"));
        picker->addItem(tr2(language, "GPU Average (48°C)", "GPU 平均 (48°C)"));
        // This item is the same in both languages and is made of markup and ampersand characters.
        picker->addItem(QStringLiteral("<b>Probe</b> & \"A&B\" (37°C)"));
        picker->addItem(tr2(language, "Battery (31°C)", "电池 (31°C)"));
        picker->setCurrentIndex(1);
        picker->setAccent(sheet.palette().accent);
        auto* closed = sheet.put(new KelvMenuPicker, 215);
        // The closed picker holds only the open picker's current item, so the open and closed
        // states are shown side by side.
        closed->addItem(picker->itemText(1));
        closed->setCurrentIndex(0);
        closed->setAccent(sheet.palette().accent);
    });
    sheet.skip(80);
    // The window is grabbed before the menu opens; the menu is drawn over this picture afterwards.
    QImage image = sheet.grab();
    picker->showPopup();
    QApplication::processEvents();
    QWidget* popup = picker->popup();
    // If the picker has no popup, the image is saved without a menu.
    if (popup) {
        QPainter painter(&image);
        // The popup's global origin is mapped into window coordinates, which are taken to be the
        // image's coordinates.
        const QPoint at = sheet.window().mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
        painter.drawImage(at, popup->grab().toImage());
        picker->hidePopup();
    }
    gallery.save(image, QStringLiteral("kit-menu-%1-%2").arg(appearance.name(), gallery::languageName(language)));
}

// Large text on a card, released and pressed: the pressed copy must be as sharp.
void drawPressSharpness(gallery::Context& gallery) {
    // Uses the third appearance, so appearances() must list at least three.
    KitSheet sheet(gallery::appearances()[2], KelvTheme(KelvTheme::rose).accent());
    sheet.setRowHeight(60);
    std::vector<KelvCardButton*> cards;
    sheet.row(QStringLiteral("released, pressed"), 60, [&] {
        for (int i = 0; i < 2; ++i) {
            auto* card = sheet.put(new PresetCard(QStringLiteral("Gentle Breeze 微风常转"), QStringLiteral("2400 RPM · 3 pts"),
                                                  "wind", true, sheet.palette(), nullptr),
                                   260, 56);
            card->setHighlight(kelvCardSurface(sheet.surface(), true, sheet.palette(), 10));
            cards.push_back(card);
        }
    });
    sheet.window().show();
    // Only the second card is held; grab processes events before taking the picture.
    pressDown(*cards[1]);
    gallery.save(sheet.grab(), QStringLiteral("kit-press"));
    // The card is released so it is not destroyed while still held.
    cards[1]->setDown(false);
}

}  // namespace

// Registers the "kit" sheet. Each appearance and language pair gives two images, the control sheet
// and the menu sheet, and one press-sharpness image follows them all.
KELVANE_GALLERY_SHEET("kit") {
    for (const gallery::Appearance& appearance : gallery::appearances())
        for (AppLanguage language : gallery::languages()) {
            drawControls(gallery, appearance, language);
            drawMenu(gallery, appearance, language);
        }
    drawPressSharpness(gallery);
}
