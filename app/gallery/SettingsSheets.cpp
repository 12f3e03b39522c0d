// Gallery sheets of the manager window's Settings tab: the whole tab on each
// surface in both languages; the daemon card in each of its states; the
// version card with each update result; and the tab at the window's own
// size, scrolled to its top and to its end.
#include <cerrno>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "gallery/Gallery.hpp"
#include "gallery/GallerySeeds.hpp"
#include "installer/HelperInstallerError.hpp"
#include "manager/settings/GeneralSettingsSection.hpp"
#include "manager/settings/HelperSafetySection.hpp"
#include "manager/settings/SettingsTabView.hpp"
#include "manager/settings/VersionUpdateSection.hpp"
#include "state/AppState.hpp"
#include "state/LoginItemService.hpp"
#include "state/StateMessages.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/SurfaceBackgroundModifier.hpp"

using namespace kelvane;
using namespace kelvane::gallery;

namespace {

// Every card and the whole tab are drawn at the tab's own width, so line breaks match the manager
// window.
constexpr int kWidth = SettingsTabView::kSize.width();

// Each appearance shows another accent: a fixed theme or the custom colour.
void chooseAccent(AppState& state, const Appearance& appearance) {
    // The system surface takes arctic on a dark scheme and rose otherwise, pure light takes a
    // custom colour through pickCustomAccent, and pure black takes mint, so each board shows the
    // accent on a different path.
    switch (appearance.surface) {
        case AppearanceSurface::system:
            state.setTheme(appearance.systemScheme == ColorScheme::dark ? KelvTheme::arctic : KelvTheme::rose);
            break;
        case AppearanceSurface::pureLight:
            state.pickCustomAccent(QColor(0x7A, 0x5C, 0xE6));
            break;
        case AppearanceSurface::pureBlack:
            state.setTheme(KelvTheme::mint);
            break;
    }
}

// Joins the sheet, the appearance's name and the language's name with hyphens into the picture's
// file name.
QString pictureName(const QString& sheet, const Appearance& appearance, AppLanguage language) {
    return QStringLiteral("%1-%2-%3").arg(sheet, appearance.name(), languageName(language));
}

// A caption above a card on a board, in the surface's secondary colour.
class CardCaption final : public QWidget {
public:
    // The fixed height of 18 gives every caption the same band above its card.
    CardCaption(const QString& text, QWidget* parent) : QWidget(parent), text_(text) { setFixedHeight(18); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(secondaryColor(colorSchemeOf(*this)));
        // The rect is inset 4 from the left and the text is bottom-aligned, so the caption sits
        // just above the card that follows it.
        KelvFont::drawText(painter, QRectF(rect()).adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom, text_, 10,
                           QFont::Medium);
    }

private:
    QString text_;
};

// Cards of several states on one surface, one under the other, each under
// its caption, as wide as the tab's column.
class Board final {
public:
    explicit Board(AppearanceSurface surface) {
        kelvSurfaceBackground(window_, surface);
        // The board holds the focus: no control draws its focus ring.
        window_.setFocusPolicy(Qt::StrongFocus);
        window_.setFocus();
        layout_ = new QVBoxLayout(&window_);
        // The side margins equal the tab's horizontal padding, so the cards get the same column
        // width as in the tab; save relies on this.
        layout_->setContentsMargins(SettingsTabView::kPaddingH, 6, SettingsTabView::kPaddingH, 14);
        layout_->setSpacing(6);
        window_.setFixedWidth(kWidth);
    }

    // The card of `make` for a state in `language` on `appearance` that `set` prepares.
    void add(const QString& caption, const Appearance& appearance, AppLanguage language,
             const std::function<void(AppState&)>& set,
             const std::function<QWidget*(AppState&, QWidget*)>& make) {
        // Each card gets its own fresh state, so one case's settings never leak into the next
        // card.
        auto state = makeState(appearance, language);
        // The accent is chosen before the case's own setter runs, so the setter has the last word
        // on anything it changes.
        chooseAccent(*state, appearance);
        set(*state);
        // The caption is added before the card, so in the vertical layout it lands directly above
        // it.
        layout_->addWidget(new CardCaption(caption, &window_));
        QWidget* card = make(*state, &window_);
        layout_->addWidget(card);
        // The card is kept so save can fix its height. Its state is kept in states_ because the
        // card was built from a reference to it.
        cards_.push_back(card);
        states_.push_back(std::move(state));
    }

