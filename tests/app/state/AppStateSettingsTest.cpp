// Settings: what each stored value loads as, what saving writes, and the
// change rules of the published settings.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <limits>

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "StateTestSupport.hpp"
#include "state/SettingsKeys.hpp"
#include "state/StateMessages.hpp"
#include "state/StoredPresets.hpp"
#include "theme/HexColorCodec.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

// Tests the settings side of the app state: what each stored value loads as, what a save writes to
// the settings file, and the rules for when setters save and announce changes. Each test builds a
// fresh StateRig, seeds its settings object, then builds a state with make() (which saves and
// talks to the daemon) or makeSnapshot() (which, per the last test, never writes). Results are
// checked through the state's getters, or by reading the file again through a separate QSettings
// or as raw text. The preset tests compare exact stored text, because entries and fields this
// version cannot read must be written back unchanged and in their place.
QString text(std::string_view raw) { return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())); }

// Each call draws a new random id, so two presets built with the same name are still distinct
// entries; the constant 3300 RPM mode is one that this version reads and writes.
FanPreset userPreset(const std::string& name) {
    FanPreset preset;
    preset.id = Uuid::random();
    preset.name = name;
    preset.symbol = "slider.horizontal.3";
    preset.mode = PresetMode::constantRPM(3300);
    return preset;
}

// Serialises through the same nlohmann conversion the tests use to read saved lists, so the stored
// text is exactly what this version would write itself.
QByteArray encodePresets(const std::vector<FanPreset>& presets) {
    return QByteArray::fromStdString(nlohmann::json(presets).dump());
}

// The stored pairs are written into the rig's settings before the state is built, and check then
// inspects the loaded state.
struct LoadCase {
    const char* name;
    std::vector<std::pair<QString, QVariant>> stored;
    std::function<void(const AppState&)> check;
};

// Further rules in the table: with no display-mode key, the legacy probe-strip flag decides (true
// gives both); an unknown mode with the flag false gives sensorsOnly; a known mode ignores the
// flag. The overlay reads the texts "yes" and "no". A preset list that is an empty array or not an
// array falls back to the five built-ins. An active id that is not a uuid, or names no loaded
// preset, falls back to the default Auto id.
TEST(SettingsLoad, StoredValuesAndWhatLoads) {
    // The failsafe keeps stored values from 80 to 100 inclusive; 79.9, 100.5 and the texts "hot"
    // and "nan" all fall back to 92. The quick RPM keeps 1200 and 7000, but 1199 and the text
    // "inf" fall back to 2400. Theme names match case-sensitively, so "Arctic" loads as rose. An
    // empty accent gives #D95780, but any non-empty text is kept without being checked as a
    // colour.
    const LoadCase cases[] = {
        {"failsafe below range", {{K::failsafeTempC, 79.9}}, [](const AppState& s) { EXPECT_EQ(s.failsafeTempC(), 92); }},
        {"failsafe 80", {{K::failsafeTempC, 80.0}}, [](const AppState& s) { EXPECT_EQ(s.failsafeTempC(), 80); }},
        {"failsafe 100", {{K::failsafeTempC, 100.0}}, [](const AppState& s) { EXPECT_EQ(s.failsafeTempC(), 100); }},
        {"failsafe above range", {{K::failsafeTempC, 100.5}}, [](const AppState& s) { EXPECT_EQ(s.failsafeTempC(), 92); }},
        {"failsafe text", {{K::failsafeTempC, "hot"}}, [](const AppState& s) { EXPECT_EQ(s.failsafeTempC(), 92); }},
        {"failsafe nan", {{K::failsafeTempC, "nan"}}, [](const AppState& s) { EXPECT_EQ(s.failsafeTempC(), 92); }},
        {"quick below", {{K::quickConstantRPM, 1199.0}}, [](const AppState& s) { EXPECT_EQ(s.quickConstantRPM(), 2400); }},
        {"quick 1200", {{K::quickConstantRPM, 1200.0}}, [](const AppState& s) { EXPECT_EQ(s.quickConstantRPM(), 1200); }},
        {"quick 7000", {{K::quickConstantRPM, 7000.0}}, [](const AppState& s) { EXPECT_EQ(s.quickConstantRPM(), 7000); }},
        {"quick inf", {{K::quickConstantRPM, "inf"}}, [](const AppState& s) { EXPECT_EQ(s.quickConstantRPM(), 2400); }},
        {"language zh", {{K::language, "zh-Hans"}}, [](const AppState& s) { EXPECT_EQ(s.language(), AppLanguage::zhHans); }},
        {"language unknown", {{K::language, "fr"}},
         [](const AppState& s) { EXPECT_EQ(s.language(), AppLanguage::systemDefault()); }},
        {"theme", {{K::theme, "arctic"}}, [](const AppState& s) { EXPECT_EQ(s.theme(), KelvTheme::arctic); }},
        {"theme case", {{K::theme, "Arctic"}}, [](const AppState& s) { EXPECT_EQ(s.theme(), KelvTheme::rose); }},
        {"accent empty", {{K::customAccentHex, ""}},
         [](const AppState& s) { EXPECT_EQ(s.customAccentHex(), QStringLiteral("#D95780")); }},
        {"accent any text", {{K::customAccentHex, "not a colour"}},
         [](const AppState& s) { EXPECT_EQ(s.customAccentHex(), QStringLiteral("not a colour")); }},
        {"surface", {{K::surface, "pure_black"}},
         [](const AppState& s) { EXPECT_EQ(s.surface(), AppearanceSurface::pureBlack); }},
        {"menu-bar style", {{K::menuBarStyle, "iconTempAndRPM"}},
         [](const AppState& s) { EXPECT_EQ(s.menuBarStyle(), MenuBarStyle::iconTempAndRPM); }},
        {"layout", {{K::menuBarLayoutStyle, "classic"}},
         [](const AppState& s) { EXPECT_EQ(s.menuBarLayoutStyle(), MenuBarLayoutStyle::classic); }},
        {"history mode", {{K::historyDisplayMode, "probe"}},
         [](const AppState& s) { EXPECT_EQ(s.historyDisplayMode(), ThermalHistoryDisplayMode::probe); }},
        {"display mode absent, legacy true", {{K::legacyShowMenuBarProbeStrip, true}},
         [](const AppState& s) { EXPECT_EQ(s.menuBarTempDisplayMode(), MenuBarTempDisplayMode::both); }},
        {"display mode unknown, legacy false", {{K::menuBarTempDisplayMode, "strip"}, {K::legacyShowMenuBarProbeStrip, false}},
         [](const AppState& s) { EXPECT_EQ(s.menuBarTempDisplayMode(), MenuBarTempDisplayMode::sensorsOnly); }},
        {"display mode probe ignores legacy", {{K::menuBarTempDisplayMode, "probe"}, {K::legacyShowMenuBarProbeStrip, true}},
         [](const AppState& s) { EXPECT_EQ(s.menuBarTempDisplayMode(), MenuBarTempDisplayMode::probeOnly); }},
        {"overlay absent", {}, [](const AppState& s) { EXPECT_TRUE(s.showHistoryRPMOverlay()); }},
        {"overlay false", {{K::showHistoryRPMOverlay, false}}, [](const AppState& s) { EXPECT_FALSE(s.showHistoryRPMOverlay()); }},
        {"overlay text no", {{K::showHistoryRPMOverlay, "no"}}, [](const AppState& s) { EXPECT_FALSE(s.showHistoryRPMOverlay()); }},
        {"overlay text yes", {{K::showHistoryRPMOverlay, "yes"}}, [](const AppState& s) { EXPECT_TRUE(s.showHistoryRPMOverlay()); }},
        {"prompt and tour", {{K::hasSeenProbeReadyPrompt, true}, {K::hasCompletedOnboarding, "1"}},
         [](const AppState& s) {
             // The onboarding flag is stored as the text "1" here and still reads as true.
             EXPECT_TRUE(s.hasSeenProbeReadyPrompt());
             EXPECT_TRUE(s.hasCompletedOnboarding());
         }},
        {"presets empty array", {{K::presets, QByteArray("[]")}},
         [](const AppState& s) {
             // An empty array counts as no list: the built-ins come back with the default Auto
             // preset first.
             ASSERT_EQ(s.presets().size(), 5u);
             EXPECT_EQ(s.presets()[0].id, FanPreset::defaultAutoID());
         }},
        {"presets garbage", {{K::presets, QByteArray("{\"id\":1}")}},
         [](const AppState& s) { EXPECT_EQ(s.presets().size(), 5u); }},
        {"active id not a uuid", {{K::activePresetID, "gentle"}},
         [](const AppState& s) { EXPECT_EQ(s.activePresetID(), FanPreset::defaultAutoID()); }},
        {"active id of a built-in", {{K::activePresetID, text(FanPreset::defaultFullBlastID().text())}},
         [](const AppState& s) { EXPECT_EQ(s.activePresetID(), FanPreset::defaultFullBlastID()); }},
        {"active id unknown", {{K::activePresetID, text(Uuid::random().text())}},
         [](const AppState& s) { EXPECT_EQ(s.activePresetID(), FanPreset::defaultAutoID()); }},
    };
    // Each case gets its own rig, so keys stored by one case cannot leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateRig rig;
        for (const auto& [key, value] : c.stored) rig.settings->setValue(key, value);
        // The values are synced to the file before the snapshot state reads them.
        rig.settings->sync();
        auto state = rig.makeSnapshot();
        c.check(*state);
    }
}

