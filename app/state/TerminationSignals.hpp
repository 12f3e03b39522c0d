#pragma once

#include <initializer_list>

#include <QObject>

class QSocketNotifier;

namespace kelvane {

// Turns the termination signals of the process (SIGTERM, SIGINT, SIGHUP)
// into an ordinary quit of the event loop, so they end the application the
// way its own quit does: the history is written and the fans are handed back.
// The handler only writes to a pipe; the main thread reads it.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    // Installs the handlers; one instance per process.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signal);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kelvane
