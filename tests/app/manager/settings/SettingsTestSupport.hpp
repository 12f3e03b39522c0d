#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPoint>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "manager/settings/SettingsTabView.hpp"
#include "state/LoginItemService.hpp"
#include "support/Widgets.hpp"
#include "update/HttpTransport.hpp"

class QWidget;

namespace kelvane {
class KelvSegmentedPicker;
}

namespace kelvane::test {

// A login item the system refuses to change; its status stays `status`.
class RefusingLoginItem final : public LoginItemService {
public:
    explicit RefusingLoginItem(Status status) : status_(status) {}
    void register_() override;
    void unregister() override;
    Status status() const override { return status_; }

private:
    Status status_;
};

// The update manifest's host: every request waits until the test answers it.
class GatedTransport final : public HttpTransport {
public:
    HttpResult get(const HttpRequest& request) override;
    void answer(long status, std::string body);
    int requests() const;
    // Every request from now on, and any waiting, fails at once.
    void close();

private:
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::vector<HttpResult> answers_;
    int requests_ = 0;
    bool closed_ = false;
};

// A daemon that takes its time over each failsafe limit (as a busy daemon
// would) and keeps the limits in the order it finished them; everything
// else goes to the rig's fake daemon.
class SlowFailsafeDaemon final : public DaemonClient {
public:
    SlowFailsafeDaemon(std::shared_ptr<FakeDaemon> rest, std::chrono::milliseconds delay)
        : rest_(std::move(rest)), delay_(delay) {}
    HelperResponse send(const HelperRequest& request, int timeoutSeconds) override;

    std::vector<double> limits() const;
    // The most limits it was ever handling at the same time.
    int mostAtOnce() const { return mostAtOnce_; }

private:
    std::shared_ptr<FakeDaemon> rest_;
    std::chrono::milliseconds delay_;
    mutable std::mutex mutex_;
    std::vector<double> limits_;
    std::atomic<int> atOnce_{0};
    std::atomic<int> mostAtOnce_{0};
};

// The Settings tab at the manager window's content size, shown offscreen,
// on a real AppState with the rig's fakes, the installer and the manifest's
// host above. Its own poll timer is stopped.
struct SettingsTabFixture : ::testing::Test {
    StateRig rig;
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::shared_ptr<GatedTransport> transport = std::make_shared<GatedTransport>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<SettingsTabView> tab;

    // `adjust` changes the services before the state is made.
    void start(bool daemonRunning = false, const std::function<void(AppStateServices&)>& adjust = {});
    void TearDown() override;
};

// Chooses segment `index` of a segmented picker by clicking it.
void clickSegment(KelvSegmentedPicker& picker, int index);
// The stored value of a settings key as text.
QString stored(const StateRig& rig, const QString& key);

// Every address of the schemes tried here that the tab opens while a
// recorder exists; none is passed on to the system's browser.
class AddressRecorder : public QObject {
    Q_OBJECT

public:
    AddressRecorder();
    ~AddressRecorder() override;
    const std::vector<QUrl>& opened() const { return opened_; }

public slots:
    void open(const QUrl& address);

private:
    std::vector<QUrl> opened_;
};

}  // namespace kelvane::test