// One user preset added after the five built-ins loads as the sixth, in the same place, and the
// stored active id selects it.
TEST(SettingsLoad, StoredUserPresetsAndTheirActiveIdAreKept) {
    StateRig rig;
    auto presets = FanPreset::builtInPresets();
    const FanPreset mine = userPreset("Mine");
    presets.push_back(mine);
    rig.settings->setValue(K::presets, encodePresets(presets));
    // Lower case is read too.
    rig.settings->setValue(K::activePresetID, text(mine.id.text()).toLower());
    auto state = rig.makeSnapshot();
    ASSERT_EQ(state->presets().size(), 6u);
    EXPECT_EQ(state->presets()[5], mine);
    EXPECT_EQ(state->activePresetID(), mine.id);
}

// The stored list as the settings file holds it.
std::string storedPresetsText(const StateRig& rig) {
    QSettings file(rig.settingsPath(), QSettings::IniFormat);
    return file.value(K::presets).toByteArray().toStdString();
}

// A list saved by a newer version: two presets in modes this one does not
// know, written as that version writes them (numbers beyond a double, a
// duplicate key, trailing zeros, escapes, spaces).
TEST(SettingsLoad, APresetThisVersionCannotReadIsKeptAsStoredInItsPlaceAndTheOthersLoad) {
    StateRig rig;
    const FanPreset desk = userPreset("Desk");
    const FanPreset mine = userPreset("Mine");
    // This entry mixes what this version cannot read: a mode named ramp, a number too large for a
    // double, a trailing zero in 1.50, spaces around a colon, escaped characters and a duplicated
    // tags key.
    const std::string rampText =
        R"({"name":"Quiet Ramp", "symbol" : "moon","id":"20000000-0000-0000-0000-000000000001",)"
        R"("mode":{"ramp":{"fromRPM":1.50,"seconds":123456789012345678901234567890}},)"
        R"("tags":["night","\u00e9\/\n"],"tags":[]})";
    // A second unknown mode, placed last so it follows the user preset mine.
    const std::string holdText =
        R"({"id":"20000000-0000-0000-0000-000000000002","name":"Hold","symbol":"pause","mode":{"hold":{"_0":1e3}}})";
    const auto encoded = [](const FanPreset& preset) { return nlohmann::json(preset).dump(); };
    std::vector<std::string> builtIns;
    for (const FanPreset& preset : FanPreset::builtInPresets()) builtIns.push_back(encoded(preset));
    // Joins the elements with the given separator inside brackets; with the default "," and no
    // spaces it produces the form a save writes.
    const auto list = [](const std::vector<std::string>& elements, const std::string& separator = ",") {
        std::string text;
        for (const auto& element : elements) text += (text.empty() ? "" : separator) + element;
        return "[" + text + "]";
    };
    std::vector<std::string> stored = {encoded(desk), rampText};
    stored.insert(stored.end(), builtIns.begin(), builtIns.end());
    stored.insert(stored.end(), {encoded(mine), holdText});
    // The document is padded with a leading space, " ,\n  " between entries and a trailing
    // newline, so loading must accept whitespace between the tokens of the list.
    rig.settings->setValue(K::presets, QByteArray::fromStdString(" " + list(stored, " ,\n  ") + "\n"));
    rig.settings->setValue(K::activePresetID, text(mine.id.text()));
    rig.settings->setValue(K::language, "en");
    // make() rather than makeSnapshot(), so later changes are saved and the written document can
    // be checked.
    auto state = rig.make();

    // Nine entries are stored and two cannot be read, which leaves seven: desk, the five built-ins
    // and mine, still in stored order.
    ASSERT_EQ(state->presets().size(), 7u);
    EXPECT_EQ(state->presets()[0], desk);
    EXPECT_EQ(state->presets()[6], mine);
    EXPECT_EQ(state->activePresetID(), mine.id);
    // The message counts 2 entries left out as unreadable and 0 left out for exceeding the limits.
    EXPECT_EQ(state->lastError(), StateMessages::presetsLeftOut(AppLanguage::en, 2, 0));

    // Saving writes each one it could not read byte for byte where it stood:
    // after the preset stored before it, so a new preset goes after them.
    const FanPreset added = *state->createCustomPreset();
    rig.settings->sync();
    std::vector<std::string> expected = stored;
    expected.push_back(encoded(added));
    // Readable entries are written again in this version's own form with plain commas, while ramp
    // and hold keep their exact stored text at their old positions, and the new preset is last.
    EXPECT_EQ(storedPresetsText(rig), list(expected));

    // The preset before one is deleted: it follows the nearest one still
    // there, or leads the list.
    state->deletePreset(desk.id);
    state->deletePreset(mine.id);
    rig.settings->sync();
    expected = {rampText};
    expected.insert(expected.end(), builtIns.begin(), builtIns.end());
    expected.insert(expected.end(), {holdText, encoded(added)});
    EXPECT_EQ(storedPresetsText(rig), list(expected));
}

