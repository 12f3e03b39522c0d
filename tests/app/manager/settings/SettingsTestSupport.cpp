/*
 * Test doubles and a fixture for the Settings tab tests: a login item whose every change throws,
 * an HTTP transport that blocks each get until the test queues an answer or closes it, a daemon
 * client that sleeps over failsafe-limit requests while tracking how many overlap, and a recorder
 * that catches desktop URL opens. start seeds settings, fans and daemon reachability, builds
 * AppState with the shared installer and gated transport, waits for the startup refresh and shows
 * the tab. TearDown unblocks workers before destroying the tab and state.
 */
#include "SettingsTestSupport.hpp"

#include <thread>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QTimer>

#include "state/SettingsKeys.hpp"
#include "theme/KelvSegmentedPicker.hpp"

namespace kelvane::test {

namespace {

// While a recorder exists, every scheme listed here is routed to its open slot, so the
// download-button and footer cases can see which addresses were opened.
const QStringList kRecordedSchemes = {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file"),
                                      QStringLiteral("ftp"), QStringLiteral("javascript"), QStringLiteral("mailto"),
                                      QStringLiteral("kelvane")};

}  // namespace

void RefusingLoginItem::register_() {
    // Both register_ and unregister throw, so every change attempt fails while status() keeps
    // reporting the value given at construction.
    throw std::runtime_error("The operation couldn't be completed. Operation not permitted");
}

void RefusingLoginItem::unregister() {
    throw std::runtime_error("The operation couldn't be completed. Operation not permitted");
}

HttpResult GatedTransport::get(const HttpRequest&) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++requests_;
    // The request is counted before the wait, so a test can see a get has arrived while it still
    // blocks. The predicate guards against spurious wakeups, and the wait ends after 60 seconds at
    // most.
    answered_.wait_for(lock, std::chrono::seconds(60), [this] { return closed_ || !answers_.empty(); });
    // Closed, or timed out with nothing queued, gives a result with no response and a message.
    // Answers queued before close are still handed out in order.
    if (answers_.empty()) return HttpResult{std::nullopt, "The request timed out."};
    HttpResult result = answers_.front();
    answers_.erase(answers_.begin());
    return result;
}

void GatedTransport::answer(long status, std::string body) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The answer is queued under the lock before the notify, so a waiting get's predicate
        // finds it. A get that arrives later takes it at once, first in first out.
        answers_.push_back(HttpResult{HttpResponse{true, status, std::move(body)}, {}});
    }
    answered_.notify_all();
}

void GatedTransport::close() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
    }
    answered_.notify_all();
}

int GatedTransport::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

HelperResponse SlowFailsafeDaemon::send(const HelperRequest& request, int timeoutSeconds) {
    if (request.action() != HelperAction::setFailsafeTemp) return rest_->send(request, timeoutSeconds);
    // Records the peak overlap. The compare-exchange loop retries while this call's count beats
    // the stored peak, and stops once this call or another thread has stored an equal or higher
    // one. For example, with two overlapping calls the second sees now 2 > most 1 and stores 2.
    const int now = ++atOnce_;
    int most = mostAtOnce_.load();
    while (now > most && !mostAtOnce_.compare_exchange_weak(most, now)) {
    }
    // No lock held while it works: requests that overlap really do.
    std::this_thread::sleep_for(delay_);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A request with no failsafe value is recorded as -1. Limits are appended in the order the
        // sleeps finish, not the order the requests came in.
        limits_.push_back(request.failsafeTempC().value_or(-1));
    }
    --atOnce_;
    return HelperResponse(true);
}

std::vector<double> SlowFailsafeDaemon::limits() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return limits_;
}

void SettingsTabFixture::start(bool daemonRunning, const std::function<void(AppStateServices&)>& adjust) {
    rig.settings->setValue(SettingsKeys::hasCompletedOnboarding, true);
    rig.hardware->setFans({makeFan(0, 1200, 6000), makeFan(1, 1200, 6000)});
    rig.daemon->setUnreachable(!daemonRunning);
    AppStateServices services = rig.services();
    services.installer = installer;
    services.updateTransport = transport;
    if (adjust) adjust(services);
    state = std::make_unique<AppState>(std::move(services));
    // With the poll timer stopped, only the one startup refresh runs, and waitForStartupRefresh
    // lets it finish before the assertion.
    state->pollTimer()->stop();
    rig.waitForStartupRefresh(*state);
    ASSERT_EQ(state->helperRunning(), daemonRunning);
    tab = std::make_unique<SettingsTabView>(*state);
    tab->resize(SettingsTabView::kSize);
    tab->show();
    // Lets the show and the first layout run before a test inspects widgets.
    QCoreApplication::processEvents();
}

void SettingsTabFixture::TearDown() {
    // Whatever a test left held ends, so the state's workers can finish.
    installer->release();
    transport->close();
    tab.reset();
    state.reset();
    transport = std::make_shared<GatedTransport>();
}

void clickSegment(KelvSegmentedPicker& picker, int index) {
    // Clicks the centre of the segment's rect, so the picker goes through a real mouse click
    // rather than a direct index change.
    click(picker, picker.segmentRect(index).center().toPoint());
}

QString stored(const StateRig& rig, const QString& key) {
    return rig.settings->value(key).toString();
}

AddressRecorder::AddressRecorder() {
    for (const QString& scheme : kRecordedSchemes) QDesktopServices::setUrlHandler(scheme, this, "open");
}

AddressRecorder::~AddressRecorder() {
    for (const QString& scheme : kRecordedSchemes) QDesktopServices::unsetUrlHandler(scheme);
}

void AddressRecorder::open(const QUrl& address) {
    opened_.push_back(address);
}

}  // namespace kelvane::test
