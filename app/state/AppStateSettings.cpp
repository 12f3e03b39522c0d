// AppState: the settings in the user's defaults.
#include <sys/stat.h>

#include <cmath>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include "protocol/KelvaneConstants.hpp"
#include "state/AppState.hpp"
#include "state/ApplicationLog.hpp"
#include "state/SettingsKeys.hpp"
#include "state/StateMessages.hpp"

namespace kelvane {

namespace {

// Only text and byte values read as text. A missing key or any other kind of value gives
// std::nullopt.
std::optional<std::string> readText(const QSettings& defaults, const QString& key) {
    if (!defaults.contains(key)) return std::nullopt;
    const QVariant value = defaults.value(key);
    if (value.typeId() == QMetaType::QString) return value.toString().toStdString();
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().toStdString();
    return std::nullopt;
}

// The way the defaults database reads a stored text as a boolean: true when
// it starts (after blanks, a sign and zeros) with Y, y, T, t or a digit 1-9.
bool textAsBool(const QString& text) {
    // For example, " -007" skips the blank, the sign and both zeros, reaches '7', and gives true.
    // "0", "-" and "" run out of characters and give false, and so does "no".
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    while (i < text.size() && text[i] == u'0') ++i;
    if (i >= text.size()) return false;
    const QChar c = text[i];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

// A missing key or a value of another kind reads as false.
bool readBool(const QSettings& defaults, const QString& key) {
    if (!defaults.contains(key)) return false;
    const QVariant value = defaults.value(key);
    switch (value.typeId()) {
        case QMetaType::Bool: return value.toBool();
        case QMetaType::QString: return textAsBool(value.toString());
        case QMetaType::QByteArray: return textAsBool(QString::fromUtf8(value.toByteArray()));
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double: return value.toDouble() != 0;
        default: return false;
    }
}

// A missing key or a value that is no number reads as 0.
double readDouble(const QSettings& defaults, const QString& key) {
    if (!defaults.contains(key)) return 0;
    const QVariant value = defaults.value(key);
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
        // Text is trimmed before it is parsed, so " 85 " reads as 85, while "85C" fails and gives
        // 0.
        case QMetaType::QString: number = value.toString().trimmed().toDouble(&ok); break;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double: number = value.toDouble(&ok); break;
        default: break;
    }
    return ok ? number : 0;
}

// Text is accepted as data through its UTF-8 bytes, so presets stored as a string still decode.
std::optional<QByteArray> readData(const QSettings& defaults, const QString& key) {
    if (!defaults.contains(key)) return std::nullopt;
    const QVariant value = defaults.value(key);
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray();
    if (value.typeId() == QMetaType::QString) return value.toString().toUtf8();
    return std::nullopt;
}

QString text(std::string_view raw) { return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())); }

}  // namespace