    void save(Context& gallery, const QString& name) {
        // Each card as tall as its width needs, as the tab's column makes it.
        const int width = kWidth - 2 * SettingsTabView::kPaddingH;
        for (QWidget* card : cards_) {
            // heightForWidth gives a negative value for a widget with no height-for-width
            // relation. In that case the size hint's height is used instead.
            const int needed = card->heightForWidth(width);
            card->setFixedHeight(needed >= 0 ? needed : card->sizeHint().height());
        }
        // After the cards' heights are fixed, adjustSize grows the board to hold every caption and
        // card before the picture is taken.
        window_.adjustSize();
        gallery.save(window_, name);
    }

private:
    QWidget window_;
    QVBoxLayout* layout_;
    std::vector<QWidget*> cards_;
    // Owns the state of each card, in the order the cards were added.
    std::vector<std::unique_ptr<AppState>> states_;
};

// One state of a card on a board: its caption and what is set for it.
struct CardCase {
    // A plain C string, turned into a QString as UTF-8 when the card is added, so captions may
    // hold characters such as °.
    const char* caption;
    std::function<void(AppState&)> set;
};
using MakeCard = std::function<QWidget*(AppState&, QWidget*)>;

// One board per appearance and language, named "<sheet>-<appearance>-<language>".
void drawBoards(Context& gallery, const QString& sheet, const std::vector<CardCase>& cases, const MakeCard& make) {
    // Each appearance and language pair gets a new Board, which is destroyed at the end of its
    // pass, with every case drawn on it in order.
    for (const Appearance& appearance : appearances()) {
        for (AppLanguage language : languages()) {
            Board board(appearance.surface);
            for (const CardCase& c : cases) board.add(QString::fromUtf8(c.caption), appearance, language, c.set, make);
            board.save(gallery, pictureName(sheet, appearance, language));
        }
    }
}

UpdateCheckResult available(std::string notesEn, std::string notesZh) {
    // An update result with a fixed version, date and links. Only the two notes change from case
    // to case. They are moved into the result, so callers pass temporaries.
    UpdateCheckResult::UpdateAvailable value;
    value.latestVersion = "1.2.0";
    value.releaseDate = "2027-03-01";
    value.downloadURL = "https://vantrel.example/apps/kelvane/Kelvane-1.2.0.dmg";
    value.pageURL = "https://vantrel.example/apps/kelvane/";
    value.notesEn = std::move(notesEn);
    value.notesZh = std::move(notesZh);
    return UpdateCheckResult::updateAvailable(std::move(value));
}

}  // namespace

// The whole tab, drawn at the height of its whole column.
KELVANE_GALLERY_SHEET("settings-tab") {
    for (const Appearance& appearance : appearances()) {
        for (AppLanguage language : languages()) {
            // The tab gets its own state, with both menu-bar values shown and an up-to-date
            // result, so the version card shows a settled state.
            auto state = makeState(appearance, language);
            chooseAccent(*state, appearance);
            state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::both);
            state->setUpdateCheckResult(UpdateCheckResult::upToDate("1.1.0", "2026-12-11"));
            SettingsTabView tab(*state);
            tab.resize(kWidth, SettingsTabView::kSize.height());
            tab.show();
            // The tab is shown and events are processed first, so its layout is settled before the
            // scroll area's content is measured.
            QApplication::processEvents();
            const int whole = tab.scrollArea()->widget()->sizeHint().height();
            // The tab grows to its whole column but never shrinks below the window height. A
            // column needing 900 makes it 900 tall, while one needing 500 leaves it at kSize's
            // height.
            tab.resize(kWidth, std::max(whole, SettingsTabView::kSize.height()));
            gallery.save(tab, pictureName(QStringLiteral("settings-tab"), appearance, language));
        }
    }
}

