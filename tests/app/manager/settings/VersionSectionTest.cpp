// The version card and the footer: the version and release texts, the three
// results of a check (and the busy row while one runs), release notes in the
// current language only, failure texts as they stand, the download button
// opening only https addresses, and the footer without a credits line.
#include <QTest>

#include "SettingsTestSupport.hpp"
#include "manager/settings/SettingsFooter.hpp"
#include "theme/KelvLabel.hpp"
#include "manager/settings/SettingsPushButton.hpp"
#include "manager/settings/UpdateResultRow.hpp"
#include "manager/settings/VersionUpdateSection.hpp"
#include "manager/settings/WebAddress.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "theme/AppearanceSurface.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSpinner.hpp"

namespace kelvane::test {
namespace {

using Shown = UpdateResultRow::Shown;

// The accessors look up the widgets through the tab on each call, so they always return what the
// tab holds at that moment.
struct VersionSection : SettingsTabFixture {
    VersionUpdateSection& version() const { return *tab->versionSection(); }
    UpdateResultRow& result() const { return *version().resultRow(); }

    // Clicks the check button and answers the manifest's request.
    void check(long status, const std::string& body) {
        // The count is taken before the click, so the wait knows this click's request has reached
        // the gated transport. The transport then holds the check open while the busy row is
        // asserted.
        const int before = transport->requests();
        ASSERT_TRUE(version().checkButton()->isVisible());
        click(*version().checkButton());
        ASSERT_TRUE(waitUntil([&] { return transport->requests() == before + 1; }));
        // While it runs: the busy row in place of the button.
        EXPECT_TRUE(state->isCheckingUpdates());
        EXPECT_TRUE(version().checkingRow()->isVisible());
        EXPECT_TRUE(version().checkingSpinner()->isSpinning());
        EXPECT_FALSE(version().checkButton()->isVisible());
        // Answering releases the blocked get. The wait is for isCheckingUpdates to drop, after
        // which the button replaces the busy row.
        transport->answer(status, body);
        ASSERT_TRUE(waitUntil([&] { return !state->isCheckingUpdates(); }));
        EXPECT_TRUE(version().checkButton()->isVisible());
        EXPECT_FALSE(version().checkingRow()->isVisible());
    }
};

// Builds a manifest body. extra is spliced in just before the two closing braces, so it must start
// with a comma to add keys to the inner object.
std::string manifest(const std::string& version, const std::string& extra = {}) {
    return R"({"macos":{"version":")" + version +
           R"(","releaseDate":"2027-03-01","downloadUrl":"https://vantrel.example/k/Kelvane.dmg")" + extra + "}}";
}

// Builds an update-available result directly, without the transport, so tests can pass it to
// setUpdateCheckResult with only the download address varying.
UpdateCheckResult availableAt(std::string downloadURL) {
    UpdateCheckResult::UpdateAvailable value;
    value.latestVersion = "1.2.0";
    value.releaseDate = "2027-03-01";
    value.downloadURL = std::move(downloadURL);
    value.pageURL = "https://vantrel.example/apps/kelvane/";
    return UpdateCheckResult::updateAvailable(std::move(value));
}

TEST_F(VersionSection, TheVersionAndItsReleaseDate) {
    start();
    EXPECT_EQ(version().versionCapsule()->label(), QStringLiteral("v") + state->currentAppVersion());
    EXPECT_EQ(version().releaseText()->text(), QStringLiteral("Released 2026-12-11"));
    // Switching language relabels text already on screen without running a new check.
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(version().releaseText()->text(), QStringLiteral("更新日期 2026-12-11"));
    EXPECT_EQ(version().checkButton()->label(), QStringLiteral("检查更新"));
    // Before any check: no result row at all.
    EXPECT_EQ(result().shown(), Shown::none);
    EXPECT_FALSE(result().isVisible());
}