// A preset saved by a newer version that this one reads: the fields it does
// not know are written back on every save, byte for byte and in their place,
// and so is what it did not change; what it changed is written anew.
TEST(SettingsSave, FieldsAPresetCarriesThatThisVersionDoesNotKnowStayInTheirPlace) {
    StateRig rig;
    const std::string id = "30000000-0000-0000-0000-000000000001";
    // The stored entry has spaces around a colon, a version written as 2.50, a field given twice
    // (newField), unknown nested objects, and an unknown hint inside the mode beside constantRPM.
    const std::string stored =
        R"({"id":")" + id + R"(", "version" : 2.50,"name":"Desk",)"
        R"("newField":"keep me \u00e9","symbol":"leaf","extra":{"b":[1.0,1e3],"a":null},)"
        R"("mode":{"constantRPM":{"_0":1800},"hint":"x"},"newField":"again"})";
    rig.settings->setValue(K::presets, QByteArray::fromStdString("[" + stored + "]"));
    rig.settings->setValue(K::language, "en");
    auto state = rig.make();
    ASSERT_EQ(state->presets().size(), 1u);
    EXPECT_EQ(state->presets()[0].name, "Desk");
    // Unknown fields on a readable preset are not counted as anything left out, so no error is
    // set.
    EXPECT_EQ(state->lastError(), std::nullopt);

    const auto keptFields = [&](const std::string& name, const std::string& mode) {
        return R"([{"id":")" + id + R"(","version":2.50,"name":)" + name +
               R"(,"newField":"keep me \u00e9","symbol":"leaf","extra":{"b":[1.0,1e3],"a":null},"mode":)" + mode +
               R"(,"newField":"again"})" + "]";
    };
    const std::string storedMode = R"({"constantRPM":{"_0":1800},"hint":"x"})";
    // A save for another reason, twice.
    for (const KelvTheme theme : {KelvTheme::mint, KelvTheme::arctic}) {
        state->setTheme(theme);
        rig.settings->sync();
        EXPECT_EQ(storedPresetsText(rig), keptFields(R"("Desk")", storedMode));
    }
    // A new name: the name alone is written anew.
    FanPreset edited = state->presets()[0];
    edited.name = "Quiet desk";
    state->saveEditedPreset(edited);
    rig.settings->sync();
    EXPECT_EQ(storedPresetsText(rig), keptFields(R"("Quiet desk")", storedMode));
    // A new mode is this version's own, written as it writes modes.
    edited.mode = PresetMode::fullBlast();
    state->saveEditedPreset(edited);
    rig.settings->sync();
    EXPECT_EQ(storedPresetsText(rig), keptFields(R"("Quiet desk")", R"({"fullBlast":{}})"));
}