// isLoadingSettings_ makes saveSettings return early. Setters called here therefore cannot write
// half-loaded values back. Each key is applied only when it parses; otherwise the value already
// held stays.
void AppState::loadSettings() {
    namespace K = SettingsKeys;
    const QSettings& d = *defaults_;
    isLoadingSettings_ = true;

    if (auto raw = readText(d, K::language)) {
        if (auto value = AppLanguage::fromRawValue(*raw)) setLanguage(*value);
    }
    if (auto raw = readText(d, K::theme)) {
        if (auto value = KelvTheme::fromRawValue(*raw)) setTheme(*value);
    }
    if (auto raw = readText(d, K::customAccentHex); raw && !raw->empty()) setCustomAccentHex(QString::fromStdString(*raw));
    if (auto raw = readText(d, K::surface)) {
        if (auto value = AppearanceSurface::fromRawValue(*raw)) setSurface(*value);
    }
    if (auto raw = readText(d, K::menuBarStyle)) {
        if (auto value = MenuBarStyle::fromRawValue(*raw)) setMenuBarStyle(*value);
    }
    std::optional<MenuBarTempDisplayMode> displayMode;
    if (auto raw = readText(d, K::menuBarTempDisplayMode)) displayMode = MenuBarTempDisplayMode::fromRawValue(*raw);
    // The legacy boolean is read only when no valid display mode is stored. A present legacy key
    // that is false gives sensorsOnly.
    if (displayMode) {
        setMenuBarTempDisplayMode(*displayMode);
    } else if (d.contains(K::legacyShowMenuBarProbeStrip)) {
        setMenuBarTempDisplayMode(readBool(d, K::legacyShowMenuBarProbeStrip) ? MenuBarTempDisplayMode::both
                                                                           : MenuBarTempDisplayMode::sensorsOnly);
    }
    if (auto raw = readText(d, K::menuBarLayoutStyle)) {
        if (auto value = MenuBarLayoutStyle::fromRawValue(*raw)) setMenuBarLayoutStyle(*value);
    }
    setHasSeenProbeReadyPrompt(readBool(d, K::hasSeenProbeReadyPrompt));
    if (auto raw = readText(d, K::historyDisplayMode)) {
        if (auto value = thermalHistoryDisplayModeFromRaw(*raw)) setHistoryDisplayMode(*value);
    }
    if (d.contains(K::showHistoryRPMOverlay)) setShowHistoryRPMOverlay(readBool(d, K::showHistoryRPMOverlay));
    // NaN fails both comparisons and is rejected with every other stray value.
    if (const double v = readDouble(d, K::failsafeTempC); v >= 80 && v <= 100) setFailsafeTempC(v);
    if (const double v = readDouble(d, K::quickConstantRPM);
        v >= kStoredQuickConstantRPMRange.lower && v <= kStoredQuickConstantRPMRange.upper)
        setQuickConstantRPM(v);
    setHasCompletedOnboarding(readBool(d, K::hasCompletedOnboarding));

    // Preset by preset: one this version cannot read, or one beyond what it
    // loads, stays stored as it was rather than costing the others.
    storedPresets_ = {};
    if (auto data = readData(d, K::presets))
        storedPresets_ = StoredPresets::decode(std::string_view(data->constData(), static_cast<std::size_t>(data->size())));
    // The presets are moved out of storedPresets_, and the list is cleared explicitly because a
    // moved-from vector's contents are unspecified. The rest of storedPresets_ stays: whether it
    // was unreadable, what it kept, and the counts. saveSettings later encodes through it.
    std::vector<FanPreset> stored = std::move(storedPresets_.presets);
    storedPresets_.presets.clear();
    // An empty result, whether from a missing key, an unreadable document or no presets, loads the
    // built-in presets instead.
    setPresets(stored.empty() ? FanPreset::builtInPresets() : stored);

    std::optional<Uuid> storedActive;
    if (auto raw = readText(d, K::activePresetID)) storedActive = Uuid::parse(*raw);
    // A stored id must match a preset that was actually loaded. An unparsable id, an unknown id or
    // a missing id all select the default automatic preset.
    bool known = false;
    if (storedActive) {
        for (const auto& preset : presets_) known = known || preset.id == *storedActive;
    }
    setActivePresetID(known ? *storedActive : FanPreset::defaultAutoID());

    isLoadingSettings_ = false;

    // These errors are set only after loading ends. An unreadable list takes precedence over a
    // report of left-out entries.
    if (storedPresets_.unreadable) {
        setLastError(BilingualText::of(StateMessages::presetsUnreadable));
    } else if (!storedPresets_.kept.empty()) {
        // The lambda reads the counts from storedPresets_ each time the message is worded.
        setLastError(BilingualText::of([this](AppLanguage language) {
            return StateMessages::presetsLeftOut(language, storedPresets_.unknownCount, storedPresets_.oversizedCount);
        }));
    }
}