TEST_F(VersionSection, EachResultOfACheckInBothLanguages) {
    start();
    state->setLanguage(AppLanguage::en);
    // The up-to-date text quotes 1.1.0 and the manifest's releaseDate, 2027-03-01. Switching
    // language afterwards rewrites the same result.
    check(200, manifest("1.1.0"));
    EXPECT_EQ(result().shown(), Shown::upToDate);
    EXPECT_TRUE(result().upToDateText()->isVisible());
    EXPECT_EQ(result().upToDateText()->text(), QStringLiteral("You're up to date on v1.1.0 (2027-03-01)"));
    EXPECT_EQ(result().upToDateText()->leadingSymbol(), QStringLiteral("checkmark.circle.fill"));
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(result().upToDateText()->text(), QStringLiteral("当前已是最新版本 v1.1.0（发布于 2027-03-01）"));

    // A newer version; the earlier result stays on screen while the check runs.
    const int before = transport->requests();
    click(*version().checkButton());
    ASSERT_TRUE(waitUntil([&] { return transport->requests() == before + 1; }));
    EXPECT_EQ(result().shown(), Shown::upToDate);
    // The manifest carries notes in both languages. With the language still Chinese, the Chinese
    // headline, notes and label show first, and the English ones after the switch.
    transport->answer(200, manifest("1.2.0", R"(,"notesEn":"Quieter curves.","notesZh":"曲线更安静。")"));
    ASSERT_TRUE(waitUntil([&] { return !state->isCheckingUpdates(); }));
    EXPECT_EQ(result().shown(), Shown::updateAvailable);
    EXPECT_TRUE(result().updateBox()->isVisible());
    EXPECT_FALSE(result().upToDateText()->isVisible());
    EXPECT_EQ(result().headline()->text(), QStringLiteral("发现新版本 v1.2.0（2027-03-01）"));
    EXPECT_EQ(result().notes()->text(), QStringLiteral("曲线更安静。"));
    EXPECT_EQ(result().downloadButton()->label(), QStringLiteral("前往下载 ↗"));
    state->setLanguage(AppLanguage::en);
    EXPECT_EQ(result().headline()->text(), QStringLiteral("New version v1.2.0 available (2027-03-01)"));
    EXPECT_EQ(result().notes()->text(), QStringLiteral("Quieter curves."));
    EXPECT_EQ(result().downloadButton()->label(), QStringLiteral("Download ↗"));

    // A failure, in red, its message as the check gave it.
    check(500, "");
    EXPECT_EQ(result().shown(), Shown::failed);
    EXPECT_TRUE(result().failureText()->isVisible());
    EXPECT_FALSE(result().updateBox()->isVisible());
    EXPECT_EQ(result().failureText()->text(), QStringLiteral("Update check failed: HTTP 500"));
    // The expected colour is the system red for the label's own colour scheme, as the system
    // surface draws it, so the check holds in both light and dark.
    const ColorScheme scheme = colorSchemeOf(*result().failureText());
    EXPECT_EQ(result().failureText()->textColor(),
              AppearanceSurface(AppearanceSurface::system).textColor(systemRed(scheme), scheme));
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(result().failureText()->text(), QStringLiteral("检查更新失败：更新服务器的回应异常（HTTP 500）"));
}

// What failed in the interface's language; the HTTP client's or the
// decoder's own text after it, as it stands.
TEST_F(VersionSection, FailuresSayWhatFailedInTheInterfacesLanguage) {
    start();
    using Reason = UpdateCheckResult::Failed::Reason;
    // Each failure reason has its own Chinese wording with the raw message in parentheses, except
    // invalidManifest, which drops the message. English always appends the raw message unchanged.
    // The %1 case checks that the message is not run through argument substitution.
    const struct {
        std::string message;
        Reason reason;
        const char* chinese;
    } cases[] = {
        {"Could not resolve host: updates.vantrel.example", Reason::transport,
         "检查更新失败：无法连接更新服务器（Could not resolve host: updates.vantrel.example）"},
        {"HTTP -1", Reason::httpStatus, "检查更新失败：更新服务器的回应异常（HTTP -1）"},
        {"The update manifest is not valid JSON.", Reason::undecodableManifest,
         "检查更新失败：无法读取更新清单（The update manifest is not valid JSON.）"},
        {"Invalid update manifest", Reason::invalidManifest, "检查更新失败：更新清单无效"},
        {"boom %1", Reason::other, "检查更新失败：检查未能完成（boom %1）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        state->setLanguage(AppLanguage::zhHans);
        // Set directly, so no transport or check is involved.
        state->setUpdateCheckResult(UpdateCheckResult::failed(c.message, c.reason));
        EXPECT_EQ(result().failureText()->text(), QString::fromUtf8(c.chinese));
        state->setLanguage(AppLanguage::en);
        EXPECT_EQ(result().failureText()->text(), QStringLiteral("Update check failed: ") + QString::fromStdString(c.message));
    }
}

TEST_F(VersionSection, NotesOfOnlyOneLanguageShowInThatLanguageAlone) {
    start();
    UpdateCheckResult onlyEnglish = availableAt("https://vantrel.example/k.dmg");
    // Only notesEn is set: the notes show in English and are hidden in Chinese, with no fallback
    // to the other language.
    std::get<UpdateCheckResult::UpdateAvailable>(onlyEnglish.value).notesEn = "Faster probe chart.";
    state->setLanguage(AppLanguage::en);
    state->setUpdateCheckResult(onlyEnglish);
    EXPECT_TRUE(result().notes()->isVisible());
    EXPECT_EQ(result().notes()->text(), QStringLiteral("Faster probe chart."));
    // Laid out, the box holds the headline and the notes.
    QWidget& box = *result().updateBox();
    // The test waits rather than reading heights at once, since the box takes its new height only
    // after the layout pass.
    ASSERT_TRUE(waitUntil([&] { return box.height() > result().headline()->height() + result().notes()->height(); }));
    const int withNotes = box.height();
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_FALSE(result().notes()->isVisible());
    // The box closes up where the line was.
    EXPECT_TRUE(waitUntil([&] { return box.height() < withNotes; })) << box.height() << " vs " << withNotes;
}

TEST_F(VersionSection, NotesAndFailuresShowAsTheyStandAndLongNotesTakeTwoLines) {
    start();
    state->setLanguage(AppLanguage::en);
    UpdateCheckResult markup = availableAt("https://vantrel.example/k.dmg");
    // The notes hold markup and far more than two lines of text. The label must show the tags
    // literally and cut the text off after its second line.
    const std::string notes =
        "<b>Bold?</b> <a href=\"https://evil.example\">click</a> and then a long run of words that goes on and on "
        "well past the width of the box so that it needs a second line and then a third and a fourth to hold it all, "
        "and a fifth for good measure, since release notes are written by people who like to explain";
    std::get<UpdateCheckResult::UpdateAvailable>(markup.value).notesEn = notes;
    state->setUpdateCheckResult(markup);
    // Once laid out, the label is as tall as its two lines.
    KelvLabel& label = *result().notes();
    // heightForWidth at the current width is the settled height, so waiting for the two to match
    // means the layout has caught up.
    EXPECT_TRUE(waitUntil([&] { return label.height() == label.heightForWidth(label.width()); }))
        << label.height() << " for " << label.heightForWidth(label.width());
    const QStringList lines = label.lines();
    ASSERT_EQ(lines.size(), 2) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("<b>Bold?</b> <a href=")));
    // Only the drawn lines are elided: text() still returns the notes in full.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…")));
    EXPECT_EQ(result().notes()->text(), QString::fromStdString(notes));

    // A failure message is shown as plain text too, tags included.
    state->setUpdateCheckResult(UpdateCheckResult::failed("<i>Could not resolve host</i>"));
    EXPECT_EQ(result().failureText()->text(), QStringLiteral("Update check failed: <i>Could not resolve host</i>"));
}