// A field this version reads that the stored text gives twice, at its top
// or inside, reads as its last value: that is what is written back, once,
// so that no reader of the text can take the first. Fields it does not
// know stay as stored.
TEST(SettingsSave, AKnownFieldGivenTwiceIsWrittenAsItWasRead) {
    // The cases below: a duplicated name keeps the last one; a builtInKey given last as null is
    // dropped; a duplicate inside a mode keeps the later 2000, written as 2000.0; a mode given
    // twice keeps the last and writes it in this version's form; unknown duplicates such as tags,
    // and an unknown hint, are kept as stored.
    const std::string id = R"("id":"30000000-0000-0000-0000-000000000001")";
    const struct {
        std::string stored;
        std::string written;
    } cases[] = {
        {"{" + id + R"(,"name":"A","symbol":"leaf","mode":{"fullBlast":{}},"name":"B"})",
         "{" + id + R"(,"name":"B","symbol":"leaf","mode":{"fullBlast":{}}})"},
        {"{" + id + R"(,"builtInKey":"gentle","name":"A","symbol":"leaf","mode":{"fullBlast":{}},"builtInKey":null})",
         "{" + id + R"(,"name":"A","symbol":"leaf","mode":{"fullBlast":{}}})"},
        {"{" + id + R"(,"name":"A","symbol":"leaf","mode":{"constantRPM":{"_0":1000,"_0":2000}}})",
         "{" + id + R"(,"name":"A","symbol":"leaf","mode":{"constantRPM":{"_0":2000.0}}})"},
        {"{" + id + R"(,"name":"A","symbol":"leaf","mode":{"fullBlast":{},"fullBlast":{"x":1}}})",
         "{" + id + R"(,"name":"A","symbol":"leaf","mode":{"fullBlast":{}}})"},
        {"{" + id + R"(,"name":"A","tags":[1],"symbol":"leaf","mode":{"fullBlast":{},"hint":{"a":1}},"tags":[2]})",
         "{" + id + R"(,"name":"A","tags":[1],"symbol":"leaf","mode":{"fullBlast":{},"hint":{"a":1}},"tags":[2]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // StoredPresets is used directly here, without an app state: it decodes the list and later
        // merges the kept text into what it encodes.
        const StoredPresets stored = StoredPresets::decode("[" + c.stored + "]");
        ASSERT_EQ(stored.presets.size(), 1u);
        // The presets passed to encode are the ones just decoded, so any difference in the output
        // comes from how known and unknown fields are merged.
        const std::string written = stored.encode(stored.presets);
        EXPECT_EQ(written, "[" + c.written + "]");
        // Decoding the written text again must give the same presets, so the written form keeps
        // what was read.
        EXPECT_EQ(StoredPresets::decode(written).presets, stored.presets);
    }
}

TEST(SettingsLoad, AStoredListThatCannotBeReadIsNeverWrittenOver) {
    // Three stored values that cannot be read as a list: a truncated document, an object instead
    // of an array, and raw bytes that are not JSON.
    for (const QByteArray& stored : {QByteArray("[{\"id\":"), QByteArray("{\"id\":1}"), QByteArray("\xff\xfe")}) {
        SCOPED_TRACE(stored.toStdString());
        StateRig rig;
        rig.settings->setValue(K::presets, stored);
        rig.settings->setValue(K::language, "en");
        auto state = rig.make();
        // The built-ins load in place of the stored value, and the message tells the user that the
        // list was unreadable.
        EXPECT_EQ(state->presets().size(), 5u);
        EXPECT_EQ(state->lastError(), StateMessages::presetsUnreadable(AppLanguage::en));
        // A new preset and a theme change both trigger saves, yet the stored bytes must stay as
        // they were while the theme key is still written.
        state->createCustomPreset();
        state->setTheme(KelvTheme::mint);
        rig.settings->sync();
        QSettings file(rig.settingsPath(), QSettings::IniFormat);
        EXPECT_EQ(file.value(K::presets).toByteArray(), stored);
        EXPECT_EQ(file.value(K::theme).toString(), "mint");
    }
}

// Beyond what is loaded: too many presets, a name too long, a curve with too
// many points. Those are left out, said so, and written back as they were.
TEST(SettingsLoad, PresetsBeyondTheLimitsStayStoredButAreNotLoaded) {
    StateRig rig;
    std::vector<FanPreset> stored;
    // One character over the name limit, so this preset is left out.
    FanPreset longName = userPreset(std::string(StoredPresets::kMaxNameCharacters + 1, 'n'));
    stored.push_back(longName);
    // A name at the limit counts characters, not bytes.
    FanPreset wideName = userPreset("");
    for (std::size_t i = 0; i < StoredPresets::kMaxNameCharacters; ++i) wideName.name += "风";
    stored.push_back(wideName);
    FanPreset longCurve = userPreset("Long curve");
    std::vector<CurvePoint> points;
    // The loop runs from 0 to kMaxCurvePoints inclusive, one point more than the limit.
    for (std::size_t i = 0; i <= StoredPresets::kMaxCurvePoints; ++i)
        points.emplace_back(Uuid::random(), 30.0 + static_cast<double>(i), 0.5);
    longCurve.mode = PresetMode::sensorCurve("cpu_peak", points);
    stored.push_back(longCurve);
    // Fills the list up to kMaxPresets + 3 entries in all.
    for (std::size_t i = 0; stored.size() < StoredPresets::kMaxPresets + 3; ++i)
        stored.push_back(userPreset("Preset " + std::to_string(i)));
    rig.settings->setValue(K::presets, encodePresets(stored));
    rig.settings->setValue(K::language, "en");
    auto state = rig.make();

    // The long name and the long curve are left out, then the count limit fills at kMaxPresets
    // with stored[kMaxPresets + 1], so the final entry, stored[kMaxPresets + 2], is the third one
    // left out.
    ASSERT_EQ(state->presets().size(), StoredPresets::kMaxPresets);
    EXPECT_EQ(state->presets()[0], wideName);
    EXPECT_EQ(state->presets().back(), stored[StoredPresets::kMaxPresets + 1]);
    EXPECT_EQ(state->lastError(), StateMessages::presetsLeftOut(AppLanguage::en, 0, 3));

    state->setTheme(KelvTheme::mint);
    rig.settings->sync();
    QSettings file(rig.settingsPath(), QSettings::IniFormat);
    // Both lists are sorted by id before comparing, so the check is that every stored preset,
    // including those not loaded, is written back, whatever their order.
    auto saved = nlohmann::json::parse(file.value(K::presets).toByteArray().toStdString()).get<std::vector<FanPreset>>();
    std::sort(saved.begin(), saved.end(), [](const FanPreset& a, const FanPreset& b) { return a.id.text() < b.id.text(); });
    std::sort(stored.begin(), stored.end(), [](const FanPreset& a, const FanPreset& b) { return a.id.text() < b.id.text(); });
    EXPECT_EQ(saved, stored);
}

// Loading must neither write to settings nor send the daemon a failsafe request.
TEST(SettingsLoad, LoadingSavesNothingAndPushesNothing) {
    StateRig rig;
    rig.settings->setValue(K::failsafeTempC, 85.0);
    rig.settings->setValue(K::language, "en");
    rig.settings->setValue(K::hasCompletedOnboarding, true);
    rig.settings->sync();
    // A daemon already on the stored limit: nothing is pushed blindly.
    rig.daemon->setResponder([](const HelperRequest&) {
        return std::optional<HelperResponse>(HelperResponse(true, std::nullopt, std::nullopt, false, 85.0));
    });
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    // Lets queued work run, so a save or push arriving late would still show up in the counts
    // below.
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(state->failsafeTempC(), 85);
    EXPECT_EQ(rig.daemon->count(HelperAction::setFailsafeTemp), 0);
    // Only the three keys stored above remain, so the startup refresh wrote nothing.
    EXPECT_EQ(rig.settings->allKeys().size(), 3);
}

// A single theme change writes all fifteen keys; the other values are the defaults for an empty
// store.
TEST(SettingsSave, WritesAllFifteenKeysInTheirStoredForms) {
    StateRig rig;
    auto state = rig.make();
    state->setTheme(KelvTheme::mint);
    rig.settings->sync();

    QSettings file(rig.settingsPath(), QSettings::IniFormat);
    EXPECT_EQ(file.allKeys().size(), 15);
    EXPECT_EQ(file.value(K::theme).toString(), "mint");
    EXPECT_EQ(file.value(K::language).toString(), text(state->language().rawValue()));
    EXPECT_EQ(file.value(K::surface).toString(), "system");
    EXPECT_EQ(file.value(K::menuBarStyle).toString(), "iconAndTemp");
    EXPECT_EQ(file.value(K::menuBarTempDisplayMode).toString(), "sensors");
    EXPECT_EQ(file.value(K::menuBarLayoutStyle).toString(), "compact_wide");
    EXPECT_EQ(file.value(K::historyDisplayMode).toString(), "wave");
    EXPECT_EQ(file.value(K::customAccentHex).toString(), "#D95780");
    EXPECT_EQ(file.value(K::failsafeTempC).toDouble(), 92);
    EXPECT_EQ(file.value(K::quickConstantRPM).toDouble(), 2400);
    EXPECT_EQ(file.value(K::showHistoryRPMOverlay).toString(), "true");
    EXPECT_EQ(file.value(K::activePresetID).toString(), text(FanPreset::defaultAutoID().text()));
    // The active id is stored in upper case, although loading also reads lower case.
    EXPECT_EQ(file.value(K::activePresetID).toString(), file.value(K::activePresetID).toString().toUpper());
    const QByteArray presets = file.value(K::presets).toByteArray();
    EXPECT_EQ(nlohmann::json::parse(presets.toStdString()).get<std::vector<FanPreset>>(), state->presets());
    // The legacy probe-strip key is only read, never written.
    EXPECT_FALSE(file.contains(K::legacyShowMenuBarProbeStrip));

    // The next start reads back what was saved.
    const auto savedPresets = state->presets();
    // The first state is destroyed before the second is built, so the second reads only what is in
    // the file.
    state.reset();
    auto again = rig.makeSnapshot();
    EXPECT_EQ(again->theme(), KelvTheme::mint);
    EXPECT_EQ(again->presets(), savedPresets);
}

// JSON has no NaN, so a list holding a NaN RPM cannot be encoded and the save leaves the earlier
// document in place.
TEST(SettingsSave, AnUnencodablePresetListKeepsThePreviousDocument) {
    StateRig rig;
    auto state = rig.make();
    // A first save so there is a stored document to compare against.
    state->saveSettings();
    const QByteArray before = rig.settings->value(K::presets).toByteArray();
    FanPreset broken = userPreset("Broken");
    broken.mode = PresetMode::constantRPM(std::numeric_limits<double>::quiet_NaN());
    state->saveEditedPreset(broken);
    EXPECT_EQ(rig.settings->value(K::presets).toByteArray(), before);
}

// A disk that takes no more bytes, for as long as the object lives: a limit
// on the size of files this process writes stands in for it.
class DiskFull {
public:
    // Saves the current limit, then ignores SIGXFSZ, so that a write beyond the limit fails with
    // an error instead of killing the test process; only the soft limit is set to 0, and the hard
    // limit stays as saved.
    DiskFull() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The original limit is restored before the signal handler comes back, so no write happens
    // under the old handler while the limit is still 0.
    ~DiskFull() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    // The limits saved at construction and restored on destruction.
    rlimit saved_{};
    // The SIGXFSZ handler that was in place before, put back on destruction.
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST(SettingsSave, AChangeThatCannotBeWrittenSaysSoUntilOneIs) {
    StateRig rig;
    rig.settings->setValue(K::language, "en");
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    // What is on disk (settings objects on one file share what they hold in memory).
    const auto onDisk = [&](const QString& key, const QString& value) {
        QFile file(rig.settingsPath());
        // Checks for the key=value pair in the raw INI text, which reflects what reached the disk
        // and not a cached value.
        return file.open(QIODevice::ReadOnly) && file.readAll().contains((key + QLatin1Char('=') + value).toUtf8());
    };
    state->setTheme(KelvTheme::arctic);
    // Saves are asynchronous, so the test waits until the text appears.
    ASSERT_TRUE(waitUntil([&] { return onDisk(K::theme, "arctic"); }));
    {
        DiskFull full;
        // The mint write fails while the disk is full, and the error can take a while to appear,
        // hence the five-second wait.
        state->setTheme(KelvTheme::mint);
        EXPECT_TRUE(waitUntil([&] { return state->lastError() == StateMessages::settingsNotSaved(AppLanguage::en); },
                              std::chrono::seconds(5)));
    }
    // The failed save left the earlier value on disk.
    EXPECT_TRUE(onDisk(K::theme, "arctic"));
    // Room again: the next change is written, every key with it, and the message goes.
    state->setSurface(AppearanceSurface::pureBlack);
    EXPECT_TRUE(waitUntil([&] { return !state->lastError(); }));
    EXPECT_TRUE(onDisk(K::theme, "mint"));
    EXPECT_TRUE(onDisk(K::surface, "pure_black"));
}

// Clearing the settings before each assignment shows that an equal value still saves, and that it
// saves all fifteen keys, not just its own.
TEST(SettingsRules, EveryAssignmentSavesEvenOfAnEqualValue) {
    StateRig rig;
    auto state = rig.make();
    QSignalSpy labelSpy(state->menuBarLabelState(), &MenuBarLabelState::textChanged);
    struct Rule {
        const char* name;
        QString key;
        std::function<void(AppState&)> assignSame;
    } rules[] = {
        {"language", K::language, [](AppState& s) { s.setLanguage(s.language()); }},
        {"menuBarStyle", K::menuBarStyle, [](AppState& s) { s.setMenuBarStyle(s.menuBarStyle()); }},
        {"theme", K::theme, [](AppState& s) { s.setTheme(s.theme()); }},
        {"customAccentHex", K::customAccentHex, [](AppState& s) { s.setCustomAccentHex(s.customAccentHex()); }},
        {"surface", K::surface, [](AppState& s) { s.setSurface(s.surface()); }},
        {"layout", K::menuBarLayoutStyle, [](AppState& s) { s.setMenuBarLayoutStyle(s.menuBarLayoutStyle()); }},
        {"history mode", K::historyDisplayMode, [](AppState& s) { s.setHistoryDisplayMode(s.historyDisplayMode()); }},
        {"prompt", K::hasSeenProbeReadyPrompt, [](AppState& s) { s.setHasSeenProbeReadyPrompt(false); }},
        {"overlay", K::showHistoryRPMOverlay, [](AppState& s) { s.setShowHistoryRPMOverlay(true); }},
        {"display mode", K::menuBarTempDisplayMode,
         [](AppState& s) { s.setMenuBarTempDisplayMode(MenuBarTempDisplayMode::sensorsOnly); }},
        {"failsafe", K::failsafeTempC, [](AppState& s) { s.setFailsafeTempC(s.failsafeTempC()); }},
    };
    // The prompt, overlay and display-mode rules assign fixed values that match a fresh state's
    // defaults (false, true and sensorsOnly), so they too are equal assignments.
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.name);
        rig.settings->clear();
        rule.assignSame(*state);
        EXPECT_TRUE(rig.settings->contains(rule.key));
        EXPECT_EQ(rig.settings->allKeys().size(), 15);
    }
    // Settings that the actions save do not save by themselves.
    rig.settings->clear();
    state->setQuickConstantRPM(3000);
    state->setActivePresetID(FanPreset::defaultGentleID());
    state->setHasCompletedOnboarding(true);
    state->setPresets({});
    EXPECT_TRUE(rig.settings->allKeys().isEmpty());
    // Neither language nor style changes the text here, so the label was not rewritten.
    EXPECT_EQ(labelSpy.count(), 0);
    // But both bring the label up to date on an equal assignment.
    for (const auto& resync : {std::function<void(AppState&)>([](AppState& s) { s.setLanguage(s.language()); }),
                               std::function<void(AppState&)>([](AppState& s) { s.setMenuBarStyle(s.menuBarStyle()); })}) {
        // Sets a stale text first, so the equal assignment must rewrite the label to what the
        // state computes.
        state->menuBarLabelState()->setText(QStringLiteral("stale"));
        resync(*state);
        EXPECT_EQ(state->menuBarLabelState()->text(), state->menuBarLabelText());
    }
}

