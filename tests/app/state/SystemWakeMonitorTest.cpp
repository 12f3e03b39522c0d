// Waking from sleep over a real D-Bus: a private bus daemon stands in for the
// system bus and a connection of the test for logind. The bus restarts
// mid-test, as a system bus can.
#include <signal.h>
#include <unistd.h>

#include <fstream>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "support/Process.hpp"
#include "support/Sockets.hpp"

namespace kelvane::test {
namespace {

// dbus-daemon on a socket in `folder`, open to this user, started again on
// the same address by restart().
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder)
        : socket_(folder / "bus"), config_(folder / "bus.conf") {
        std::ofstream(config_) << "<busconfig><type>session</type><listen>unix:path=" << socket_.string()
                               << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>\n";
        start();
    }

    std::string address() const { return "unix:path=" + socket_.string(); }

    void restart() {
        daemon_->signal(SIGTERM);
        ASSERT_TRUE(daemon_->wait(std::chrono::seconds(10))) << "the bus did not stop";
        start();
    }

private:
    void start() {
        // A bus killed at the end of an earlier round leaves its socket behind.
        std::filesystem::remove(socket_);
        daemon_ = std::make_unique<Process>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config_.string()});
        ASSERT_TRUE(waitUntil([&] {
            const int fd = connectUnixSocket(socket_.string());
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        })) << daemon_->stderrText();
    }

    std::filesystem::path socket_;
    std::filesystem::path config_;
    std::unique_ptr<Process> daemon_;
};

// logind as far as the wake goes: its name on the bus and its sleep signal.
class FakeLogin1 {
public:
    explicit FakeLogin1(std::string address) : address_(std::move(address)) {}
    ~FakeLogin1() { QDBusConnection::disconnectFromBus(kConnection); }

    // Connects (again, once the bus is back) and takes logind's name.
    bool connect() {
        QDBusConnection::disconnectFromBus(kConnection);
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address_), kConnection);
        return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.login1"));
    }

    void prepareForSleep(bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        QDBusConnection(kConnection).send(signal);
    }

private:
    static inline const QString kConnection = QStringLiteral("fake-login1");
    std::string address_;
};

TEST(Wake, TheTargetsGoOutAgainAfterEveryWakeAlsoOnceTheSystemBusIsBack) {
    // libdbus reads the system bus's address once per process: every round
    // of a repeated run has its bus at the same place.
    static const TempDir busFolder;
    PrivateBus bus(busFolder.path());
    ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    FakeLogin1 login1(bus.address());
    ASSERT_TRUE(login1.connect());

    StateRig rig;
    rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::manual)});
    AppStateServices services = rig.services();
    services.watchSystemWake = true;
    auto state = std::make_unique<AppState>(std::move(services));
    state->pollTimer()->stop();
    rig.waitForStartupRefresh(*state);
    state->updateQuickConstantRPM(3000);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    ASSERT_EQ(rig.daemon->count(HelperAction::setAllFans), 1);

    // Only a wake sends the same targets again. A wake announced before the
    // application listens (again) goes unheard, so it is announced until one
    // is heard.
    const auto wakeUntilTheTargetsGoOut = [&] {
        rig.daemon->clear();
        auto announced = std::chrono::steady_clock::time_point();
        return waitUntil([&] {
            if (std::chrono::steady_clock::now() - announced > std::chrono::milliseconds(300)) {
                login1.prepareForSleep(false);
                announced = std::chrono::steady_clock::now();
            }
            return rig.daemon->count(HelperAction::setAllFans) > 0;
        });
    };
    EXPECT_TRUE(wakeUntilTheTargetsGoOut());
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        bus.restart();
        ASSERT_TRUE(login1.connect());
        EXPECT_TRUE(wakeUntilTheTargetsGoOut());
    }
}

}  // namespace
}  // namespace kelvane::test
