#pragma once

#include <chrono>
#include <filesystem>

#include <QObject>

class QLocalServer;

namespace kelvane {

// A second start of Kelvane brings the running one forward instead of
// doing nothing visible: the running instance listens on a local socket
// beside its single-instance lock ("app.vantrel.kelvane.sock" in the
// user's runtime folder); the second start connects, sends "activate",
// and the running one answers "ok" and comes forward (its manager window
// when one is open, else its panel).
//
// Only the lock's holder listens, so a socket file found there is left over
// from an instance that ended and is replaced.
class InstanceActivation final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kRequestTimeout{2000};

    // The socket beside the lock file `lockPath`.
    static std::filesystem::path socketPathBeside(const std::filesystem::path& lockPath);

    // Listens at `socketPath`; listening() tells whether it could.
    explicit InstanceActivation(const std::filesystem::path& socketPath, QObject* parent = nullptr);
    ~InstanceActivation() override;

    bool listening() const;
    const std::filesystem::path& socketPath() const { return socketPath_; }

    // From the second start (before any Qt application exists): asks the
    // instance listening at `socketPath` to come forward and waits up to
    // `timeout` for its answer. False when nothing answered.
    static bool request(const std::filesystem::path& socketPath, std::chrono::milliseconds timeout = kRequestTimeout);

signals:
    // A second start asked this instance to come forward.
    void activationRequested();

private:
    void accept();

    std::filesystem::path socketPath_;
    QLocalServer* server_;
};

}  // namespace kelvane