// Every published member assigned the value it holds: no change signal, so
// nothing that watches it redraws or lays itself out again.
TEST(SettingsRules, AnEqualValueAnnouncesNothing) {
    StateRig rig;
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    // Errors that read differently in each language: one written back must
    // be the same in both.
    const BilingualText error(QStringLiteral("一个错误"), QStringLiteral("An error"));
    // Each error is bilingual, so writing back the message it returns must compare equal and not
    // count as a change to a text in one language.
    state->setLastError(error);
    state->setHelperServiceError(error);
    state->setLaunchAtLoginError(error);
    struct Member {
        const char* name;
        void (AppState::*changed)();
        std::function<void(AppState&)> assignSame;
    } members[] = {
        {"fans", &AppState::fansChanged, [](AppState& s) { s.setFans(s.fans()); }},
        {"sensors", &AppState::sensorsChanged, [](AppState& s) { s.setSensors(s.sensors()); }},
        {"peakTempsBySensorID", &AppState::peakTempsBySensorIDChanged, [](AppState& s) { s.setPeakTempsBySensorID(s.peakTempsBySensorID()); }},
        {"helperRunning", &AppState::helperRunningChanged, [](AppState& s) { s.setHelperRunning(s.helperRunning()); }},
        {"helperSilence", &AppState::helperSilenceChanged, [](AppState& s) { s.setHelperSilence(s.helperSilence()); }},
        {"smcOutOfReach", &AppState::smcOutOfReachChanged, [](AppState& s) { s.setSmcOutOfReach(s.smcOutOfReach()); }},
        {"emergencyActive", &AppState::emergencyActiveChanged, [](AppState& s) { s.setEmergencyActive(s.emergencyActive()); }},
        {"lastError", &AppState::lastErrorChanged, [](AppState& s) { s.setLastError(s.lastErrorMessage()); }},
        {"isInstallingHelper", &AppState::isInstallingHelperChanged, [](AppState& s) { s.setIsInstallingHelper(s.isInstallingHelper()); }},
        {"isUninstallingHelper", &AppState::isUninstallingHelperChanged, [](AppState& s) { s.setIsUninstallingHelper(s.isUninstallingHelper()); }},
        {"presets", &AppState::presetsChanged, [](AppState& s) { s.setPresets(s.presets()); }},
        {"activePresetID", &AppState::activePresetIDChanged, [](AppState& s) { s.setActivePresetID(s.activePresetID()); }},
        {"quickConstantRPM", &AppState::quickConstantRPMChanged, [](AppState& s) { s.setQuickConstantRPM(s.quickConstantRPM()); }},
        {"independentFanControl", &AppState::independentFanControlChanged, [](AppState& s) { s.setIndependentFanControlValue(s.independentFanControl()); }},
        {"manualFanRPMs", &AppState::manualFanRPMsChanged, [](AppState& s) { s.setManualFanRPMs(s.manualFanRPMs()); }},
        {"language", &AppState::languageChanged, [](AppState& s) { s.setLanguage(s.language()); }},
        {"theme", &AppState::themeChanged, [](AppState& s) { s.setTheme(s.theme()); }},
        {"customAccentHex", &AppState::customAccentHexChanged, [](AppState& s) { s.setCustomAccentHex(s.customAccentHex()); }},
        {"surface", &AppState::surfaceChanged, [](AppState& s) { s.setSurface(s.surface()); }},
        {"menuBarStyle", &AppState::menuBarStyleChanged, [](AppState& s) { s.setMenuBarStyle(s.menuBarStyle()); }},
        {"menuBarTempDisplayMode", &AppState::menuBarTempDisplayModeChanged, [](AppState& s) { s.setMenuBarTempDisplayMode(s.menuBarTempDisplayMode()); }},
        {"hasSeenProbeReadyPrompt", &AppState::hasSeenProbeReadyPromptChanged, [](AppState& s) { s.setHasSeenProbeReadyPrompt(s.hasSeenProbeReadyPrompt()); }},
        {"menuBarLayoutStyle", &AppState::menuBarLayoutStyleChanged, [](AppState& s) { s.setMenuBarLayoutStyle(s.menuBarLayoutStyle()); }},
        {"selectedHistorySensorID", &AppState::selectedHistorySensorIDChanged, [](AppState& s) { s.setSelectedHistorySensorID(s.selectedHistorySensorID()); }},
        {"historyDisplayMode", &AppState::historyDisplayModeChanged, [](AppState& s) { s.setHistoryDisplayMode(s.historyDisplayMode()); }},
        {"showHistoryRPMOverlay", &AppState::showHistoryRPMOverlayChanged, [](AppState& s) { s.setShowHistoryRPMOverlay(s.showHistoryRPMOverlay()); }},
        {"historyRevision", &AppState::historyRevisionChanged, [](AppState& s) { s.setHistoryRevision(s.historyRevision()); }},
        {"isCheckingUpdates", &AppState::isCheckingUpdatesChanged, [](AppState& s) { s.setIsCheckingUpdates(s.isCheckingUpdates()); }},
        {"updateCheckResult", &AppState::updateCheckResultChanged, [](AppState& s) { s.setUpdateCheckResult(s.updateCheckResult()); }},
        {"failsafeTempC", &AppState::failsafeTempCChanged, [](AppState& s) { s.setFailsafeTempC(s.failsafeTempC()); }},
        {"launchAtLogin", &AppState::launchAtLoginChanged, [](AppState& s) { s.setLaunchAtLoginValue(s.launchAtLogin()); }},
        {"onboardingStep", &AppState::onboardingStepChanged, [](AppState& s) { s.setOnboardingStep(s.onboardingStep()); }},
        {"hasCompletedOnboarding", &AppState::hasCompletedOnboardingChanged, [](AppState& s) { s.setHasCompletedOnboarding(s.hasCompletedOnboarding()); }},
        {"selectedWindowTab", &AppState::selectedWindowTabChanged, [](AppState& s) { s.setSelectedWindowTab(s.selectedWindowTab()); }},
        {"helperServiceError", &AppState::helperServiceErrorChanged, [](AppState& s) { s.setHelperServiceError(s.helperServiceErrorMessage()); }},
        {"launchAtLoginError", &AppState::launchAtLoginErrorChanged, [](AppState& s) { s.setLaunchAtLoginError(s.launchAtLoginErrorMessage()); }},
        {"selectedHistoryRange", &AppState::selectedHistoryRangeChanged, [](AppState& s) { s.selectHistoryRange(s.selectedHistoryRange()); }},
        {"isPopoverVisible", &AppState::isPopoverVisibleChanged, [](AppState& s) { s.setPopoverVisible(s.isPopoverVisible()); }},
        {"isManagerWindowVisible", &AppState::isManagerWindowVisibleChanged, [](AppState& s) { s.setManagerWindowVisible(s.isManagerWindowVisible()); }},
    };
    for (const auto& member : members) {
        SCOPED_TRACE(member.name);
        // A new spy for each member, so each count covers only its own assignment.
        QSignalSpy changed(state.get(), member.changed);
        member.assignSame(*state);
        EXPECT_EQ(changed.count(), 0);
    }
    // A different value still announces itself.
    QSignalSpy themeChanged(state.get(), &AppState::themeChanged);
    state->setTheme(KelvTheme::mint);
    EXPECT_EQ(themeChanged.count(), 1);
}

