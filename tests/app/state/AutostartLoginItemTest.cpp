// Launch at login: the XDG autostart entry itself, and AppState's toggle
// over a login item that can refuse.
#include <sys/stat.h>

#include <fstream>
#include <system_error>

#include <QTimer>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "state/AutostartLoginItem.hpp"
#include "state/SettingsKeys.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;
using Status = LoginItemService::Status;

// Creates any missing parent folders, then writes the text in binary mode so no newline is
// translated. A failed write is not reported.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // Keeps the permission bits including setuid, setgid and sticky, so a comparison with 0644 or
    // 0700 is exact; a failed stat is reported as a test failure.
    return info.st_mode & 07777;
}

TEST(AutostartLoginItem, RegisterWritesTheEntryAndUnregisterDeletesIt) {
    TempDir dir;
    // Neither folder exists yet, so register_ must create the configuration folder and the
    // autostart folder under it.
    const fs::path config = dir / "deep/config";
    // The program path has a space and an apostrophe; the expected Exec line shows it wrapped in
    // double quotes with the apostrophe left as it is.
    AutostartLoginItem item(config, "/opt/Lab's Apps/bin/Kelvane");
    const fs::path entry = config / "autostart/app.vantrel.kelvane.desktop";
    EXPECT_EQ(item.entryPath(), entry);
    // With no file at the entry path, the status reads as not registered.
    EXPECT_EQ(item.status(), Status::notRegistered);

    item.register_();
    EXPECT_EQ(readFile(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Kelvane\n"
              "Comment=Fan control and thermal monitoring\n"
              "Exec=\"/opt/Lab's Apps/bin/Kelvane\"\n"
              "Terminal=false\n");
    EXPECT_EQ(modeOf(entry), 0644u);
    // Folders it had to make are the user's own.
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(config / "autostart"), 0700u);
    EXPECT_EQ(item.status(), Status::enabled);
    // Registering again leaves one entry and nothing beside it.
    item.register_();
    // Counts the folder's entries: a second register_ must leave exactly one, with no temporary or
    // backup file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(config / "autostart"), fs::directory_iterator()), 1);

    item.unregister();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(item.status(), Status::notRegistered);
    // Unregistering with no entry present is not an error.
    EXPECT_NO_THROW(item.unregister());
}

// Worked example for a"b: the Exec quoting rule turns the quote into a backslash and quote, then
// the string-value escaping doubles that backslash, giving two backslashes before the quote.
// Dollar and backtick follow the same two steps, a backslash becomes four, a percent sign is
// doubled, and non-ASCII UTF-8 passes unchanged.
TEST(AutostartLoginItem, ExecQuotesThePathForTheSessionThatRunsIt) {
    // Quoting of the Exec key inside the escapes of a string value.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/Kelvane", R"("/usr/bin/Kelvane")"},
        {"/opt/My Apps/Kelvane", R"("/opt/My Apps/Kelvane")"},
        {R"(/opt/a"b/Kelvane)", R"("/opt/a\\"b/Kelvane")"},
        {"/opt/$HOME/Kelvane", R"("/opt/\\$HOME/Kelvane")"},
        {"/opt/`id`/Kelvane", R"("/opt/\\`id\\`/Kelvane")"},
        {R"(/opt/a\b/Kelvane)", R"("/opt/a\\\\b/Kelvane")"},
        {"/opt/100%/Kelvane %f", R"("/opt/100%%/Kelvane %%f")"},
        {"/opt/Kühler/Kelvane", R"("/opt/Kühler/Kelvane")"},
    };
    for (const auto& [path, value] : cases) EXPECT_EQ(AutostartLoginItem::execArgument(path), value) << path;
}

// Only Hidden and X-GNOME-Autostart-enabled inside the [Desktop Entry] group turn the entry off.
// Spaces around the equals sign are accepted, a commented-out key counts for nothing, and keys in
// a later group such as a desktop action are ignored.
TEST(AutostartLoginItem, StatusIsOffForAHiddenOrSwitchedOffEntry) {
    TempDir dir;
    AutostartLoginItem item(dir.path(), "/usr/bin/Kelvane");
    const std::pair<const char*, Status> cases[] = {
        {"[Desktop Entry]\nExec=Kelvane\n", Status::enabled},
        {"[Desktop Entry]\nExec=Kelvane\nHidden=true\n", Status::notRegistered},
        {"[Desktop Entry]\nHidden = true\n", Status::notRegistered},
        {"[Desktop Entry]\nHidden=false\n", Status::enabled},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", Status::enabled},
        {"[Desktop Entry]\nExec=Kelvane\n[Desktop Action quit]\nHidden=true\n", Status::enabled},
        {"# Hidden=true\n[Desktop Entry]\n", Status::enabled},
    };
    for (const auto& [text, status] : cases) {
        writeFile(item.entryPath(), text);
        EXPECT_EQ(item.status(), status) << text;
    }
    // Registering replaces a hidden entry with one the session starts.
    writeFile(item.entryPath(), "[Desktop Entry]\nHidden=true\n");
    // register_ rewrites the hidden entry rather than keeping it, so the status becomes enabled.
    item.register_();
    EXPECT_EQ(item.status(), Status::enabled);

    // Something other than a file there is no entry.
    fs::remove(item.entryPath());
    // A folder at the entry path is read as no entry, not as an error.
    fs::create_directories(item.entryPath());
    EXPECT_EQ(item.status(), Status::notRegistered);
}