// The tab at the manager window's content size: the top, then scrolled to the
// end with an update available, the scroll indicator showing.
KELVANE_GALLERY_SHEET("settings-window") {
    for (const Appearance& appearance : appearances()) {
        for (AppLanguage language : languages()) {
            auto state = makeState(appearance, language);
            chooseAccent(*state, appearance);
            // An available update lengthens the version card, so the column has room to scroll.
            state->setUpdateCheckResult(available(
                "Quieter fan curves on battery, a faster probe chart and a calmer menu-bar label.",
                "电池供电时风扇曲线更安静，探针图表更快，菜单栏标签更沉稳。"));
            SettingsTabView tab(*state);
            tab.resize(SettingsTabView::kSize);
            gallery.save(tab, pictureName(QStringLiteral("settings-window-top"), appearance, language));
            QScrollBar* bar = tab.scrollArea()->verticalScrollBar();
            // Setting the bar to its maximum shows the bottom of the column for the second picture
            // of the same tab.
            bar->setValue(bar->maximum());
            gallery.save(tab, pictureName(QStringLiteral("settings-window-end"), appearance, language));
        }
    }
}

// The daemon card in each state it shows.
KELVANE_GALLERY_SHEET("settings-daemon") {
    // Each setter changes only what differs from the state makeState prepares, so the first case,
    // which changes nothing, shows the card as that state leaves it.
    const std::vector<CardCase> cases = {
        {"not installed (limit 92 °C)", [](AppState&) {}},
        {"installing (first install)", [](AppState& s) { s.setIsInstallingHelper(true); }},
        {"running, limit 85 °C", [](AppState& s) {
             s.setHelperRunning(true);
             s.setFailsafeTempC(85);
         }},
        {"reinstalling while running, limit 98 °C", [](AppState& s) {
             s.setHelperRunning(true);
             s.setIsInstallingHelper(true);
             s.setFailsafeTempC(98);
         }},
        {"removing, stored limit 80 °C (below the slider)", [](AppState& s) {
             s.setHelperRunning(true);
             s.setIsUninstallingHelper(true);
             s.setFailsafeTempC(80);
         }},
        {"running but not answering (stopped, busy)",
         [](AppState& s) { s.setHelperSilence(AppState::HelperSilence::busy); }},
        {"running but refusing this user", [](AppState& s) { s.setHelperSilence(AppState::HelperSilence::refused); }},
        {"stored limit 92.7 °C", [](AppState& s) { s.setFailsafeTempC(92.7); }},
        {"install failed: the error under the button",
         [](AppState& s) {
             // The message is built from an installer error passed as an exception pointer, the
             // same way a failed install reports it. Its shown text becomes the card's error.
             s.setHelperServiceError(
                 StateMessages::serviceFailed(StateMessages::ServiceAction::install,
                                              std::make_exception_ptr(HelperInstallerError::administratorPromptMissing(
                                                  "cannot start /usr/bin/pkexec: No such file or directory")))
                     .shown);
         }},
        {"install failed: the daemon ended as it started",
         [](AppState& s) {
             s.setHelperServiceError(
                 StateMessages::serviceFailed(StateMessages::ServiceAction::install,
                                              std::make_exception_ptr(HelperInstallerError::helperDidNotStart(
                                                  "Another daemon is running on /var/run/kelvane.sock; exiting.")))
                     .shown);
         }},
        {"install failed: the system's words hold control characters",
         [](AppState& s) { s.setHelperServiceError(controlLadenInstallFailure()); }},
        {"uninstall failed: a daemon started by hand still answers",
         [](AppState& s) {
             s.setHelperRunning(true);
             // Running and holding this error, the card shows a daemon that kept answering after
             // an uninstall.
             s.setHelperServiceError(BilingualText::of(AppState::helperStillAnsweringText));
         }},
        {"reinstalling after a failure: the error stays until one succeeds",
         [](AppState& s) {
             // The error is set while installing is also true, so the card shows both together, as
             // the caption describes.
             s.setIsInstallingHelper(true);
             s.setHelperServiceError(
                 StateMessages::serviceFailed(StateMessages::ServiceAction::install,
                                              std::make_exception_ptr(HelperInstallerError::authorizationCancelled()))
                     .shown);
         }},
    };
    // Every case builds the same daemon card, parented to the board.
    drawBoards(gallery, QStringLiteral("settings-daemon"), cases,
               [](AppState& state, QWidget* parent) { return new HelperSafetySection(state, parent); });
}