// The look's one signal: each setting of the look announces it once, with
// the new look already in place for whoever reads it; an equal value, or a
// setting outside the look, announces nothing.
TEST(SettingsRules, EachChangeOfTheLookAnnouncesItOnce) {
    // Used as prepare, so some cases start under the custom theme.
    const auto setCustom = [](AppState& s) { s.setTheme(KelvTheme::custom); };
    struct Case {
        const char* name;
        std::function<void(AppState&)> prepare;
        std::function<void(AppState&)> change;
        int looks;
    } cases[] = {
        {"theme", {}, [](AppState& s) { s.setTheme(KelvTheme::mint); }, 1},
        {"same theme", {}, [](AppState& s) { s.setTheme(s.theme()); }, 0},
        {"accent colour", {}, [](AppState& s) { s.setCustomAccentHex(QStringLiteral("#2060C0")); }, 1},
        {"accent colour in use", setCustom, [](AppState& s) { s.setCustomAccentHex(QStringLiteral("#2060C0")); }, 1},
        {"same accent colour", {}, [](AppState& s) { s.setCustomAccentHex(s.customAccentHex()); }, 0},
        {"surface", {}, [](AppState& s) { s.setSurface(AppearanceSurface::pureBlack); }, 1},
        {"same surface", {}, [](AppState& s) { s.setSurface(s.surface()); }, 0},
        {"picked colour with the custom theme", {}, [](AppState& s) { s.pickCustomAccent(QColor(0x20, 0x60, 0xC0)); }, 1},
        {"picked colour under the custom theme", setCustom,
         [](AppState& s) { s.pickCustomAccent(QColor(0x20, 0x60, 0xC0)); }, 1},
        {"picked colour in use", setCustom, [](AppState& s) { s.pickCustomAccent(QColor(0xD9, 0x57, 0x80)); }, 0},
        {"language", {},
         [](AppState& s) { s.setLanguage(s.language() == AppLanguage::en ? AppLanguage::zhHans : AppLanguage::en); }, 0},
        {"layout", {},
         [](AppState& s) {
             s.setMenuBarLayoutStyle(s.menuBarLayoutStyle() == MenuBarLayoutStyle::classic
                                         ? MenuBarLayoutStyle::compactWide
                                         : MenuBarLayoutStyle::classic);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateRig rig;
        auto state = rig.make();
        if (c.prepare) c.prepare(*state);
        QSignalSpy looks(state.get(), &AppState::lookChanged);
        QStringList seen;
        // The look as read at a given moment: the accent colour's hex plus the surface's stored
        // name.
        const auto look = [&] {
            return HexColorCodec::hex(state->accentColor()) + ' ' + text(state->surface().rawValue());
        };
        // Records the look as seen from inside the signal, so the check below proves the new look
        // was already in place when the signal was sent.
        QObject::connect(state.get(), &AppState::lookChanged, [&] { seen << look(); });
        c.change(*state);
        EXPECT_EQ(looks.count(), c.looks);
        for (const QString& announced : seen) EXPECT_EQ(announced.toStdString(), look().toStdString());
    }
}

// Choosing a mode that shows the probe marks the probe prompt as seen and saves both values;
// sensorsOnly leaves the prompt alone.
TEST(SettingsRules, ProbeModesRetireTheProbePrompt) {
    StateRig rig;
    auto state = rig.make();
    state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::sensorsOnly);
    EXPECT_FALSE(state->hasSeenProbeReadyPrompt());
    state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::both);
    EXPECT_TRUE(state->hasSeenProbeReadyPrompt());
    EXPECT_EQ(rig.settings->value(K::hasSeenProbeReadyPrompt).toString(), "true");
    EXPECT_EQ(rig.settings->value(K::menuBarTempDisplayMode).toString(), "both");
}