std::shared_ptr<QSettings> AppState::openStandardDefaults() {
    const QString organization =
        QString::fromUtf8(KelvaneConstants::bundleID.data(), static_cast<qsizetype>(KelvaneConstants::bundleID.size()));
    // Where the native format keeps a settings store named after the organisation only.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                         organization + QStringLiteral(".conf");
    struct stat info {};
    // A missing path fails stat and opens the normal store. Only an existing entry that is not a
    // regular file, such as a directory, takes this branch.
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        defaultsWritable_ = false;
        log_->write(path + QStringLiteral(" is not a regular file: settings are neither read nor saved."));
        setLastError(BilingualText::of(StateMessages::settingsNotAFile));
        // An empty store in memory: nothing read, and never written.
        return std::make_shared<QSettings>(QString(), QSettings::IniFormat);
    }
    return std::make_shared<QSettings>(organization);
}

void AppState::saveSettings() {
    namespace K = SettingsKeys;
    // Nothing is written while loading, when skipRestoreOnExit_ is set, or when the store was
    // opened in memory because of a path that is not a regular file.
    if (isLoadingSettings_ || skipRestoreOnExit_ || !defaultsWritable_) return;
    // A store keeps reporting the first write that failed: a fresh one on
    // the same file tries again, and gets every key below.
    if (defaults_->status() != QSettings::NoError && !defaults_->fileName().isEmpty())
        defaults_ = std::make_shared<QSettings>(defaults_->fileName(), defaults_->format());
    // Enumerations are stored through their raw text values, and the active preset as its id text.
    // These are the forms that loadSettings parses back.
    QSettings& d = *defaults_;
    d.setValue(K::language, text(language_.rawValue()));
    d.setValue(K::theme, text(theme_.rawValue()));
    d.setValue(K::customAccentHex, customAccentHex_);
    d.setValue(K::surface, text(surface_.rawValue()));
    d.setValue(K::menuBarStyle, text(menuBarStyle_.rawValue()));
    d.setValue(K::menuBarTempDisplayMode, text(menuBarTempDisplayMode_.rawValue()));
    d.setValue(K::hasSeenProbeReadyPrompt, hasSeenProbeReadyPrompt_);
    d.setValue(K::menuBarLayoutStyle, text(menuBarLayoutStyle_.rawValue()));
    d.setValue(K::historyDisplayMode, text(kelvane::rawValue(historyDisplayMode_)));
    d.setValue(K::showHistoryRPMOverlay, showHistoryRPMOverlay_);
    d.setValue(K::failsafeTempC, failsafeTempC_);
    d.setValue(K::quickConstantRPM, quickConstantRPM_);
    d.setValue(K::activePresetID, QString::fromStdString(activePresetID_.text()));
    d.setValue(K::hasCompletedOnboarding, hasCompletedOnboarding_);
    // A stored list that could not be read is left as it is.
    if (!storedPresets_.unreadable) {
        try {
            // If encoding throws, the key is not written.
            const std::string encoded = storedPresets_.encode(presets_);
            d.setValue(K::presets, QByteArray(encoded.data(), static_cast<qsizetype>(encoded.size())));
        } catch (const std::exception&) {
            // The previous presets document stays.
        }
    }
    // Writes made by several saves in one pass of the event loop share a single sync.
    flushSettingsSoon();
}

void AppState::flushSettingsSoon() {
    if (settingsFlushPending_) return;
    settingsFlushPending_ = true;
    // After the sync, a failure shows the settingsNotSaved error. A later successful sync clears
    // that error, but only if it is still the error being shown, so any other error stays.
    QTimer::singleShot(0, this, [this] {
        settingsFlushPending_ = false;
        defaults_->sync();
        const BilingualText notSaved = BilingualText::of(StateMessages::settingsNotSaved);
        if (defaults_->status() != QSettings::NoError) {
            setLastError(notSaved);
        } else if (lastError_ == notSaved) {
            setLastError(std::nullopt);
        }
    });
}

}  // namespace kelvane