// Each failure says which step failed on what, with the system's reason.
TEST(AutostartLoginItem, FailuresCarryTheStepTheirSubjectAndTheSystemsReason) {
    TempDir dir;
    using Step = LoginItemError::Step;
    {
        // The autostart folder is a file.
        writeFile(dir / "a/autostart", "");
        AutostartLoginItem item(dir / "a", "/usr/bin/Kelvane");
        try {
            item.register_();
            ADD_FAILURE() << "registered";
        } catch (const LoginItemError& error) {
            EXPECT_EQ(error.code(), std::errc::not_a_directory);
            EXPECT_EQ(error.step(), Step::createFolder);
            EXPECT_EQ(error.subject(), (dir / "a/autostart").string());
        }
    }
    {
        // An entry that cannot be deleted.
        AutostartLoginItem item(dir / "b", "/usr/bin/Kelvane");
        // The entry path becomes a non-empty folder, which a single file removal cannot delete.
        writeFile(item.entryPath() / "inside", "");
        try {
            item.unregister();
            ADD_FAILURE() << "unregistered";
        } catch (const LoginItemError& error) {
            EXPECT_EQ(error.step(), Step::removeEntry);
            EXPECT_EQ(error.subject(), item.entryPath().string());
        }
    }
    // A path no desktop entry can carry, and no path at all: nothing is written.
    for (const std::string path : {"/opt/a\nExec=/bin/evil", "/opt/\xff\xfe/Kelvane", ""}) {
        AutostartLoginItem item(dir / "c", path);
        try {
            item.register_();
            ADD_FAILURE() << "registered " << path;
        } catch (const LoginItemError& error) {
            EXPECT_EQ(error.code(), std::errc::invalid_argument);
            EXPECT_EQ(error.step(), Step::startProgram);
            EXPECT_EQ(error.subject(), path);
        }
        EXPECT_FALSE(fs::exists(dir / "c"));
    }
    // No configuration folder at all.
    try {
        // An empty configuration path fails at findConfigFolder.
        AutostartLoginItem({}, "/usr/bin/Kelvane").register_();
        ADD_FAILURE() << "registered without a configuration folder";
    } catch (const LoginItemError& error) {
        EXPECT_EQ(error.step(), Step::findConfigFolder);
    }
}

// An absolute XDG_CONFIG_HOME is used as it stands. An empty or relative one is ignored, and the
// folder falls back to HOME plus .config.
TEST(AutostartLoginItem, TheUsersFolderFollowsXdgConfigHomeThenHome) {
    TempDir dir;
    ScopedEnv home("HOME", (dir / "home").string());
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "xdg").string());
        EXPECT_EQ(AutostartLoginItem::userConfigHome(), dir / "xdg");
    }
    for (const char* ignored : {"", "relative/config"}) {
        ScopedEnv xdg("XDG_CONFIG_HOME", ignored);
        EXPECT_EQ(AutostartLoginItem::userConfigHome(), dir / "home/.config") << ignored;
    }
}

// A login item that records its calls and can refuse them.
class FakeLoginItem final : public LoginItemService {
public:
    // Counts every call, refused ones too. A refusal throws a system_error carrying EPERM and
    // leaves the status unchanged.
    void register_() override {
        ++registers;
        if (refuse) throw std::system_error(EPERM, std::generic_category(), "cannot register");
        current = Status::enabled;
    }
    void unregister() override {
        ++unregisters;
        if (refuse) throw std::system_error(EPERM, std::generic_category(), "cannot unregister");
        current = Status::notRegistered;
    }
    // Counts each read, which is why statusReads is mutable; with unreadable set, the read throws
    // instead of returning the status.
    Status status() const override {
        ++statusReads;
        if (unreadable) throw std::runtime_error("unreadable");
        return current;
    }

    Status current = Status::notRegistered;
    bool refuse = false;
    bool unreadable = false;
    int registers = 0;
    int unregisters = 0;
    mutable int statusReads = 0;
};