TEST(SettingsRules, FailsafeChangeSavesAndSendsOneRequest) {
    StateRig rig;
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    state->setFailsafeTempC(85);
    // The request goes out asynchronously; the short wait afterwards would catch a second,
    // duplicate request.
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::setFailsafeTemp) == 1; }));
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.daemon->count(HelperAction::setFailsafeTemp), 1);
    for (const auto& s : rig.daemon->sent()) {
        if (s.request.action() != HelperAction::setFailsafeTemp) continue;
        EXPECT_EQ(s.request.failsafeTempC(), std::optional<double>(85));
        // The failsafe request carries the new limit and a two-second timeout.
        EXPECT_EQ(s.timeoutSeconds, 2);
    }
    EXPECT_EQ(rig.settings->value(K::failsafeTempC).toDouble(), 85);

    // Without a daemon the request fails quietly.
    rig.daemon->setUnreachable(true);
    state->setFailsafeTempC(90);
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::setFailsafeTemp) == 2; }));
    EXPECT_FALSE(state->lastError());
}

TEST(SettingsRules, LanguageChangeKeepsTheLabelText) {
    StateRig rig;
    rig.hardware->setReadings({makeReading("cpu_peak", 63.5)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    // The reading 63.5 rounds to 64 in the label.
    EXPECT_EQ(state->menuBarLabelState()->text(), QStringLiteral("64°"));
    state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(state->menuBarLabelState()->text(), QStringLiteral("64°"));
    state->setMenuBarStyle(MenuBarStyle::iconOnly);
    // The icon-only style shows no text.
    EXPECT_EQ(state->menuBarLabelState()->text(), QString());
}

// A snapshot state can change values in memory, but no setter, save call or onboarding action
// reaches the settings.
TEST(SettingsSave, SnapshotModeNeverWrites) {
    StateRig rig;
    rig.settings->setValue(K::theme, "graphite");
    rig.settings->sync();
    auto state = rig.makeSnapshot();
    EXPECT_EQ(state->theme(), KelvTheme::graphite);
    state->setTheme(KelvTheme::mint);
    state->setLanguage(AppLanguage::zhHans);
    state->saveSettings();
    state->completeOnboarding();
    // Only the theme key stored before the snapshot was built is there, with its old value.
    EXPECT_EQ(rig.settings->allKeys(), QStringList{K::theme});
    EXPECT_EQ(rig.settings->value(K::theme).toString(), "graphite");
}

}  // namespace
}  // namespace kelvane::test
