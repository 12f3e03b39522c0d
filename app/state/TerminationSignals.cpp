/*
 * Turns SIGTERM, SIGINT and SIGHUP into Qt signals through a self-pipe. The handler writes the
 * signal number as one byte to a pipe, and a socket notifier on the read end wakes the event loop,
 * which drains the pipe and emits terminationRequested. The pipe is file-level state that the
 * handler and the object share.
 */
#include "state/TerminationSignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>

namespace kelvane {

namespace {

// These are at namespace scope so the C signal handler can reach the write end; -1 marks that no
// pipe exists.
int pipeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onTerminationSignal(int signal) {
    // The write can change errno, so it is saved and restored for the code the signal interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing to do if the pipe is full: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // With a non-blocking pipe, a full pipe makes the handler's write fail at once instead of
    // blocking inside a signal handler. If the pipe cannot be made, no handler is installed and
    // the signals keep their default action.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that a signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &action, nullptr);
    delete notifier_;
    for (int& fd : pipeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

// The loop reads until the non-blocking pipe is empty, so each signal queued before one wakeup
// emits once.
void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) emit terminationRequested(byte);
}

}  // namespace kelvane