// Like the update fixture's builder, but injects the given login item; a null item makes AppState
// use the user's autostart entry, as the last test shows.
std::unique_ptr<AppState> makeState(StateRig& rig, std::shared_ptr<LoginItemService> loginItem) {
    AppStateServices services;
    services.arguments = QStringList{QStringLiteral("Kelvane"), QStringLiteral("--snapshot-dir")};
    services.makeHardware = [hardware = rig.hardware] { return hardware; };
    services.daemon = rig.daemon;
    services.defaults = rig.settings;
    services.watchSystemWake = false;
    services.loginItem = std::move(loginItem);
    return std::make_unique<AppState>(std::move(services));
}

TEST(AppStateLaunchAtLogin, StartUpReadsTheStatus) {
    StateRig rig;
    const std::pair<const char*, std::function<void(FakeLoginItem&)>> cases[] = {
        {"enabled", [](FakeLoginItem& i) { i.current = Status::enabled; }},
        {"not registered", [](FakeLoginItem&) {}},
        {"unreadable", [](FakeLoginItem& i) { i.current = Status::enabled, i.unreadable = true; }},
    };
    for (const auto& [name, setUp] : cases) {
        auto item = std::make_shared<FakeLoginItem>();
        setUp(*item);
        auto state = makeState(rig, item);
        EXPECT_EQ(state->launchAtLogin(), std::string(name) == "enabled") << name;
        // Construction reads the status exactly once in every case.
        EXPECT_EQ(item->statusReads, 1) << name;
    }
}

TEST(AppStateLaunchAtLogin, SuccessSetsTheToggleAndFailureReadsTheStatus) {
    StateRig rig;
    auto item = std::make_shared<FakeLoginItem>();
    auto state = makeState(rig, item);
    state->setLanguage(AppLanguage::zhHans);

    state->setLaunchAtLogin(true);
    EXPECT_TRUE(state->launchAtLogin());
    EXPECT_EQ(item->registers, 1);
    // A successful change sets the toggle without reading the status again.
    EXPECT_EQ(item->statusReads, 1);  // only the start-up read
    EXPECT_EQ(state->lastError(), std::nullopt);

    // A refused removal: the message as the platform words it, after the
    // application's words, the toggle as the item really is (still on).
    item->refuse = true;
    // The refused removal leaves the fake enabled, so the re-read status keeps the toggle on and
    // statusReads becomes 2.
    state->setLaunchAtLogin(false);
    EXPECT_EQ(item->unregisters, 1);
    const QString refused =
        QString::fromUtf8(std::system_error(EPERM, std::generic_category(), "cannot unregister").what());
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("无法更改登录时启动：") + refused));
    state->setLanguage(AppLanguage::en);
    // The stored error is reworded when the language changes; the system's text after the colon
    // stays the same.
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("Launch at login could not be changed: ") + refused));
    EXPECT_TRUE(state->launchAtLogin());
    EXPECT_EQ(item->statusReads, 2);

    // A refused registration leaves the toggle off.
    item->refuse = false;
    state->setLaunchAtLogin(false);
    EXPECT_FALSE(state->launchAtLogin());
    item->refuse = true;
    // The refused registration re-reads the status, which is off, and makes statusReads 3.
    state->setLaunchAtLogin(true);
    EXPECT_FALSE(state->launchAtLogin());
    EXPECT_TRUE(state->lastError()->startsWith(QStringLiteral("Launch at login could not be changed: cannot register: ")));

    state->refreshLaunchAtLoginStatus();
    // The explicit refresh is the fourth read: start-up, the two refusals, then this one.
    EXPECT_EQ(item->statusReads, 4);
}

TEST(AppStateLaunchAtLogin, ARefusalStaysBesideTheSwitchThroughPollsUntilAChangeSucceeds) {
    StateRig rig;
    auto item = std::make_shared<FakeLoginItem>();
    item->refuse = true;
    AppStateServices services = rig.services();
    services.loginItem = item;
    AppState state(std::move(services));
    state.pollTimer()->stop();
    rig.waitForStartupRefresh(state);
    // The daemon is reachable, so the poll below is a successful one.
    ASSERT_TRUE(state.helperRunning());

    state.setLaunchAtLogin(true);
    const OptionalText refusal = state.lastError();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(state.launchAtLoginError(), refusal);
    // A poll that the daemon answers is no reason to forget it.
    rig.poll(state);
    EXPECT_TRUE(state.helperRunning());
    // A successful poll leaves the login-item error in place, both as the last error and beside
    // the switch.
    EXPECT_EQ(state.lastError(), refusal);
    EXPECT_EQ(state.launchAtLoginError(), refusal);

    item->refuse = false;
    state.setLaunchAtLogin(true);
    EXPECT_TRUE(state.launchAtLogin());
    // Only a successful change clears the error beside the switch.
    EXPECT_EQ(state.launchAtLoginError(), std::nullopt);
}