// The general card, and a refused launch-at-login change under its switch.
KELVANE_GALLERY_SHEET("settings-general") {
    const std::vector<CardCase> cases = {
        {"plain", [](AppState&) {}},
        {"launch at login refused",
         [](AppState& s) {
             // The error records the step, the path and errno EACCES, from which loginItemFailed
             // builds the message shown under the switch.
             const LoginItemError refusal(LoginItemError::Step::createFolder, "/home/ada/.config/autostart", EACCES);
             s.setLaunchAtLoginError(StateMessages::loginItemFailed(refusal));
         }},
    };
    drawBoards(gallery, QStringLiteral("settings-general"), cases,
               [](AppState& state, QWidget* parent) { return new GeneralSettingsSection(state, parent); });
}

// The version card before a check, while one runs, and with each result.
KELVANE_GALLERY_SHEET("settings-updates") {
    // The notes are long enough to pass two lines at the card's width.
    const std::string longNotes =
        "This release reworks the curve editor, adds a seven-day probe matrix, makes the failsafe limit reach the "
        "helper in order, trims idle CPU use further, and fixes a dozen small layout issues across both languages; "
        "it also brings a calmer menu-bar label, quieter curves on battery and clearer texts in the tour.";
    const std::vector<CardCase> cases = {
        {"no check yet", [](AppState&) {}},
        {"checking, no earlier result", [](AppState& s) { s.setIsCheckingUpdates(true); }},
        {"up to date", [](AppState& s) { s.setUpdateCheckResult(UpdateCheckResult::upToDate("1.1.0", "2026-12-11")); }},
        {"update available, notes in both languages",
         [](AppState& s) {
             // Both notes are given, so each language's board shows its own text.
             s.setUpdateCheckResult(available("Quieter fan curves on battery and a faster probe chart.",
                                              "电池供电时风扇曲线更安静，探针图表更快。"));
         }},
        {"update available, English notes only (none shown in Chinese)",
         [](AppState& s) { s.setUpdateCheckResult(available("Quieter fan curves on battery.", "")); }},
        {"update available, long notes cut to two lines; a check running",
         [longNotes](AppState& s) {
             // This sets a result and a running check at once, so the card shows both together.
             s.setUpdateCheckResult(available(longNotes,
                                              "本次更新重做了曲线编辑器，新增七天探针矩阵，让熔断阈值按顺序送达后台服务，"
                                              "进一步降低空闲时的处理器占用，并修正了两种语言下的十余处排版问题。"));
             s.setIsCheckingUpdates(true);
         }},
        {"failed: HTTP 404",
         [](AppState& s) {
             s.setUpdateCheckResult(UpdateCheckResult::failed("HTTP 404", UpdateCheckResult::Failed::Reason::httpStatus));
         }},
        {"failed: markup in the message shows as text",
         [](AppState& s) {
             // The message holds tags and a long tail, so the card shows how it treats markup and
             // wrapping.
             s.setUpdateCheckResult(UpdateCheckResult::failed(
                 "<b>Could not resolve host</b>: updates.vantrel.example (a long transport error that wraps onto a "
                 "second line of the card when the window is narrow)",
                 UpdateCheckResult::Failed::Reason::transport));
         }},
    };
    // Every case builds the same version card, parented to the board.
    drawBoards(gallery, QStringLiteral("settings-updates"), cases,
               [](AppState& state, QWidget* parent) { return new VersionUpdateSection(state, parent); });
}