TEST(WebAddresses, OnlyAbsoluteHttpsAddressesWithAHostPassTheCheck) {
    struct Case {
        const char* text;
        bool passes;
    };
    // Only https passes, with the scheme matched in any case and a non-empty host; a port, query
    // and fragment are allowed. Other schemes, a missing host, a scheme-relative address, a bare
    // path, empty text and a host containing a space all fail.
    const Case cases[] = {
        {"https://vantrel.example/k/Kelvane-1.2.0.dmg", true},
        {"HTTPS://vantrel.example/k.dmg", true},
        {"https://vantrel.example:8443/k.dmg?x=1#y", true},
        {"http://vantrel.example/k.dmg", false},
        {"file:///etc/passwd", false},
        {"ftp://vantrel.example/k.dmg", false},
        {"javascript:alert(1)", false},
        {"kelvane://install", false},
        {"https:///k.dmg", false},
        {"https:k.dmg", false},
        {"//vantrel.example/k.dmg", false},
        {"/k.dmg", false},
        {"", false},
        {"https://vantrel example/k.dmg", false},
    };
    // Only whether an address is returned is checked here, not its value.
    for (const Case& c : cases) EXPECT_EQ(WebAddress::https(c.text).has_value(), c.passes) << c.text;
}

TEST_F(VersionSection, TheDownloadButtonOpensOnlyAnHttpsAddress) {
    start();
    // Lives for this test only: while it exists, opens of the recorded schemes are captured
    // instead of going to the system.
    AddressRecorder recorder;
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://vantrel.example/k/Kelvane-1.2.0.dmg", true},
        {"http://vantrel.example/k/Kelvane-1.2.0.dmg", false},
        {"file:///Applications/Kelvane.app", false},
        {"javascript:alert(1)", false},
        {"kelvane://install", false},
        {"https:///no-host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        state->setUpdateCheckResult(availableAt(c.url));
        const std::size_t before = recorder.opened().size();
        // The button is visible in every case, including rejected addresses. The rejection happens
        // at click time and shows as no new recorded address.
        ASSERT_TRUE(result().downloadButton()->isVisible());
        click(*result().downloadButton());
        ASSERT_EQ(recorder.opened().size(), before + (c.opens ? 1 : 0));
        if (c.opens) {
            // The opened address must equal the given text parsed as a QUrl, so it is passed on
            // unchanged.
            EXPECT_EQ(recorder.opened().back(), QUrl(QString::fromUtf8(c.url)));
        }
    }
}

TEST_F(VersionSection, TheFooterHasNoCreditsLineAndItsButtonWritesToTheAddressItShows) {
    start();
    SettingsFooter& footer = *tab->footer();
    // The credits text is empty: nothing is drawn for it, and the footer is
    // only as tall as its button.
    EXPECT_EQ(footer.credits(), nullptr);
    EXPECT_EQ(footer.sizeHint().height(), footer.contactButton()->sizeHint().height());
    // The button's label is the support address itself, and clicking it opens that address as one
    // mailto URL.
    EXPECT_EQ(footer.contactButton()->label(), QString::fromUtf8(KelvaneConstants::supportEmail.data()));
    AddressRecorder recorder;
    click(*footer.contactButton());
    ASSERT_EQ(recorder.opened().size(), 1u);
    EXPECT_EQ(recorder.opened().front(),
              QUrl(QStringLiteral("mailto:") + QString::fromUtf8(KelvaneConstants::supportEmail.data())));
}

}  // namespace
}  // namespace kelvane::test