// The entry's own failures in the interface's language, the system's reason
// after the application's words; the switch shows the real state.
TEST(AppStateLaunchAtLogin, TheEntrysFailuresAreWordedInTheInterfacesLanguage) {
    StateRig rig;
    const std::string notADirectory = std::generic_category().message(ENOTDIR);
    const std::string isADirectory = std::generic_category().message(EISDIR);
    const std::string invalid = std::generic_category().message(EINVAL);
    const std::string noEntry = std::generic_category().message(ENOENT);
    const fs::path config = rig.dir / "config";
    const std::string folder = (config / "autostart").string();
    const std::string entry = (config / "autostart/app.vantrel.kelvane.desktop").string();
    const struct {
        const char* name;
        fs::path configHome;
        const char* executable;
        bool enable;
        std::string english;
        std::string chinese;
    } cases[] = {
        {"the autostart folder is a file", config, "/usr/bin/Kelvane", true,
         "Cannot create the folder " + folder + ": " + notADirectory,
         "无法创建文件夹 " + folder + "：" + notADirectory},
        {"the entry is a folder", config, "/usr/bin/Kelvane", false,
         "Cannot remove the login item " + entry + ": " + isADirectory,
         "无法删除登录启动项 " + entry + "：" + isADirectory},
        // Shown as the log writes it: the tab a space.
        {"a program path no entry can carry", config, "/opt/a\tb", true,
         "Cannot start \"/opt/a b\" at login: " + invalid, "无法在登录时启动“/opt/a b”：" + invalid},
        {"no configuration folder", {}, "/usr/bin/Kelvane", true,
         "Cannot find the user's configuration folder: " + noEntry, "找不到用户的配置文件夹：" + noEntry},
    };
    for (const auto& c : cases) {
        for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
            SCOPED_TRACE(std::string(c.name) + (language == AppLanguage::en ? " (English)" : " (Chinese)"));
            // Clears the folder between iterations, so every case and language starts from the
            // same disk state.
            fs::remove_all(config);
            if (c.enable) {
                writeFile(config / "autostart", "");
            } else {
                // Disabling case: the entry is a non-empty folder, so status reads not registered,
                // yet setLaunchAtLogin(false) still tries the removal and gets EISDIR.
                writeFile(fs::path(entry) / "inside", "");
            }
            auto state = makeState(rig, std::make_shared<AutostartLoginItem>(c.configHome, c.executable));
            state->setLanguage(language);
            state->setLaunchAtLogin(c.enable);
            const std::string expected = language == AppLanguage::en ? c.english : c.chinese;
            EXPECT_EQ(state->lastError().value_or(QString()).toStdString(), expected);
            EXPECT_EQ(state->launchAtLoginError().value_or(QString()).toStdString(), expected);
            // In all of these cases the toggle shows the real state, which is off.
            EXPECT_FALSE(state->launchAtLogin());
            // After a switch of the language, in the other one's words.
            const AppLanguage other = language == AppLanguage::en ? AppLanguage::zhHans : AppLanguage::en;
            const std::string otherWords = other == AppLanguage::en ? c.english : c.chinese;
            QSignalSpy reworded(state.get(), &AppState::launchAtLoginErrorChanged);
            state->setLanguage(other);
            // A language switch rewords the error and emits launchAtLoginErrorChanged exactly
            // once.
            EXPECT_EQ(reworded.count(), 1);
            EXPECT_EQ(state->lastError().value_or(QString()).toStdString(), otherWords);
            EXPECT_EQ(state->launchAtLoginError().value_or(QString()).toStdString(), otherWords);
        }
    }
}

TEST(AppStateLaunchAtLogin, ByDefaultTheToggleIsTheUsersAutostartEntry) {
    StateRig rig;
    ScopedEnv xdg("XDG_CONFIG_HOME", (rig.dir / "config").string());
    const fs::path entry = rig.dir / "config/autostart/app.vantrel.kelvane.desktop";
    // With no injected item, the state uses the autostart entry under XDG_CONFIG_HOME.
    auto state = makeState(rig, nullptr);
    EXPECT_FALSE(state->launchAtLogin());

    state->setLaunchAtLogin(true);
    ASSERT_TRUE(fs::exists(entry));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // The entry must start the running test binary, read from /proc/self/exe and quoted the way
    // execArgument quotes it.
    EXPECT_NE(readFile(entry).find("Exec=" + AutostartLoginItem::execArgument(self) + "\n"), std::string::npos);
    // A new state reads the entry from disk, so the setting outlives the state that made it.
    EXPECT_TRUE(makeState(rig, nullptr)->launchAtLogin());

    state->setLaunchAtLogin(false);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(makeState(rig, nullptr)->launchAtLogin());
}

}  // namespace
}  // namespace kelvane::test
